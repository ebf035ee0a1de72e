#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tdwl {

// A run's stop request: set once by whoever started the run, read by the run at its checkpoints.
// It also knows whether the run is writing its quote file, so that a program that ends can let
// that write remove its temporary file first.
class StopFlag {
 public:
  // One atomic store: safe in a signal handler.
  void RequestStop() { requested_.store(true); }
  bool IsRequested() const { return requested_.load(); }

  // The run, before it creates its temporary file: false, and no write begun, once a stop has been
  // requested. Taken under the lock that WaitForFileWrite takes after its RequestStop, so that a
  // write either begins before that wait looks or sees the stop.
  bool BeginFileWrite() {
    std::lock_guard lock(mutex_);
    if (IsRequested()) return false;
    writing_ = true;
    return true;
  }
  // The run, once the temporary file is renamed or removed.
  void EndFileWrite() {
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    write_ended_.notify_all();
  }
  // Whoever stopped the run: waits until no write is under way, at most until `deadline`. A
  // stopped write removes its temporary file at its next step. True when none is under way.
  bool WaitForFileWrite(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return write_ended_.wait_until(lock, deadline, [this] { return !writing_; });
  }

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable write_ended_;
  bool writing_ = false;
};

using StopFlagPtr = std::shared_ptr<StopFlag>;

}  // namespace tdwl
