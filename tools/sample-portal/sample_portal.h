#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fault.h"
#include "http_reply.h"
#include "recorded_request.h"
#include "reply_plan.h"
#include "sample_data.h"

class QEventLoop;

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

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"
  const SampleData& data() const { return data_; }
  // The cookie that every response sets, as a client sends it back: "JSESSIONID=...".
  std::string cookie() const { return cookie_; }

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
  // The loop's thread: listens, then serves until Stop().
  void Run(int port, std::promise<int>& listening);
  // Records one request and plans its answer.
  ReplyPlan Plan(RecordedRequest request, bool last);
  void Record(RecordedRequest request);
  std::string Head(int status, HeaderLines extra, std::optional<std::size_t> length,
                   bool keep_alive) const;

  const SampleData data_;
  const std::string cookie_;
  const std::map<std::string, std::string, std::less<>> pages_;  // the sample pages by target

  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::map<std::string, std::string, std::less<>> overrides_;
  std::map<std::string, Fault, std::less<>> faults_;
  std::deque<RecordedRequest> requests_;
  std::size_t kept_head_bytes_ = 0;

  int port_ = 0;
  std::thread thread_;
  std::mutex stop_mutex_;
  bool stopped_ = false;
  // Read by the loop's own timer: no call crosses from another thread into Qt's event queue,
  // whose hand-over (locks inside Qt) the thread sanitizer cannot see.
  std::atomic<bool> stop_requested_ = false;
};

}  // namespace tdwl::portal
