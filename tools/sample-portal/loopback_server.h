#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tdwl::portal {

class Connection;
class StopSignal;

// A TCP server on 127.0.0.1 that accepts on a thread of its own and serves each connection on a
// thread of its own, so that a reply left hanging never holds up the others.
class LoopbackServer {
 public:
  using Serve = std::function<void(Connection&)>;

  // port 0: any free port. Throws std::runtime_error when the port cannot be bound. Serving
  // starts at once.
  LoopbackServer(int port, const StopSignal& stop, Serve serve);
  ~LoopbackServer();  // Join()
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // Once the stop is set: waits for the accepting thread, closes the listening socket and waits
  // for every connection's thread. Whoever serves must give up on the stop (Connection does).
  // Not to be called by two threads at once.
  void Join();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void Accept();
  void JoinFinished();

  const StopSignal& stop_;
  const Serve serve_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<Worker> workers_;  // the accepting thread's alone until it ends
  std::thread accepting_;
};

}  // namespace tdwl::portal
