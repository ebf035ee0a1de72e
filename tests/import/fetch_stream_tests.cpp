// The body received on the reader's thread, and past its first MiB on a thread of its own that
// hands it to the reader in bounded buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "import/net/chunk_queue.h"
#include "import/net/curl_fetcher.h"
#include "import/net/curl_options.h"
#include "sample_portal.h"

namespace tdwl {
namespace {

using portal::Fault;

// Far more than the buffers the receiver may hold for a reader that does not read.
constexpr std::size_t kPageBytes = std::size_t(12) << 20;

// Bytes that differ from their neighbours over long stretches, so that a buffer lost, doubled
// or swapped shows.
std::string NumberedPage(std::size_t bytes) {
  std::string page;
  page.reserve(bytes + 16);
  for (std::size_t i = 0; page.size() < bytes; ++i) page += std::to_string(i) + ',';
  page.resize(bytes);
  return page;
}

TEST(ChunkQueue, HandsEveryBufferOnInOrderAndHoldsTheReceiverBack) {
  ChunkQueue queue(2);
  constexpr int kChunks = 2000;
  std::string expected;
  for (int i = 0; i < kChunks; ++i) expected += std::to_string(i) + ';';
  std::thread receiver([&] {
    for (int i = 0; i < kChunks; ++i) {
      std::string chunk = queue.TakeSpare();
      EXPECT_TRUE(chunk.empty());
      chunk += std::to_string(i) + ';';
      ASSERT_TRUE(queue.Push(std::move(chunk)));
    }
    queue.Close();
  });
  std::string read;
  while (queue.AppendNext(read)) {
  }
  receiver.join();
  EXPECT_EQ(read, expected);
  EXPECT_FALSE(queue.AppendNext(read));
}

TEST(ChunkQueue, CancelReleasesAReceiverWaitingForRoom) {
  ChunkQueue queue(1);
  ASSERT_TRUE(queue.Push("held"));
  bool pushed = true;
  std::thread receiver([&] { pushed = queue.Push("waits"); });
  queue.Cancel();
  receiver.join();
  EXPECT_FALSE(pushed);
  queue.Reset();
  EXPECT_TRUE(queue.Push("after the reset"));
  queue.Close();
  std::string read;
  EXPECT_TRUE(queue.AppendNext(read));
  EXPECT_EQ(read, "after the reset");
}

class FetchStream : public ::testing::Test {
 protected:
  FetchStream() {
    server_.SetPage("/big", page_);
    server_.SetPage("/small", "small page");
  }
  std::string Url(const char* target) const { return server_.url() + target; }

  const std::string page_ = NumberedPage(kPageBytes);
  portal::SamplePortal server_;
  StopFlagPtr stop_ = std::make_shared<StopFlag>();
  std::unique_ptr<PageFetcher> fetcher_ = MakeCurlFetcher(stop_);
};

TEST_F(FetchStream, AReaderThatFallsBehindGetsEveryByteInOrder) {
  fetcher_->Begin(Url("/big"));
  std::string body;
  int reads = 0;
  std::size_t most = 0;
  for (std::size_t had = 0; fetcher_->ReadMore(body); had = body.size()) {
    most = std::max(most, body.size() - had);
    // Now and then the reader pauses, so that the portal's bytes wait in the socket and the
    // receiver fills the queue and waits for room.
    if (++reads % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(reads, 1);
  // However much waits, one read hands on about a MiB at most: the reader's buffer stays small.
  EXPECT_LE(most, std::size_t(1) << 21);
  EXPECT_TRUE(body == page_) << "the body differs from the page (" << body.size() << " of "
                             << page_.size() << " bytes)";
}

TEST_F(FetchStream, AStopEndsTheTransferAtTheNextReadWithBytesWaiting) {
  fetcher_->Begin(Url("/big"));
  std::string body;
  ASSERT_TRUE(fetcher_->ReadMore(body));
  // The receiver goes on until its buffers are full, then waits for a reader that stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop_->RequestStop();
  try {
    fetcher_->ReadMore(body);
    ADD_FAILURE() << "read on after the stop";
  } catch (const FetchError& error) {
    EXPECT_EQ(std::string(error.what()), "GET " + Url("/big") + ": cut short by the stop request");
  }
  EXPECT_FALSE(fetcher_->ReadMore(body));
}

// A read that waits for the portal, before any byte of the body or once its first MiB is in (the
// part received on the reader's thread, and the rest on the receiving thread), is woken by a stop
// from another thread and by the deadline, well within a second.
struct WaitCase {
  const char* name;
  Fault fault;
  std::size_t sent_before_the_wait;
  bool by_deadline;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitingForThePortal : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitingForThePortal, EndsPromptlyOnAStopOrTheDeadline) {
  const WaitCase& c = GetParam();
  using namespace std::chrono_literals;
  portal::SamplePortal server;
  const std::string page = NumberedPage(3 * c.sent_before_the_wait + 1000);
  server.SetPage("/page", page);
  server.SetFault("/page", c.fault);
  auto stop = std::make_shared<StopFlag>();
  const auto began = std::chrono::steady_clock::now();
  std::optional<RunDeadline> deadline;
  if (c.by_deadline) deadline = RunDeadline::StartingNow(300ms);
  auto fetcher = MakeCurlFetcher(stop, {}, deadline);
  std::thread stopper;
  if (!c.by_deadline) {
    stopper = std::thread([&] {
      std::this_thread::sleep_for(300ms);
      stop->RequestStop();
    });
  }
  fetcher->Begin(server.url() + "/page");
  std::string body;
  try {
    while (fetcher->ReadMore(body)) {
    }
    ADD_FAILURE() << "the whole page came";
  } catch (const FetchError& error) {
    EXPECT_EQ(error.Kind() == FailureKind::TimeLimit, c.by_deadline) << error.what();
    if (!c.by_deadline) {
      EXPECT_NE(std::string(error.what()).find("cut short by the stop request"), std::string::npos)
          << error.what();
    }
  }
  const auto took = std::chrono::steady_clock::now() - began;
  if (stopper.joinable()) stopper.join();
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 800ms);
  // What came before the wait (the reply's head, under 1 KiB, was part of it), every byte in
  // order.
  EXPECT_LE(body.size(), c.sent_before_the_wait);
  EXPECT_GE(body.size() + 1024, c.sent_before_the_wait);
  EXPECT_TRUE(page.starts_with(body));
}

// 1.5 MiB of the reply at once, the next piece after ten seconds.
constexpr std::size_t kPastTheFirstMiB = std::size_t(3) << 19;

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitingForThePortal,
    ::testing::Values(WaitCase{"StopBeforeTheBody", Fault::NeverReply(), 0, false},
                      WaitCase{"DeadlineBeforeTheBody", Fault::NeverReply(), 0, true},
                      WaitCase{"StopPastTheFirstMiB",
                               Fault::Trickle(kPastTheFirstMiB, std::chrono::seconds(10)),
                               kPastTheFirstMiB, false},
                      WaitCase{"DeadlinePastTheFirstMiB",
                               Fault::Trickle(kPastTheFirstMiB, std::chrono::seconds(10)),
                               kPastTheFirstMiB, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchStream, ANewFetchOrTheEndDropsATransferHeldBack) {
  fetcher_->Begin(Url("/big"));
  std::string body;
  ASSERT_TRUE(fetcher_->ReadMore(body));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fetcher_->FetchPage(Url("/small")), "small page");
  fetcher_->Begin(Url("/big"));
  ASSERT_TRUE(fetcher_->ReadMore(body));
  fetcher_.reset();  // returns although the receiver waits for room
}

struct RefusedCase {
  const char* name;
  Fault fault;
  const char* cause;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedReply : public ::testing::TestWithParam<RefusedCase> {};

// The reply is judged by its status and headers before a byte of its body reaches the reader.
TEST_P(RefusedReply, HandsOnNoByteOfIt) {
  portal::SamplePortal server;
  server.SetPage("/page", "a body that must not be handed on");
  server.SetFault("/page", GetParam().fault);
  auto fetcher = MakeCurlFetcher(std::make_shared<StopFlag>());
  fetcher->Begin(server.url() + "/page");
  std::string body;
  try {
    while (fetcher->ReadMore(body)) {
    }
    ADD_FAILURE() << "taken";
  } catch (const FetchError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().cause), std::string::npos) << error.what();
    EXPECT_EQ(error.Kind(), FailureKind::PortalStatus);
  }
  EXPECT_EQ(body, "");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedReply,
    ::testing::Values(RefusedCase{"Status500", Fault::Status(500), "status 500"},
                      RefusedCase{"Redirect302", Fault::Redirect(302, "/elsewhere"),
                                  "redirected (status 302)"},
                      RefusedCase{"LocationOn200", Fault::LocationOn200(), "Location header"}),
    [](const auto& info) { return std::string(info.param.name); });

// An option refused by libcurl fails the set-up with the reason; one this libcurl does not know
// names the library. Asked of the real libcurl, with an option number no libcurl has.
TEST(CurlOptions, AnOptionTheLibraryLacksFailsSayingSo) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const auto unknown = CURLoption(CURLOPTTYPE_STRINGPOINT + 9999);
  try {
    SetOption(easy, unknown, "CURLOPT_FROM_THE_FUTURE", "x");
    ADD_FAILURE() << "set";
  } catch (const FetchError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("lacks the option CURLOPT_FROM_THE_FUTURE"), std::string::npos) << what;
    EXPECT_NE(what.find(curl_version_info(CURLVERSION_NOW)->version), std::string::npos) << what;
  }
  EXPECT_NO_THROW(SetOption(easy, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "http"));
  EXPECT_NE(OptionFault(CURLE_BAD_FUNCTION_ARGUMENT, "CURLOPT_X").find("cannot set the option"),
            std::string::npos);
  curl_easy_cleanup(easy);
}

}  // namespace
}  // namespace tdwl
