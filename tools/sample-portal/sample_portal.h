#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fault.h"
#include "recorded_request.h"
#include "sample_data.h"

namespace tdwl::portal {

// A stand-in for the exchange portal: the sample pages (sample_pages.h) served over HTTP/1.1 on
// 127.0.0.1, from its own threads from construction until Stop(), with faults that tests switch
// on per address. Every page is served for any Host header, so one origin stands for both portal
// hosts. All member functions are thread-safe.
class SamplePortal {
 public:
  // port 0: any free port. Throws std::runtime_error when the port cannot be bound.
  explicit SamplePortal(unsigned variant = kDefaultVariant, int port = 0);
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

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();
  // Waits until at least `count` requests have been recorded; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops listening, wakes slow and hanging replies (their connections close without a reply),
  // and returns once every connection thread has ended. Idempotent.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tdwl::portal
