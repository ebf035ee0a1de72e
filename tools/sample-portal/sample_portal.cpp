#include "sample_portal.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "wire_stream.h"

namespace tdwl::portal {

namespace {

using std::chrono::milliseconds;

// Keep-alive: how long an idle connection is kept, and how many requests it may carry.
constexpr milliseconds kIdleConnection{5000};
constexpr int kRequestsPerConnection = 100;
// A reset mid-body waits this long at most for the half body to reach the peer first.
constexpr milliseconds kDeliveryLimit{2000};

constexpr std::string_view kPaddingHeader = "X-Portal-Padding: ";

// A huge body is this line over and over, sent in pieces of this size.
constexpr std::string_view kHugeBodyLine =
    "<!-- a reply of many bytes from the sample portal -->\r\n";
constexpr std::size_t kHugeBodyPiece = 64 * 1024;

// The connection that the current thread serves; httplib gives handlers no way to reach it.
thread_local WireStream* t_connection = nullptr;

// One thread per connection, so that hanging replies never hold up the others.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([fn = std::move(fn), done] {
                                fn();
                                *done = true;
                              }),
                              done});
  }

  void shutdown() override {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void JoinFinished() {
    std::erase_if(workers_, [](Worker& worker) {
      if (!*worker.done) return false;
      worker.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

std::string ErrorPage(int code) {
  const std::string text = "Error " + std::to_string(code);
  return "<html><head><title>" + text + "</title></head><body><h1>" + text +
         "</h1></body></html>\r\n";
}

std::string SessionId(unsigned variant) {
  std::mt19937 engine(variant ^ 0x5eed1e55u);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id = "0000";
  for (int i = 0; i < 23; ++i) id.push_back(kHex[engine() % 16]);
  return id + ":portal";
}

}  // namespace

class SamplePortal::Impl final : public httplib::Server {
 public:
  Impl(unsigned variant, int port);
  ~Impl() override { Stop(); }

  int port() const { return port_; }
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
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

  void Stop();

 private:
  bool process_and_close_socket(int sock) override;
  void Handle(const httplib::Request& request, httplib::Response& response);
  void Reply(httplib::Response& response, int status, const std::string& body) const;
  void ReplyRawThenClose(WireStream& connection, const std::string& body, bool reset) const;
  // The head of a reply written past httplib; `framing` line, if any, included.
  std::string RawHead(std::optional<std::string> framing) const;
  void StreamHugeBody(WireStream& connection, const Fault& fault) const;
  void TrickleReply(WireStream& connection, const std::string& body, const Fault& fault) const;
  // False when the portal stopped first.
  bool WaitUnlessStopped(std::optional<milliseconds> delay) const;

  const SampleData data_;
  const std::string cookie_;
  std::map<std::string, std::string, std::less<>> pages_;  // the sample pages by target
  int port_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a request recorded, or stopping
  std::map<std::string, std::string, std::less<>> overrides_;
  std::map<std::string, Fault, std::less<>> faults_;
  std::vector<RecordedRequest> requests_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> listen_ended_{false};
  std::mutex stop_mutex_;
  std::thread listener_;
};

SamplePortal::Impl::Impl(unsigned variant, int port)
    : data_(MakeSampleData(variant)), cookie_("JSESSIONID=" + SessionId(variant)) {
  for (const auto& [code, values] : data_.indices) {
    pages_[IndexPageTarget(code)] = code.empty() ? GeneralIndexPage(values) : SectorPage(values);
  }
  pages_[CompaniesPageTarget()] = CompaniesPage(data_.companies);

  new_task_queue = [] { return new ThreadPerConnection; };
  set_keep_alive_max_count(kRequestsPerConnection);
  set_keep_alive_timeout(kIdleConnection.count() / 1000);
  // SO_REUSEADDR only: a given port must not be shared with another listener.
  set_socket_options([](int sock) {
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Handle(request, response);
  };
  Get(".*", handler);
  Post(".*", handler);
  Put(".*", handler);
  Patch(".*", handler);
  Delete(".*", handler);
  Options(".*", handler);

  if (port == 0) {
    port_ = bind_to_any_port("127.0.0.1");
  } else if (bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) {
    throw std::runtime_error("sample portal: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  listener_ = std::thread([this] {
    listen_after_bind();
    listen_ended_ = true;
  });
  // httplib's stop() only takes effect once the listener runs.
  while (!is_running() && !listen_ended_) std::this_thread::sleep_for(milliseconds(1));
}

void SamplePortal::Impl::Stop() {
  std::lock_guard stop_lock(stop_mutex_);
  if (!listener_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  stop();
  listener_.join();  // also joins every connection thread
}

bool SamplePortal::Impl::WaitUnlessStopped(std::optional<milliseconds> delay) const {
  std::unique_lock lock(mutex_);
  auto stopped = [&] { return stopping_.load(); };
  if (delay) return !changed_.wait_for(lock, *delay, stopped);
  changed_.wait(lock, stopped);
  return false;
}

bool SamplePortal::Impl::process_and_close_socket(int sock) {
  // Headers and body go out in separate writes; without this the body waits for the client's
  // delayed acknowledgement (about 40 ms) on every kept-alive request.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  WireStream connection(sock, stopping_);
  t_connection = &connection;
  for (int served = 0; served < kRequestsPerConnection && !stopping_; ++served) {
    if (!connection.WaitForRequest(kIdleConnection)) break;
    connection.BeginRequest();
    bool closed = false;
    const bool last = served + 1 == kRequestsPerConnection;
    if (!process_request(connection, last, closed, nullptr)) break;
    if (closed || connection.taken_over()) break;
  }
  t_connection = nullptr;
  return true;
}

void SamplePortal::Impl::Reply(httplib::Response& response, int status,
                               const std::string& body) const {
  response.status = status;
  response.set_header("Set-Cookie", cookie_ + "; Path=/");
  response.set_content(body, "text/html");
}

std::string SamplePortal::Impl::RawHead(std::optional<std::string> framing) const {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  if (framing) head += *framing + "\r\n";
  return head + "Set-Cookie: " + cookie_ + "; Path=/\r\nConnection: close\r\n\r\n";
}

void SamplePortal::Impl::ReplyRawThenClose(WireStream& connection, const std::string& body,
                                           bool reset) const {
  const std::string head = RawHead("Content-Length: " + std::to_string(body.size()));
  if (connection.SendRaw(head + body.substr(0, body.size() / 2)) && reset) {
    connection.WaitUntilDelivered(kDeliveryLimit);
  }
  connection.TakeOver(reset);
}

void SamplePortal::Impl::StreamHugeBody(WireStream& connection, const Fault& fault) const {
  // One piece, sent over and over: the portal holds no more of the body than that.
  static const std::string piece = [] {
    std::string text;
    while (text.size() < kHugeBodyPiece) text += kHugeBodyLine;
    return text.substr(0, kHugeBodyPiece);
  }();
  std::optional<std::string> framing;
  if (fault.framing == Fault::Framing::ContentLength) {
    framing = "Content-Length: " + std::to_string(fault.bytes);
  } else if (fault.framing == Fault::Framing::Chunked) {
    framing = "Transfer-Encoding: chunked";
  }
  const bool chunked = fault.framing == Fault::Framing::Chunked;
  bool sending = connection.SendRaw(RawHead(framing));
  for (std::size_t left = fault.bytes; sending && left > 0;) {
    const std::string_view part(piece.data(), std::min(left, piece.size()));
    if (chunked) {
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
      sending =
          connection.SendRaw(size_line) && connection.SendRaw(part) && connection.SendRaw("\r\n");
    } else {
      sending = connection.SendRaw(part);
    }
    left -= part.size();
  }
  if (sending && chunked) connection.SendRaw("0\r\n\r\n");
  connection.TakeOver(false);  // a client that refused the body has gone; either way, FIN
}

void SamplePortal::Impl::TrickleReply(WireStream& connection, const std::string& body,
                                      const Fault& fault) const {
  const std::string reply = RawHead("Content-Length: " + std::to_string(body.size())) + body;
  for (std::size_t at = 0; at < reply.size(); at += fault.bytes) {
    if (at > 0 && !WaitUnlessStopped(fault.delay)) break;
    if (!connection.SendRaw(std::string_view(reply).substr(at, fault.bytes))) break;
  }
  connection.TakeOver(false);
}

void SamplePortal::Impl::Handle(const httplib::Request&, httplib::Response& response) {
  WireStream& connection = *t_connection;
  RecordedRequest request = ParseRequestHead(connection.TakeHead());
  const bool get = request.method == "GET" || request.method == "HEAD";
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
  changed_.notify_all();

  const std::string& body_or_error = page ? *page : ErrorPage(404);
  auto normal_reply = [&] {
    if (page) {
      Reply(response, 200, *page);
    } else {
      Reply(response, get ? 404 : 405, ErrorPage(get ? 404 : 405));
    }
  };
  if (!fault) return normal_reply();

  switch (fault->kind) {
    case Fault::Kind::Status:
      return Reply(response, fault->code, ErrorPage(fault->code));
    case Fault::Kind::Redirect:
      response.set_header("Location", fault->location);
      return Reply(response, fault->code, "<html><body>Moved</body></html>\r\n");
    case Fault::Kind::LocationOn200:
      response.set_header("Location", fault->location);
      return Reply(response, 200, body_or_error);
    case Fault::Kind::EmptyBody:
      return Reply(response, 200, "");
    case Fault::Kind::CutBody:
      return ReplyRawThenClose(connection, body_or_error, false);
    case Fault::Kind::ResetBeforeHeaders:
      return connection.TakeOver(true);
    case Fault::Kind::ResetMidBody:
      return ReplyRawThenClose(connection, body_or_error, true);
    case Fault::Kind::LongHeaderLine: {
      const std::size_t fill =
          fault->bytes > kPaddingHeader.size() ? fault->bytes - kPaddingHeader.size() : 1;
      response.set_header(std::string(kPaddingHeader.substr(0, kPaddingHeader.size() - 2)),
                          std::string(fill, 'x'));
      return normal_reply();
    }
    case Fault::Kind::Slow:
      if (WaitUnlessStopped(fault->delay)) return normal_reply();
      return connection.TakeOver(false);
    case Fault::Kind::NeverReply:
      WaitUnlessStopped(std::nullopt);
      return connection.TakeOver(false);
    case Fault::Kind::HugeBody:
      return StreamHugeBody(connection, *fault);
    case Fault::Kind::Trickle:
      return TrickleReply(connection, body_or_error, *fault);
  }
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
