#pragma once

#include <atomic>
#include <memory>

namespace tdwl {

// A run's stop request: set once by whoever started the run, read by the run at its checkpoints.
class StopFlag {
 public:
  void RequestStop() { requested_.store(true, std::memory_order_release); }
  bool IsRequested() const { return requested_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> requested_{false};
};

using StopFlagPtr = std::shared_ptr<StopFlag>;

}  // namespace tdwl
