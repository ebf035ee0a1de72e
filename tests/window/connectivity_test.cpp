// The platform's online check, in a network namespace of its own where the test decides which
// interfaces are up.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "window/connectivity_check.h"

namespace tdwl::testing {
namespace {

bool SetLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = short(request.ifr_flags | IFF_UP);
  done = done && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return done;
}

struct Answers {
  bool entered = false;
  bool down_loopback_counts = true, down_no_loopback = true;
  bool up_loopback_counts = false, up_no_loopback = true;
  bool raised = false;
};

TEST(SystemConnectivity, LoopbackCountsOnlyWhenAskedAndOnlyWhileUp) {
  Answers a;
  // unshare affects the calling thread alone; the rest of the test process keeps its network.
  std::thread([&a] {
    if (unshare(CLONE_NEWNET) != 0) return;
    a.entered = true;
    SystemConnectivity check;
    a.down_loopback_counts = check.Connected(true);
    a.down_no_loopback = check.Connected(false);
    a.raised = SetLoopbackUp();
    a.up_loopback_counts = check.Connected(true);
    a.up_no_loopback = check.Connected(false);
  }).join();
  if (!a.entered) GTEST_SKIP() << "no network namespace allowed here";
  ASSERT_TRUE(a.raised);
  EXPECT_FALSE(a.down_loopback_counts) << "a fresh namespace's loopback is down";
  EXPECT_FALSE(a.down_no_loopback);
  EXPECT_TRUE(a.up_loopback_counts);
  EXPECT_FALSE(a.up_no_loopback) << "the loopback interface alone is no network";
}

}  // namespace
}  // namespace tdwl::testing
