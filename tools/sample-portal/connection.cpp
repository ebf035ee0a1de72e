#include "connection.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "stop_signal.h"

namespace tdwl::portal {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A client that stops sending or reading in the middle of a request or reply is given up after
// this.
constexpr milliseconds kReadTimeout{10'000};
constexpr milliseconds kWriteTimeout{10'000};
// Far beyond any client's request head; a longer one ends the connection.
constexpr std::size_t kLongestHead = 64 * 1024;

// Where the head ends: after its empty line, CR LF or bare LF.
std::optional<std::size_t> HeadEnd(const std::string& received) {
  const std::size_t crlf = received.find("\r\n\r\n");
  const std::size_t lf = received.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::nullopt;
  return std::min(crlf == std::string::npos ? std::string::npos : crlf + 4,
                  lf == std::string::npos ? std::string::npos : lf + 2);
}

}  // namespace

Connection::Connection(int socket, const StopSignal& stop) : socket_(socket), stop_(stop) {
  // A reply goes out in several writes; without this each later one waits for the client's
  // delayed acknowledgement (about 40 ms).
  const int on = 1;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Connection::~Connection() {
  if (reset_) {
    const linger abort_on_close{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  } else {
    ::shutdown(socket_, SHUT_WR);
  }
  ::close(socket_);
}

bool Connection::WaitFor(short events, milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (!stop_.is_set()) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entries[2] = {{socket_, events, 0}, {stop_.fd(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, int(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    // Hang-up and error count as ready: the next call on the socket reports them.
    if (ready > 0 && entries[0].revents != 0) return !stop_.is_set();
  }
  return false;
}

std::optional<std::string> Connection::ReadHead(milliseconds idle) {
  for (;;) {
    if (const auto end = HeadEnd(received_)) {
      std::string head = received_.substr(0, *end);
      received_.erase(0, *end);
      return head;
    }
    if (received_.size() > kLongestHead) return std::nullopt;
    if (!WaitFor(POLLIN, received_.empty() ? idle : kReadTimeout)) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    received_.append(chunk, std::size_t(got));
  }
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(POLLOUT, kWriteTimeout)) return false;
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(sent));
  }
  return true;
}

void Connection::WaitUntilDelivered(milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  int unacknowledged = 0;
  while (!stop_.is_set() && Clock::now() < deadline &&
         ::ioctl(socket_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
    std::this_thread::sleep_for(milliseconds(2));
  }
}

}  // namespace tdwl::portal
