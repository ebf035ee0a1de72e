#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tdwl::portal {

class StopSignal;

// One accepted connection as the sample portal serves it: request heads exactly as they were
// received, replies (good or faulty) exactly as they are made, and no wait that outlasts the
// portal's stop.
class Connection {
 public:
  Connection(int socket, const StopSignal& stop);
  ~Connection();  // closes the socket: a reset after ResetOnClose(), else an orderly FIN
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next request's head, through its empty line. Nothing when the peer closes, stays silent
  // for `idle` before the request (or for long within it), sends a head too long, or the portal
  // stops.
  std::optional<std::string> ReadHead(std::chrono::milliseconds idle);
  // False when the peer is gone or the portal stops.
  bool Send(std::string_view bytes);
  // Waits until the peer has acknowledged every byte sent, at most `limit`.
  void WaitUntilDelivered(std::chrono::milliseconds limit) const;
  void ResetOnClose() { reset_ = true; }

 private:
  // Waits for `events` on the socket at most `limit`; false on time-out or stop.
  bool WaitFor(short events, std::chrono::milliseconds limit) const;

  int socket_;
  const StopSignal& stop_;
  std::string received_;  // not yet taken by ReadHead
  bool reset_ = false;
};

}  // namespace tdwl::portal
