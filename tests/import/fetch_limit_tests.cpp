// The reply limit at its edge, in each way a body's end can be told, and the body's blocks.
#include <gtest/gtest.h>

#include "import/curl_fetcher.h"
#include "import/reply_body.h"
#include "sample_portal.h"

namespace tdwl {
namespace {

using portal::Fault;

constexpr std::size_t kLimit = 64 * 1024;

struct LimitCase {
  const char* name;
  std::size_t bytes;
  Fault::Framing framing;
  const char* refusal;  // nullptr: the body is taken whole
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ReplyLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReplyLimit, TakesUpToTheLimitAndRefusesOneByteMore) {
  const LimitCase c = GetParam();
  portal::SamplePortal server;
  server.SetFault("/page", Fault::HugeBody(c.bytes, c.framing));
  std::string log;
  auto fetcher = MakeCurlFetcher(std::make_shared<StopFlag>(),
                                 {false, [&](std::string_view l) { log += l; }, kLimit});
  const std::string url = server.url() + "/page";
  if (!c.refusal) {
    EXPECT_EQ(fetcher->FetchPage(url).size(), c.bytes);
    return;
  }
  try {
    fetcher->FetchPage(url);
    ADD_FAILURE() << "taken";
  } catch (const FetchError& error) {
    EXPECT_EQ(std::string(error.what()), "GET " + url + ": " + c.refusal);
  }
  // The same client goes on working after a refusal.
  server.ClearFaults();
  server.SetPage("/page", "fine");
  EXPECT_EQ(fetcher->FetchPage(url), "fine");
}

constexpr const char* kDeclaredTooLarge =
    "the reply declares a body larger than the limit of 65536 bytes; refused";
constexpr const char* kTooLarge = "the reply is larger than the limit of 65536 bytes; refused";

INSTANTIATE_TEST_SUITE_P(
    Framings, ReplyLimit,
    ::testing::Values(
        LimitCase{"DeclaredAtTheLimit", kLimit, Fault::Framing::ContentLength, nullptr},
        LimitCase{"DeclaredOneMore", kLimit + 1, Fault::Framing::ContentLength, kDeclaredTooLarge},
        LimitCase{"DeclaredFarBeyond", std::size_t(1) << 40, Fault::Framing::ContentLength,
                  kDeclaredTooLarge},
        LimitCase{"ChunkedAtTheLimit", kLimit, Fault::Framing::Chunked, nullptr},
        LimitCase{"ChunkedOneMore", kLimit + 1, Fault::Framing::Chunked, kTooLarge},
        LimitCase{"UntilCloseAtTheLimit", kLimit, Fault::Framing::UntilClose, nullptr},
        LimitCase{"UntilCloseOneMore", kLimit + 1, Fault::Framing::UntilClose, kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// Pieces as a socket hands them out, odd sizes across many blocks, with and without a declared
// length: the body comes back byte for byte.
TEST(ReplyBody, TakesTheBytesInTheirOrder) {
  for (const std::size_t declared : {std::size_t(0), std::size_t(3'500'000)}) {
    ReplyBody body;
    if (declared) body.Reserve(declared);
    std::string expected;
    for (std::size_t i = 0; expected.size() < 3'500'000; ++i) {
      const std::string piece(1 + (i * 7919) % 40000, char('a' + i % 26));
      body.Append(piece);
      expected += piece;
    }
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_TRUE(body.Take() == expected) << "declared " << declared;
    EXPECT_EQ(body.size(), 0u);
    EXPECT_EQ(body.Take(), "");
  }
}

}  // namespace
}  // namespace tdwl
