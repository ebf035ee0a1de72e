#include "wire_stream.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace tdwl::portal {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kSlice{20};
// A client that stops sending or reading in the middle of a request is given up after this.
constexpr milliseconds kReadTimeout{10'000};
constexpr milliseconds kWriteTimeout{10'000};

void Address(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                      : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  ip.clear();
  port = -1;
  if (rc != 0 || address.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(address);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(in.sin_port);
}

}  // namespace

WireStream::WireStream(int sock, const std::atomic<bool>& stopping)
    : sock_(sock), stopping_(stopping) {}

WireStream::~WireStream() {
  if (reset_) {
    const linger abort_on_close{1, 0};
    ::setsockopt(sock_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  } else {
    ::shutdown(sock_, SHUT_WR);
  }
  ::close(sock_);
}

bool WireStream::WaitFor(short events, milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (!stopping_) {
    pollfd entry{sock_, events, 0};
    const int ready = ::poll(&entry, 1, int(kSlice.count()));
    if (ready > 0) return true;  // also on hang-up and error: the next call reports them
    if (ready < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
  }
  return false;
}

bool WireStream::is_readable() const {
  return offset_ < buffer_.size() || WaitFor(POLLIN, kReadTimeout);
}

bool WireStream::is_writable() const { return !taken_over_ && WaitFor(POLLOUT, kWriteTimeout); }

ssize_t WireStream::read(char* ptr, size_t size) {
  if (taken_over_) return -1;
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
    if (!WaitFor(POLLIN, kReadTimeout)) return -1;
    char chunk[4096];
    ssize_t got;
    do {
      got = ::recv(sock_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return got;
    buffer_.assign(chunk, std::size_t(got));
  }
  const std::size_t n = std::min(size, buffer_.size() - offset_);
  std::memcpy(ptr, buffer_.data() + offset_, n);
  received_.append(ptr, n);
  offset_ += n;
  return ssize_t(n);
}

ssize_t WireStream::write(const char* ptr, size_t size) {
  if (taken_over_) return -1;
  return SendRaw(std::string_view(ptr, size)) ? ssize_t(size) : -1;
}

bool WireStream::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(POLLOUT, kWriteTimeout)) return false;
    const ssize_t sent = ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(sent));
  }
  return true;
}

void WireStream::WaitUntilDelivered(milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  int unacknowledged = 0;
  while (!stopping_ && Clock::now() < deadline && ::ioctl(sock_, SIOCOUTQ, &unacknowledged) == 0 &&
         unacknowledged > 0) {
    std::this_thread::sleep_for(milliseconds(2));
  }
}

void WireStream::TakeOver(bool reset) {
  taken_over_ = true;
  reset_ = reset;
}

void WireStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  Address(sock_, true, ip, port);
}

void WireStream::get_local_ip_and_port(std::string& ip, int& port) const {
  Address(sock_, false, ip, port);
}

int WireStream::socket() const { return sock_; }

bool WireStream::WaitForRequest(milliseconds idle) const {
  return offset_ < buffer_.size() || WaitFor(POLLIN, idle);
}

void WireStream::BeginRequest() { received_.clear(); }

std::string WireStream::TakeHead() const {
  const std::size_t end = received_.find("\r\n\r\n");
  if (end != std::string::npos) return received_.substr(0, end + 4);
  const std::size_t bare = received_.find("\n\n");
  return bare == std::string::npos ? received_ : received_.substr(0, bare + 2);
}

}  // namespace tdwl::portal
