#include "import/curl_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "import/reply_body.h"

namespace tdwl {

namespace {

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

class CurlFetcher : public PageFetcher {
 public:
  CurlFetcher(StopFlagPtr stop, FetcherOptions options, std::optional<RunDeadline> deadline)
      : stop_(std::move(stop)), options_(std::move(options)), deadline_(deadline) {
    InitialiseCurlOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) throw FetchError("cannot set up the HTTP client");
    waker_.emplace(multi_);
    headers_ = curl_slist_append(headers_, "Accept: text/html, */*");
    headers_ = curl_slist_append(headers_, "Content-Type: text/html");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // in-memory cookie store, never saved
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlFetcher::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlFetcher::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
  }

  ~CurlFetcher() override {
    curl_multi_cleanup(multi_);
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }

  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;

  std::string FetchPage(const std::string& url) override {
    body_.Clear();
    reply_fault_.clear();
    has_location_ = false;
    timed_out_ = false;
    error_[0] = '\0';
    const std::string where = "GET " + url + ": ";
    const auto started = std::chrono::steady_clock::now();
    if (deadline_ && deadline_->Remaining(started).count() <= 0) {
      throw FetchError(where + deadline_->TimedOutText(started), FailureKind::TimeLimit);
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    const CURLcode result = Transfer();
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (options_.verbose) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
      options_.log("GET " + url + " -> status " + std::to_string(status) + ", " +
                   std::to_string(body_.size()) + " bytes, " + std::to_string(ms) + " ms");
    }
    if (!reply_fault_.empty()) throw FetchError(where + reply_fault_);
    if (timed_out_) {
      throw FetchError(where + deadline_->TimedOutText(std::chrono::steady_clock::now()),
                       FailureKind::TimeLimit);
    }
    if (result != CURLE_OK) {
      throw FetchError(
          where + (error_[0] ? std::string(error_) : curl_easy_strerror(result)),
          result == CURLE_OPERATION_TIMEDOUT ? FailureKind::TimeLimit : FailureKind::Connection);
    }
    if (status >= 300 && status < 400) {
      throw FetchError(where + "redirected (status " + std::to_string(status) + "), not followed",
                       FailureKind::PortalStatus);
    }
    if (status < 200 || status > 299) {
      throw FetchError(where + "status " + std::to_string(status), FailureKind::PortalStatus);
    }
    if (has_location_) {
      throw FetchError(where + "the reply carries a Location header", FailureKind::PortalStatus);
    }
    return body_.Take();
  }

 private:
  // Drives the transfer with the multi interface so that the stop request and the deadline are
  // seen promptly, also while the portal sends nothing: a stop wakes the poll.
  CURLcode Transfer() {
    const WakerSet waking(*stop_, *waker_);
    curl_multi_add_handle(multi_, easy_);
    CURLcode result = CURLE_OK;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        result = CURLE_GOT_NOTHING;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
          if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
        break;
      }
      if (stop_->IsRequested()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        std::snprintf(error_, sizeof error_, "cut short by the stop request");
        break;
      }
      int wait_ms = kLongestPollMilliseconds;
      if (deadline_) {
        const auto left = deadline_->Remaining(std::chrono::steady_clock::now()).count();
        if (left <= 0) {
          result = CURLE_OPERATION_TIMEDOUT;
          timed_out_ = true;
          break;
        }
        wait_ms = int(std::min<long long>(wait_ms, left));
      }
      if (const CURLMcode polled = curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
          polled != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        std::snprintf(error_, sizeof error_, "waiting for the reply failed: %s",
                      curl_multi_strerror(polled));
        break;
      }
    }
    curl_multi_remove_handle(multi_, easy_);
    return result;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<CurlFetcher*>(self_pointer);
    const std::size_t bytes = size * count;
    if (bytes > self->options_.max_reply_bytes - self->body_.size()) {
      self->reply_fault_ = "the reply is larger than the limit of " +
                           LimitText(self->options_.max_reply_bytes) + "; refused";
      return 0;  // ends the transfer
    }
    self->body_.Append(std::string_view(data, bytes));
    return bytes;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<CurlFetcher*>(self_pointer);
    const std::string_view line(data, size * count);
    if (line.size() > kMaxHeaderLine) {
      self->reply_fault_ = "a reply header line of " + std::to_string(line.size()) +
                           " bytes (at most " + std::to_string(kMaxHeaderLine) + ")";
      return 0;
    }
    if (StartsWithNoCase(line, "HTTP/")) self->has_location_ = false;  // a new reply begins
    if (StartsWithNoCase(line, "location:")) self->has_location_ = true;
    if (StartsWithNoCase(line, "content-length:")) {
      const std::size_t limit = self->options_.max_reply_bytes;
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
        self->reply_fault_ =
            "the reply declares a body larger than the limit of " + LimitText(limit) + "; refused";
        return 0;
      }
      // One allocation for the body: a large page then needs little more memory than its size.
      // At most the limit, whatever the server says.
      self->body_.Reserve(declared);
    }
    return line.size();
  }

  StopFlagPtr stop_;
  FetcherOptions options_;
  std::optional<RunDeadline> deadline_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  std::optional<MultiWaker> waker_;
  curl_slist* headers_ = nullptr;
  ReplyBody body_;
  std::string reply_fault_;  // a fault found while the reply arrived
  bool has_location_ = false;
  bool timed_out_ = false;  // the deadline ended the last transfer
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<PageFetcher> MakeCurlFetcher(StopFlagPtr stop, FetcherOptions options,
                                             std::optional<RunDeadline> deadline) {
  return std::make_unique<CurlFetcher>(std::move(stop), std::move(options), deadline);
}

}  // namespace tdwl
