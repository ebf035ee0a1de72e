// The trickling reply: whole but slow, and cut off by Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "sample_portal.h"
#include "support/http_probe.h"

namespace tdwl::portal {
namespace {

using namespace std::chrono_literals;

TEST(TrickleFault, DeliversTheWholePageInTimedSteps) {
  SamplePortal portal;
  const std::string target = IndexPageTarget("TBSI");
  const std::string page = *SamplePage(portal.data(), target);
  const std::size_t step = page.size() / 4 + 1;  // four steps
  portal.SetFault(target, Fault::Trickle(40ms, step));
  EXPECT_EQ(Fault::Trickle(40ms, step).Name(), "Trickle" + std::to_string(step) + "Every40ms");

  const probe::CurlReply reply = probe::CurlGet(portal.url() + target);
  EXPECT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, page);
  EXPECT_GE(reply.elapsed, 160ms);
  EXPECT_LT(reply.elapsed, 2s);
}

TEST(TrickleFault, StopCutsItOffWithAPartialBody) {
  SamplePortal portal;
  const std::string target = IndexPageTarget("");
  portal.SetFault(target, Fault::Trickle(20ms));
  auto reply =
      std::async(std::launch::async, [&] { return probe::CurlGet(portal.url() + target); });
  ASSERT_TRUE(portal.WaitForRequests(1, 5s));
  std::this_thread::sleep_for(100ms);  // a few bytes have gone out
  portal.Stop();
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  const probe::CurlReply cut = reply.get();
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.status, 200);
  EXPECT_FALSE(cut.body.empty());
  EXPECT_LT(cut.body.size(), SamplePage(portal.data(), target)->size());
}

}  // namespace
}  // namespace tdwl::portal
