#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "connection.h"
#include "stop_signal.h"

namespace tdwl::portal {

namespace {

// A listening socket on 127.0.0.1:port and the port it got.
std::pair<int, int> Listen(int port) {
  const auto fail = [port](int sock, const char* what) {
    const int error = errno;
    if (sock >= 0) ::close(sock);
    throw std::runtime_error("sample portal: cannot listen on 127.0.0.1:" + std::to_string(port) +
                             ": " + what + ": " + std::strerror(error));
  };
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) fail(sock, "socket");
  // SO_REUSEADDR only: a given port must not be shared with another listener.
  const int on = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  socklen_t length = sizeof address;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail(sock, "bind");
  if (::listen(sock, SOMAXCONN) != 0) fail(sock, "listen");
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail(sock, "getsockname");
  }
  return {sock, ntohs(address.sin_port)};
}

}  // namespace

LoopbackServer::LoopbackServer(int port, const StopSignal& stop, Serve serve)
    : stop_(stop), serve_(std::move(serve)) {
  std::tie(listener_, port_) = Listen(port);
  accepting_ = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer() { Join(); }

void LoopbackServer::Accept() {
  while (!stop_.is_set()) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(entries, 2, -1) <= 0 || !(entries[0].revents & POLLIN)) continue;
    const int sock = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (sock < 0) {
      // Out of descriptors, say: try again a little later rather than spin.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
        stop_.Sleep(std::chrono::milliseconds(10));
      }
      continue;
    }
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, sock, done] {
                          {
                            Connection connection(sock, stop_);
                            serve_(connection);
                          }
                          *done = true;
                        }),
                        done});
  }
}

void LoopbackServer::JoinFinished() {
  std::erase_if(workers_, [](Worker& worker) {
    if (!*worker.done) return false;
    worker.thread.join();
    return true;
  });
}

void LoopbackServer::Join() {
  if (accepting_.joinable()) accepting_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  for (Worker& worker : workers_) worker.thread.join();
  workers_.clear();
}

}  // namespace tdwl::portal
