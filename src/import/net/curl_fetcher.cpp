#include "import/net/curl_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "import/net/chunk_queue.h"
#include "import/net/curl_options.h"

namespace tdwl {

namespace {

// A body is received on the reader's own thread, straight into the reader's buffer, until this
// much of it has come: the portal's real pages end well before, and for them a thread started and
// joined for every page costs more than it saves. The rest of a larger body comes on a receiving
// thread, so that receiving it overlaps reading it; libcurl holds it back meanwhile (it would hand
// on all that the socket holds in one step, several MB on a fast link).
constexpr std::size_t kReceiveHereBytes = std::size_t(1) << 20;
// The receiving thread hands the body on in buffers of about this size, and holds at most this many
// of them that the reader has not taken yet: about 1 MiB in all, a few ms of a fast transfer.
constexpr std::size_t kHandOnBytes = std::size_t(256) << 10;
constexpr std::size_t kMostQueuedBuffers = 4;
// A response header line longer than this fails the request.
constexpr std::size_t kMaxHeaderLine = 16384;
// The longest single wait without a deadline; libcurl shortens it to its own timers, a stop request
// wakes it.
constexpr int kLongestPollMilliseconds = 60000;

// "256 MiB", or the bytes for a limit that is no whole number of MiB.
std::string LimitText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  if (bytes % kMiB == 0 && bytes > 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Wakes the multi handle's poll when the stop is requested; curl_multi_wakeup may be called from
// any thread and only writes to the handle's wake-up socket.
class MultiWaker final : public StopWaker {
 public:
  explicit MultiWaker(CURLM* multi) : multi_(multi) {}
  void Wake() noexcept override { curl_multi_wakeup(multi_); }

 private:
  CURLM* multi_;
};

// The waker set on the stop flag for as long as the object lives.
class WakerSet {
 public:
  WakerSet(StopFlag& stop, StopWaker& waker) : stop_(stop) { stop_.SetWaker(&waker); }
  ~WakerSet() { stop_.ClearWaker(); }
  WakerSet(const WakerSet&) = delete;
  WakerSet& operator=(const WakerSet&) = delete;

 private:
  StopFlag& stop_;
};

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What fails a reply whatever its body: a status outside 2xx or a Location header. Empty: none.
std::string ReplyFault(long status, bool has_location) {
  if (status >= 300 && status < 400) {
    return "redirected (status " + std::to_string(status) + "), not followed";
  }
  if (status < 200 || status > 299) return "status " + std::to_string(status);
  if (has_location) return "the reply carries a Location header";
  return {};
}

class CurlFetcher : public PageFetcher {
 public:
  CurlFetcher(StopFlagPtr stop, FetcherOptions options, std::optional<RunDeadline> deadline)
      : stop_(std::move(stop)), options_(std::move(options)), deadline_(deadline) {
    InitialiseCurlOnce();
    for (const char* header : {"Accept: text/html, */*", "Content-Type: text/html"}) {
      curl_slist* appended = curl_slist_append(headers_.get(), header);
      if (!appended) throw FetchError("cannot set up the HTTP client");
      headers_.release();
      headers_.reset(appended);
    }
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) throw FetchError("cannot set up the HTTP client");
    waker_.emplace(multi_.get());
    CURL* easy = easy_.get();
    SetOption(easy, CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", headers_.get());
    SetOption(easy, CURLOPT_USERAGENT, "CURLOPT_USERAGENT",
              "Mozilla/3.0 (compatible; Indy Library)");
    SetOption(easy, CURLOPT_HTTP_VERSION, "CURLOPT_HTTP_VERSION", long(CURL_HTTP_VERSION_1_1));
    SetOption(easy, CURLOPT_HTTPGET, "CURLOPT_HTTPGET", 1L);
    SetOption(easy, CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0L);
    // No proxy, whatever the environment says.
    SetOption(easy, CURLOPT_PROXY, "CURLOPT_PROXY", "");
    SetOption(easy, CURLOPT_NOPROXY, "CURLOPT_NOPROXY", "*");
    // An in-memory cookie store, never saved.
    SetOption(easy, CURLOPT_COOKIEFILE, "CURLOPT_COOKIEFILE", "");
    SetOption(easy, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "http,https");
    SetOption(easy, CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
    SetOption(easy, CURLOPT_BUFFERSIZE, "CURLOPT_BUFFERSIZE", long(kReceiveBufferBytes));
    SetOption(easy, CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION",
              curl_write_callback(&CurlFetcher::OnBody));
    SetOption(easy, CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(this));
    SetOption(easy, CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION",
              curl_write_callback(&CurlFetcher::OnHeader));
    SetOption(easy, CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", static_cast<void*>(this));
    SetOption(easy, CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", static_cast<void*>(error_));
  }

  ~CurlFetcher() override { Drop(); }

  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;

  void Begin(const std::string& url) override {
    Drop();
    body_bytes_ = 0;
    reply_fault_.clear();
    reply_fault_kind_ = FailureKind::Other;
    has_location_ = false;
    judged_ = false;
    timed_out_ = false;
    failure_ = nullptr;
    error_[0] = '\0';
    url_ = url;
    started_ = std::chrono::steady_clock::now();
    if (deadline_ && deadline_->Remaining(started_).count() <= 0) {
      throw FetchError(Where() + deadline_->TimedOutText(started_), FailureKind::TimeLimit);
    }
    SetOption(easy_.get(), CURLOPT_URL, "CURLOPT_URL", url.c_str());
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
      throw FetchError(Where() + "cannot start the request");
    }
    running_ = true;
  }

  // The transfer runs here until kReceiveHereBytes have come, then on the receiving thread, and
  // this takes what that has handed on. Either way a stop request or the deadline ends a transfer
  // still under way at the next call, even with bytes waiting; the receiver also sees them while
  // the reader waits.
  bool ReadMore(std::string& to) override {
    if (!running_) return false;
    if (!receiver_.joinable()) return ReceiveHere(to);
    if (!queue_.Closed()) {
      if (stop_->IsRequested()) {
        EndEarly();
        std::snprintf(error_, sizeof error_, "cut short by the stop request");
        Conclude(CURLE_ABORTED_BY_CALLBACK);
      }
      if (deadline_ && deadline_->Remaining(std::chrono::steady_clock::now()).count() <= 0) {
        EndEarly();
        timed_out_ = true;
        Conclude(CURLE_OPERATION_TIMEDOUT);
      }
    }
    if (queue_.AppendNext(to)) return true;  // how the transfer ended is told by the next call
    StopReceiver();
    Conclude(result_);
    return false;
  }

 private:
  // The bytes of one receive.
  static constexpr std::size_t kReceiveBufferBytes = std::size_t(64) << 10;

  std::string Where() const { return "GET " + url_ + ": "; }

  // The transfer driven on the reader's thread, the body appended straight to `to`, until some of
  // it has come or the transfer has ended; past kReceiveHereBytes the receiving thread takes over.
  // An ending that comes with the last bytes is told by the next call.
  bool ReceiveHere(std::string& to) {
    if (!ended_here_) {
      const std::size_t before = to.size();
      here_ = &to;
      {
        const WakerSet waking(*stop_, *waker_);
        for (int wait_ms = 0;;) {
          if ((ended_here_ = Perform(wait_ms)) || to.size() > before) break;
          if ((ended_here_ = Wait(wait_ms))) break;
        }
      }
      here_ = nullptr;
      if (to.size() > before) {
        if (!ended_here_ && body_bytes_ >= kReceiveHereBytes) {
          receiver_ = std::thread([this] { Receive(); });
        }
        return true;
      }
    }
    Conclude(*std::exchange(ended_here_, std::nullopt));
    return false;
  }

  // The receiving thread: the transfer, then its result for the reader, which joins this thread
  // before it looks at the result or at anything else the transfer wrote.
  // Nothing thrown here may leave the thread (that would end the program): it is kept for the
  // reader, which throws it once it has joined.
  void Receive() {
    try {
      filling_ = queue_.TakeSpare();
      filling_.reserve(kHandOnBytes + kReceiveBufferBytes);
      result_ = Transfer();
    } catch (...) {
      failure_ = std::current_exception();
    }
    queue_.Close();
  }

  // Queues the bytes received so far for the reader. False once the reader has given up the
  // transfer.
  bool HandOn() {
    if (filling_.empty()) return true;
    if (!queue_.Push(std::move(filling_))) return false;
    filling_ = queue_.TakeSpare();
    filling_.reserve(kHandOnBytes + kReceiveBufferBytes);
    return true;
  }

  // Drives the rest of the transfer on the receiving thread until it ends (its result), first
  // taking up what libcurl held back for it.
  CURLcode Transfer() {
    const WakerSet waking(*stop_, *waker_);
    if (std::exchange(paused_, false)) {
      if (const CURLcode resumed = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
          resumed != CURLE_OK) {
        std::snprintf(error_, sizeof error_, "cannot take up the transfer again: %s",
                      curl_easy_strerror(resumed));
        return resumed;
      }
      if (failure_) return CURLE_WRITE_ERROR;
    }
    for (int wait_ms = 0;;) {
      if (const auto ended = Perform(wait_ms)) return *ended;
      if (const auto ended = Wait(wait_ms)) return *ended;
    }
  }

  // One step of the transfer with the multi interface: the stop request and the deadline first,
  // so that they are seen promptly also while the portal sends nothing, then libcurl's work, the
  // body handed on. The transfer's result once it has ended; else how long the next wait may be.
  std::optional<CURLcode> Perform(int& wait_ms) {
    if (stop_->IsRequested()) {
      std::snprintf(error_, sizeof error_, "cut short by the stop request");
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (abandoned_.load()) return CURLE_ABORTED_BY_CALLBACK;
    wait_ms = kLongestPollMilliseconds;
    if (deadline_) {
      const auto left = deadline_->Remaining(std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        timed_out_ = true;
        return CURLE_OPERATION_TIMEDOUT;
      }
      wait_ms = int(std::min<long long>(wait_ms, left));
    }
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
    if (failure_) return CURLE_WRITE_ERROR;  // a callback failed; the reader throws its failure
    if (performed != CURLM_OK) return CURLE_FAILED_INIT;
    if (!HandOn()) return CURLE_ABORTED_BY_CALLBACK;
    if (running == 0) {
      int queued = 0;
      CURLcode result = CURLE_GOT_NOTHING;
      while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      }
      return result;
    }
    return std::nullopt;
  }

  // Waits for the portal at most `wait_ms`; the stop request wakes it (the waker set on the stop
  // flag), and so does a reader that gives the transfer up.
  std::optional<CURLcode> Wait(int wait_ms) {
    if (const CURLMcode polled = curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
        polled != CURLM_OK) {
      std::snprintf(error_, sizeof error_, "waiting for the reply failed: %s",
                    curl_multi_strerror(polled));
      return CURLE_RECV_ERROR;
    }
    return std::nullopt;
  }

  // The transfer has ended (or was cut short): logs it, and throws unless the whole reply came
  // and passed every check.
  void Conclude(CURLcode result) {
    Drop();
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (options_.verbose) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started_)
                          .count();
      options_.log("GET " + url_ + " -> status " + std::to_string(status) + ", " +
                   std::to_string(body_bytes_) + " bytes, " + std::to_string(ms) + " ms");
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (!reply_fault_.empty()) throw FetchError(Where() + reply_fault_, reply_fault_kind_);
    if (timed_out_) {
      throw FetchError(Where() + deadline_->TimedOutText(std::chrono::steady_clock::now()),
                       FailureKind::TimeLimit);
    }
    if (result != CURLE_OK) {
      throw FetchError(
          Where() + (error_[0] ? std::string(error_) : curl_easy_strerror(result)),
          result == CURLE_OPERATION_TIMEDOUT ? FailureKind::TimeLimit : FailureKind::Connection);
    }
    if (const std::string fault = ReplyFault(status, has_location_); !fault.empty()) {
      throw FetchError(Where() + fault, FailureKind::PortalStatus);
    }
  }

  // The reader gives the transfer up: the receiver stops at once, wherever it waits.
  void EndEarly() {
    abandoned_.store(true);
    queue_.Cancel();
    curl_multi_wakeup(multi_.get());
    StopReceiver();
    // Whatever the receiver met after the reader gave up is not why the fetch ended.
    reply_fault_.clear();
    timed_out_ = false;
    failure_ = nullptr;
  }

  void StopReceiver() {
    if (receiver_.joinable()) receiver_.join();
  }

  // Ends a transfer under way, if any; its connection goes.
  void Drop() {
    if (receiver_.joinable()) EndEarly();
    if (running_) curl_multi_remove_handle(multi_.get(), easy_.get());
    running_ = false;
    ended_here_.reset();
    paused_ = false;
    abandoned_.store(false);
    queue_.Reset();
  }

  // No exception may pass through libcurl: one thrown in a callback is kept, the transfer ended,
  // and the exception thrown to the reader once libcurl has returned.
  template <typename Step>
  static size_t Guarded(void* self_pointer, Step step) noexcept {
    auto* self = static_cast<CurlFetcher*>(self_pointer);
    try {
      return step(self);
    } catch (...) {
      self->failure_ = std::current_exception();
      return 0;
    }
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self_pointer) {
    return Guarded(self_pointer, [&](CurlFetcher* self) { return self->Body(data, size * count); });
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self_pointer) {
    return Guarded(self_pointer, [&](CurlFetcher* self) {
      return self->Header({data, size * count});
    });
  }

  size_t Body(const char* data, std::size_t bytes) {
    if (!judged_) {
      // Every header has come: nothing of a reply that fails is handed on.
      judged_ = true;
      long status = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
      reply_fault_ = ReplyFault(status, has_location_);
      if (!reply_fault_.empty()) {
        reply_fault_kind_ = FailureKind::PortalStatus;
        return 0;  // ends the transfer
      }
    }
    if (here_ && body_bytes_ >= kReceiveHereBytes) {
      paused_ = true;  // the rest is the receiving thread's
      return CURL_WRITEFUNC_PAUSE;
    }
    if (bytes > options_.max_reply_bytes - body_bytes_) {
      reply_fault_ = "the reply is larger than the limit of " +
                     LimitText(options_.max_reply_bytes) + "; refused";
      return 0;
    }
    (here_ ? *here_ : filling_).append(data, bytes);
    body_bytes_ += bytes;
    if (here_) return bytes;
    if (filling_.size() >= kHandOnBytes && !HandOn()) return 0;
    return bytes;
  }

  size_t Header(std::string_view line) {
    if (line.size() > kMaxHeaderLine) {
      reply_fault_ = "a reply header line of " + std::to_string(line.size()) + " bytes (at most " +
                     std::to_string(kMaxHeaderLine) + ")";
      return 0;
    }
    if (StartsWithNoCase(line, "HTTP/")) has_location_ = false;  // a new reply begins
    if (StartsWithNoCase(line, "location:")) has_location_ = true;
    if (StartsWithNoCase(line, "content-length:")) {
      const std::size_t limit = options_.max_reply_bytes;
      std::size_t declared = 0;
      bool over = false;
      for (char c : line.substr(15)) {
        if (c == ' ' || c == '\t') continue;
        if (c < '0' || c > '9') break;
        const std::size_t digit = std::size_t(c - '0');
        over = over || digit > limit || declared > (limit - digit) / 10;
        if (!over) declared = declared * 10 + digit;
      }
      if (over) {
        reply_fault_ =
            "the reply declares a body larger than the limit of " + LimitText(limit) + "; refused";
        return 0;
      }
    }
    return line.size();
  }

  StopFlagPtr stop_;
  FetcherOptions options_;
  std::optional<RunDeadline> deadline_;
  // The header list outlives the easy handle that points at it.
  std::unique_ptr<curl_slist, ListCleanup> headers_;
  std::unique_ptr<CURL, EasyCleanup> easy_;
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  std::optional<MultiWaker> waker_;
  bool running_ = false;  // the easy handle is in the multi handle
  std::string url_;
  std::chrono::steady_clock::time_point started_;
  // While the transfer runs here: the reader's buffer the body goes to, and how the transfer ended
  // once it has, told at the next read.
  std::string* here_ = nullptr;
  std::optional<CURLcode> ended_here_;
  bool paused_ = false;  // libcurl holds the body's next bytes back for the receiving thread
  // While a transfer runs on the receiving thread, that thread alone uses the handles and the
  // members below the queue; the reader looks at them once it has joined that thread.
  std::thread receiver_;
  std::atomic<bool> abandoned_ = false;  // the reader gave the transfer up
  ChunkQueue queue_{kMostQueuedBuffers};
  std::string filling_;  // the bytes received and not yet queued
  CURLcode result_ = CURLE_OK;
  std::size_t body_bytes_ = 0;
  std::string reply_fault_;  // a fault found while the reply arrived
  FailureKind reply_fault_kind_ = FailureKind::Other;
  bool has_location_ = false;
  bool judged_ = false;     // status and headers checked at the body's first byte
  bool timed_out_ = false;  // the deadline ended the last transfer
  // What the receiving thread or a callback threw; the reader throws it once it has joined.
  std::exception_ptr failure_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<PageFetcher> MakeCurlFetcher(StopFlagPtr stop, FetcherOptions options,
                                             std::optional<RunDeadline> deadline) {
  return std::make_unique<CurlFetcher>(std::move(stop), std::move(options), deadline);
}

}  // namespace tdwl
