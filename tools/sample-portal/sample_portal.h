#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fault.h"
#include "recorded_request.h"
#include "sample_data.h"

namespace tdwl::portal {

// A stand-in for the exchange portal: the sample pages (sample_pages.h) served over HTTP/1.1 on
// 127.0.0.1, from one event loop on a thread of its own from construction until Stop(), with
// faults that tests switch on per address. Every page is served for any Host header, so one
// origin stands for both portal hosts. All member functions are thread-safe. Makes a
// QCoreApplication for the process when there is none: Qt delivers no events without one.
class SamplePortal {
 public:
  using Faults = std::vector<std::pair<std::string, Fault>>;
  // port 0: any free port. `faults` are in force from the first request. Throws
  // std::runtime_error when the port cannot be bound.
  explicit SamplePortal(unsigned variant = kDefaultVariant, int port = 0, Faults faults = {});
  ~SamplePortal();  // Stop()
  SamplePortal(const SamplePortal&) = delete;
  SamplePortal& operator=(const SamplePortal&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:PORT"
  const SampleData& data() const;
  // The cookie that every response sets, as a client sends it back: "JSESSIONID=...".
  std::string cookie() const;

  // Serve exactly this body (status 200) for one target, instead of the sample page.
  void SetPage(std::string target, std::string body);
  void ClearPages();
  // Every request for the target gets the fault until ClearFaults().
  void SetFault(std::string target, Fault fault);
  void ClearFaults();

  // The requests received so far, in order of arrival: the latest kKeptRequests of them, as far
  // as their heads fit in kKeptHeadBytes, so that a long-running portal stays small.
  static constexpr std::size_t kKeptRequests = 1000;
  static constexpr std::size_t kKeptHeadBytes = 4 << 20;
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();
  // Waits until at least `count` requests have been recorded; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops listening, closes every connection (slow and hanging replies end without a reply,
  // replies still going out are cut short) and returns once the loop's thread has ended.
  // Idempotent.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tdwl::portal
