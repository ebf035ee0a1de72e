// A run's time limit against a portal that hangs, trickles, or is merely slow on every page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "import/run_fixture.h"

namespace tdwl {
namespace {

using namespace tdwl::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = 1000ms;
// "Within a fraction of a second": what the run may take past its limit.
constexpr auto kLateness = 300ms;
// How long a test waits for a run that ignores its limit.
constexpr auto kWatchdog = 10s;

class DeadlineRunTest : public ImportRunTest {
 protected:
  // One AmiBroker run with the limit; how long it took.
  Clock::duration RunWithLimit(std::chrono::milliseconds limit) {
    ScriptedClock clock(kDay);
    auto stop = std::make_shared<StopFlag>();
    RunParts parts;
    parts.host = &host_;
    parts.stop = stop;
    parts.clock = &clock;
    parts.log = [this](std::string_view line) { log_ += std::string(line) + "\n"; };
    const auto started = Clock::now();
    parts.fetcher = MakeCurlFetcher(stop, {}, RunDeadline::StartingNow(limit));
    RunSettings settings{ColumnOrder::AmiBroker, address_, DateFormats{"dd/MM/yyyy", "HH:mm:ss"},
                         dir_};
    ImportRun run(std::move(settings), std::move(parts));
    auto done = std::async(std::launch::async, [&] { run.Execute(); });
    if (done.wait_for(limit + kWatchdog) != std::future_status::ready) {
      ADD_FAILURE() << "the run outlived its limit by " << kWatchdog.count() << " s";
      server_.Stop();  // ends every hanging reply, and so the run
    }
    done.get();
    return Clock::now() - started;
  }

  void PutEarlierFile() { WriteFile(dir_ / "Am21122024.txt", "earlier run\r\n"); }
  void ExpectEarlierFileAlone() {
    EXPECT_EQ(Files(), std::vector<std::string>{"Am21122024.txt"});
    EXPECT_EQ(Read("Am21122024.txt"), "earlier run\r\n");
  }
};

struct HangCase {
  const char* name;
  Fault fault;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class HangingPortal : public DeadlineRunTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HangingPortal, FailsTheRunWithinAFractionOfASecondOfTheLimit) {
  PutEarlierFile();
  // Long enough that a trickle of it outlasts the limit by seconds.
  server_.SetPage(PageOf(SourceId::Banks), SectorPage(1) + "<!--" + std::string(2000, '.') + "-->");
  server_.SetFault(PageOf(SourceId::Banks), GetParam().fault);
  const auto took = RunWithLimit(kLimit);

  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + kLateness)
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ASSERT_EQ(host_.failed.size(), 1u);
  EXPECT_TRUE(host_.completed.empty());
  EXPECT_EQ(host_.sounds, std::vector<std::string>{"Error"});
  // Source, address and the limit, in the cause that the log gets.
  const std::string& cause = host_.failed[0].cause;
  const std::string url = server_.url() + PageOf(SourceId::Banks);
  EXPECT_TRUE(cause.starts_with("banks (" + url + "): GET " + url + ": timed out after 1."))
      << cause;
  EXPECT_TRUE(cause.ends_with(" s (time limit 1 s)")) << cause;
  ExpectEarlierFileAlone();
  // No source after the one that timed out was asked for.
  EXPECT_EQ(server_.requests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Faults, HangingPortal,
                         ::testing::Values(HangCase{"NeverReply", Fault::NeverReply()},
                                           // 20 bytes every 50 ms, the head included: the head is
                                           // in after 0.4 s, the whole reply would take 6 s.
                                           HangCase{"Trickle", Fault::Trickle(20, 50ms)}),
                         [](const ::testing::TestParamInfo<HangCase>& info) {
                           return info.param.name;
                         });

TEST_F(DeadlineRunTest, CoversTheWholeRunNotEachPage) {
  // Every page alone is well within the limit; together they are not.
  for (const IndexSource& source : kIndexSources) {
    server_.SetFault(PageOf(source.id), Fault::Slow(350ms));
  }
  PutEarlierFile();
  const auto took = RunWithLimit(kLimit);
  EXPECT_LT(took, kLimit + kLateness);
  ASSERT_EQ(host_.failed.size(), 1u);
  // 0.35 s and 0.7 s: two pages in; the third runs out of time.
  EXPECT_EQ(host_.failed[0].cause.rfind("industry (", 0), 0u) << host_.failed[0].cause;
  EXPECT_EQ(server_.requests().size(), 3u);
  ExpectEarlierFileAlone();
}

TEST_F(DeadlineRunTest, ARunWithinItsLimitCompletes) {
  const auto took = RunWithLimit(30s);
  EXPECT_LT(took, 30s);
  ASSERT_TRUE(host_.failed.empty()) << host_.failed[0].cause;
  ASSERT_EQ(host_.completed.size(), 1u);
  EXPECT_EQ(Files(), std::vector<std::string>{"Am21122024.txt"});
}

TEST(RunDeadlineText, SaysAfterHowLongAndTheLimit) {
  const RunDeadline deadline{Clock::time_point{}, 1500ms};
  EXPECT_EQ(deadline.TimedOutText(Clock::time_point{} + 1520ms),
            "timed out after 1.5 s (time limit 1.5 s)");
  EXPECT_EQ((RunDeadline{Clock::time_point{}, 30000ms}.TimedOutText(Clock::time_point{} + 30s)),
            "timed out after 30.0 s (time limit 30 s)");
  EXPECT_EQ((RunDeadline{Clock::time_point{}, 250ms}.TimedOutText(Clock::time_point{} + 260ms)),
            "timed out after 0.3 s (time limit 0.25 s)");
  EXPECT_EQ(deadline.Remaining(Clock::time_point{} + 1499ms), 1ms);
  EXPECT_LE(deadline.Remaining(Clock::time_point{} + 1500ms).count(), 0);
}

}  // namespace
}  // namespace tdwl
