#include "sample_portal.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "connection.h"
#include "fault_replies.h"
#include "http_reply.h"
#include "loopback_server.h"
#include "sample_pages.h"
#include "stop_signal.h"

namespace tdwl::portal {

namespace {

using std::chrono::milliseconds;

// Keep-alive: how long an idle connection is kept, and how many requests it may carry.
constexpr milliseconds kIdleConnection{5000};
constexpr int kRequestsPerConnection = 100;

constexpr std::string_view kPaddingHeader = "X-Portal-Padding";

std::string SessionId(unsigned variant) {
  std::mt19937 engine(variant ^ 0x5eed1e55u);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id = "0000";
  for (int i = 0; i < 23; ++i) id.push_back(kHex[engine() % 16]);
  return id + ":portal";
}

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Whether the connection may carry another request after this one, as HTTP/1.1 has it. A request
// with a body ends it too: the portal never reads one.
bool KeepsAlive(const RecordedRequest& request) {
  const std::string connection = Lowercase(request.header("Connection").value_or(""));
  if (connection.find("close") != std::string::npos) return false;
  if (request.version == "HTTP/1.0" && connection.find("keep-alive") == std::string::npos) {
    return false;
  }
  const std::string length = request.header("Content-Length").value_or("0");
  return length == "0" && !request.header("Transfer-Encoding");
}

// What an answer to a request is, before it goes out.
struct Answer {
  int status = 200;
  std::string body;
  HeaderLines headers;  // beyond framing, type, cookie and connection
};

}  // namespace

class SamplePortal::Impl {
 public:
  Impl(unsigned variant, int port);
  ~Impl() { Stop(); }

  int port() const { return server_.port(); }
  const SampleData& data() const { return data_; }
  const std::string& cookie() const { return cookie_; }

  void SetPage(std::string target, std::string body) {
    std::lock_guard lock(mutex_);
    overrides_[std::move(target)] = std::move(body);
  }
  void ClearPages() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
  }
  void SetFault(std::string target, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.insert_or_assign(std::move(target), std::move(fault));
  }
  void ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  bool WaitForRequests(std::size_t count, milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

  void Stop();

 private:
  // Serves the requests of one connection, one after another, until it ends.
  void Serve(Connection& connection);
  // Records and answers one request; false when the connection is to end.
  bool Reply(Connection& connection, RecordedRequest request, bool keep_alive);
  bool Send(Connection& connection, const Answer& answer, bool keep_alive, bool with_body) const;
  // The header lines of every reply.
  HeaderLines Common() const;

  const SampleData data_;
  const std::string cookie_;
  std::map<std::string, std::string, std::less<>> pages_;  // the sample pages by target

  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::map<std::string, std::string, std::less<>> overrides_;
  std::map<std::string, Fault, std::less<>> faults_;
  std::vector<RecordedRequest> requests_;

  StopSignal stop_;
  std::mutex stop_mutex_;
  bool stopped_ = false;
  LoopbackServer server_;  // last: it serves at once, from everything above
};

SamplePortal::Impl::Impl(unsigned variant, int port)
    : data_(MakeSampleData(variant)),
      cookie_("JSESSIONID=" + SessionId(variant)),
      pages_([this] {
        std::map<std::string, std::string, std::less<>> pages;
        for (const auto& [code, values] : data_.indices) {
          pages[IndexPageTarget(code)] =
              code.empty() ? GeneralIndexPage(values) : SectorPage(values);
        }
        pages[CompaniesPageTarget()] = CompaniesPage(data_.companies);
        return pages;
      }()),
      server_(port, stop_, [this](Connection& connection) { Serve(connection); }) {}

void SamplePortal::Impl::Stop() {
  std::lock_guard stop_lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  stop_.Set();
  server_.Join();
}

void SamplePortal::Impl::Serve(Connection& connection) {
  for (int served = 1; served <= kRequestsPerConnection; ++served) {
    std::optional<std::string> head = connection.ReadHead(kIdleConnection);
    if (!head) return;
    RecordedRequest request = ParseRequestHead(std::move(*head));
    if (request.target.empty() || !request.version.starts_with("HTTP/1.")) {
      Send(connection, {400, ErrorPage(400), {}}, false, true);
      return;
    }
    const bool keep_alive = served < kRequestsPerConnection && KeepsAlive(request);
    if (!Reply(connection, std::move(request), keep_alive)) return;
  }
}

HeaderLines SamplePortal::Impl::Common() const {
  return {{"Content-Type", "text/html"}, {"Set-Cookie", cookie_ + "; Path=/"}};
}

bool SamplePortal::Impl::Send(Connection& connection, const Answer& answer, bool keep_alive,
                              bool with_body) const {
  HeaderLines lines = Common();
  lines.emplace_back("Content-Length", std::to_string(answer.body.size()));
  lines.insert(lines.end(), answer.headers.begin(), answer.headers.end());
  if (keep_alive) {
    lines.emplace_back("Keep-Alive", "timeout=" + std::to_string(kIdleConnection.count() / 1000) +
                                         ", max=" + std::to_string(kRequestsPerConnection));
  } else {
    lines.emplace_back("Connection", "close");
  }
  const std::string head = ReplyHead(answer.status, lines);
  return connection.Send(with_body ? head + answer.body : head) && keep_alive;
}

bool SamplePortal::Impl::Reply(Connection& connection, RecordedRequest request, bool keep_alive) {
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool with_body = request.method != "HEAD";
  std::optional<Fault> fault;
  std::optional<std::string> page;
  {
    std::lock_guard lock(mutex_);
    if (auto found = faults_.find(request.target); found != faults_.end()) fault = found->second;
    if (auto found = overrides_.find(request.target); get && found != overrides_.end()) {
      page = found->second;
    } else if (auto sample = pages_.find(request.target); get && sample != pages_.end()) {
      page = sample->second;
    }
    requests_.push_back(std::move(request));
  }
  recorded_.notify_all();

  const std::string body_or_error = page ? *page : ErrorPage(404);
  const Answer normal =
      page ? Answer{200, *page, {}} : Answer{get ? 404 : 405, ErrorPage(get ? 404 : 405), {}};
  // Another method's body, if any, stays unread: the connection ends after the answer.
  keep_alive = keep_alive && get;
  if (!fault) return Send(connection, normal, keep_alive, with_body);

  switch (fault->kind) {
    case Fault::Kind::Status:
      return Send(connection, {fault->code, ErrorPage(fault->code), {}}, keep_alive, with_body);
    case Fault::Kind::Redirect:
      return Send(
          connection,
          {fault->code, "<html><body>Moved</body></html>\r\n", {{"Location", fault->location}}},
          keep_alive, with_body);
    case Fault::Kind::LocationOn200:
      return Send(connection, {200, body_or_error, {{"Location", fault->location}}}, keep_alive,
                  with_body);
    case Fault::Kind::EmptyBody:
      return Send(connection, {200, "", {}}, keep_alive, with_body);
    case Fault::Kind::CutBody:
      SendHalfBody(connection, Common(), body_or_error, false);
      return false;
    case Fault::Kind::ResetBeforeHeaders:
      connection.ResetOnClose();
      return false;
    case Fault::Kind::ResetMidBody:
      SendHalfBody(connection, Common(), body_or_error, true);
      return false;
    case Fault::Kind::LongHeaderLine: {
      // The line is "NAME: VALUE"; CR LF not counted.
      const std::size_t taken = kPaddingHeader.size() + 2;
      Answer padded = normal;
      padded.headers.emplace_back(
          kPaddingHeader, std::string(fault->bytes > taken ? fault->bytes - taken : 1, 'x'));
      return Send(connection, padded, keep_alive, with_body);
    }
    case Fault::Kind::Slow:
      return stop_.Sleep(fault->delay) && Send(connection, normal, keep_alive, with_body);
    case Fault::Kind::NeverReply:
      stop_.Sleep(std::nullopt);
      return false;
    case Fault::Kind::HugeBody:
      SendHugeBody(connection, Common(), *fault);
      return false;
    case Fault::Kind::Trickle:
      SendTrickle(connection, Common(), body_or_error, *fault, stop_);
      return false;
  }
  return false;
}

SamplePortal::SamplePortal(unsigned variant, int port)
    : impl_(std::make_unique<Impl>(variant, port)) {}
SamplePortal::~SamplePortal() = default;

int SamplePortal::port() const { return impl_->port(); }
std::string SamplePortal::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
const SampleData& SamplePortal::data() const { return impl_->data(); }
std::string SamplePortal::cookie() const { return impl_->cookie(); }
void SamplePortal::SetPage(std::string target, std::string body) {
  impl_->SetPage(std::move(target), std::move(body));
}
void SamplePortal::ClearPages() { impl_->ClearPages(); }
void SamplePortal::SetFault(std::string target, Fault fault) {
  impl_->SetFault(std::move(target), std::move(fault));
}
void SamplePortal::ClearFaults() { impl_->ClearFaults(); }
std::vector<RecordedRequest> SamplePortal::requests() const { return impl_->requests(); }
void SamplePortal::ClearRequests() { impl_->ClearRequests(); }
bool SamplePortal::WaitForRequests(std::size_t count, milliseconds timeout) const {
  return impl_->WaitForRequests(count, timeout);
}
void SamplePortal::Stop() { impl_->Stop(); }

}  // namespace tdwl::portal
