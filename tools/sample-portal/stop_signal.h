#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace tdwl::portal {

// The portal's stop, seen at once by every wait: a flag, and a pipe that turns readable when it
// is set, for poll() beside a socket.
class StopSignal {
 public:
  StopSignal();  // throws std::runtime_error when no pipe can be made
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Set();  // idempotent
  bool is_set() const { return set_; }
  int fd() const { return read_end_; }  // readable once set
  // Waits `limit`, or until the stop without one; false when the stop came first.
  bool Sleep(std::optional<std::chrono::milliseconds> limit) const;

 private:
  std::atomic<bool> set_{false};
  int read_end_ = -1;
  int write_end_ = -1;
};

}  // namespace tdwl::portal
