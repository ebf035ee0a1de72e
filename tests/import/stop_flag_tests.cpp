// The stop flag's waker: a stop wakes the waiting one, and clearing it waits out a wake under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "import/stop_flag.h"

namespace tdwl {
namespace {

class CountingWaker final : public StopWaker {
 public:
  void Wake() noexcept override {
    // Still inside the wake while the waiting side clears it; counted on the way out.
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    ++wakes;
  }
  std::atomic<int> wakes{0};
  int pause_ms = 0;
};

TEST(StopFlagWaker, OnlyTheWakerSetWhenTheStopComesIsWoken) {
  StopFlag stop;
  CountingWaker before;
  CountingWaker during;
  CountingWaker after;
  stop.SetWaker(&before);
  stop.ClearWaker();
  stop.SetWaker(&during);
  stop.RequestStop();
  stop.ClearWaker();
  stop.SetWaker(&after);  // too late to be woken: the waiting side checks the flag instead
  EXPECT_TRUE(stop.IsRequested());
  stop.ClearWaker();
  EXPECT_EQ(before.wakes, 0);
  EXPECT_EQ(during.wakes, 1);
  EXPECT_EQ(after.wakes, 0);
}

TEST(StopFlagWaker, ClearingWaitsForAWakeUnderWay) {
  // Each round a waker lives on the heap only until ClearWaker returns; a wake still running then
  // would touch freed memory (AddressSanitizer) or race its deletion (ThreadSanitizer).
  for (int round = 0; round < 50; ++round) {
    StopFlag stop;
    auto waker = std::make_unique<CountingWaker>();
    waker->pause_ms = round % 3;
    stop.SetWaker(waker.get());
    std::thread stopper([&] { stop.RequestStop(); });
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    stop.ClearWaker();
    const int wakes = waker->wakes.load();
    waker.reset();
    stopper.join();
    EXPECT_LE(wakes, 1);
  }
}

}  // namespace
}  // namespace tdwl
