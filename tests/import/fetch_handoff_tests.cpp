// The body received on a thread of its own and handed to the reader in bounded buffers.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "import/chunk_queue.h"
#include "import/curl_fetcher.h"
#include "sample_portal.h"

namespace tdwl {
namespace {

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

class FetchHandOff : public ::testing::Test {
 protected:
  FetchHandOff() {
    server_.SetPage("/big", page_);
    server_.SetPage("/small", "small page");
  }
  std::string Url(const char* target) const { return server_.url() + target; }

  const std::string page_ = NumberedPage(kPageBytes);
  portal::SamplePortal server_;
  StopFlagPtr stop_ = std::make_shared<StopFlag>();
  std::unique_ptr<PageFetcher> fetcher_ = MakeCurlFetcher(stop_);
};

TEST_F(FetchHandOff, AReaderThatFallsBehindGetsEveryByteInOrder) {
  fetcher_->Begin(Url("/big"));
  std::string body;
  int reads = 0;
  while (fetcher_->ReadMore(body)) {
    // Now and then the reader pauses, so that the receiver fills the queue and waits for room.
    if (++reads % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(reads, 1);
  EXPECT_TRUE(body == page_) << "the body differs from the page (" << body.size() << " of "
                             << page_.size() << " bytes)";
}

TEST_F(FetchHandOff, AStopEndsTheTransferAtTheNextReadWithBytesWaiting) {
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

TEST_F(FetchHandOff, ANewFetchOrTheEndDropsATransferHeldBack) {
  fetcher_->Begin(Url("/big"));
  std::string body;
  ASSERT_TRUE(fetcher_->ReadMore(body));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fetcher_->FetchPage(Url("/small")), "small page");
  fetcher_->Begin(Url("/big"));
  ASSERT_TRUE(fetcher_->ReadMore(body));
  fetcher_.reset();  // returns although the receiver waits for room
}

}  // namespace
}  // namespace tdwl
