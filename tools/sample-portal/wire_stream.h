#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace tdwl::portal {

// One accepted connection, as httplib reads and writes it. Keeps the bytes it hands to httplib
// so that each request head can be recorded exactly as received, gives up any wait as soon as
// the portal stops, and lets a fault write past httplib or take the socket over.
class WireStream final : public httplib::Stream {
 public:
  WireStream(int sock, const std::atomic<bool>& stopping);
  ~WireStream() override;  // closes the socket: RST after TakeOver(true), else FIN
  WireStream(const WireStream&) = delete;
  WireStream& operator=(const WireStream&) = delete;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override;

  // Waits for the first byte of the next request; false on close, idle time-out or stop.
  bool WaitForRequest(std::chrono::milliseconds idle) const;
  // Starts collecting the bytes of the next request.
  void BeginRequest();
  // The request line and header lines received since BeginRequest, through the empty line.
  std::string TakeHead() const;

  // Sends bytes of the fault's own making; false when the peer is gone or the portal stops.
  bool SendRaw(std::string_view bytes);
  // Waits until the peer has acknowledged every byte sent, at most `limit`.
  void WaitUntilDelivered(std::chrono::milliseconds limit) const;
  // Drops whatever httplib still writes; the socket closes after the request, reset or not.
  void TakeOver(bool reset);
  bool taken_over() const { return taken_over_; }

 private:
  // poll() in short slices, so that a stop is noticed quickly.
  bool WaitFor(short events, std::chrono::milliseconds limit) const;

  int sock_;
  const std::atomic<bool>& stopping_;
  std::string buffer_;  // received, not yet handed out
  std::size_t offset_ = 0;
  std::string received_;  // handed out since BeginRequest
  bool taken_over_ = false;
  bool reset_ = false;
};

}  // namespace tdwl::portal
