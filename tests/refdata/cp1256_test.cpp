#include "refdata/cp1256.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <ostream>
#include <random>
#include <string>

namespace tdwl::refdata {
namespace {
using namespace std::string_literals;

// glibc's own CP1256 table, as the independent reference.
std::string IconvCp1256ToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP1256");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv_open failed";
  std::string input = in;
  std::string out(16, '\0');
  char* src = input.data();
  size_t src_left = input.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "unmapped";
  out.resize(out.size() - dst_left);
  return out;
}

TEST(Cp1256Test, EveryHighByteRoundTripsAgainstIconv) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string single(1, static_cast<char>(byte));
    const std::string utf8 = IconvCp1256ToUtf8(single);
    ASSERT_NE(utf8, "unmapped") << byte;
    EXPECT_EQ(Utf8ToCp1256(utf8), single) << std::hex << byte;
  }
}

TEST(Cp1256Test, AsciiPassesUnchanged) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp1256(ascii), ascii);
}

struct Case {
  const char* label;
  std::string utf8;
  std::string cp1256;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class Cp1256CaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(Cp1256CaseTest, Converts) { EXPECT_EQ(Utf8ToCp1256(GetParam().utf8), GetParam().cp1256); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1256CaseTest,
    ::testing::Values(Case{"ArabicAndEnDash", "Jarir Marketing Co. \u2013 \u062C\u0631\u064A\u0631",
                           "Jarir Marketing Co. \x96 \xcc\xd1\xed\xd1"},
                      Case{"AccentedLatinInTheCodePage", "Caf\u00E9 \u00E0 la cr\u00E8me",
                           "Caf\xe9 \xe0 la cr\xe8me"},
                      Case{"LatinNotInTheCodePage", "\u00C9cole", "?cole"},
                      Case{"CjkAndEmoji", "a\u65E5\u672C\U0001F600b", "a???b"},
                      Case{"StrayContinuation",
                           "a\x80"
                           "b",
                           "a?b"},
                      Case{"CutSequenceAtEnd", "ab\xD8", "ab?"},
                      Case{"CutSequenceBeforeAscii",
                           "\xE2\x80"
                           "A",
                           "?A"},
                      Case{"OverlongSlash", "\xC0\xAF", "??"},
                      Case{"OverlongThreeBytes", "\xE0\x80\xAF", "?"},
                      Case{"Surrogate", "\xED\xA0\x80", "?"},
                      Case{"BeyondUnicode", "\xF4\x90\x80\x80", "?"}, Case{"ByteFF", "\xFF", "?"},
                      Case{"NulKept", "a\0b"s, "a\0b"s}),
    [](const auto& info) { return std::string(info.param.label); });

// Text is taken over eight ASCII bytes at a time: a letter beyond ASCII is converted wherever it
// stands, and the text is appended after what `out` holds.
TEST(Cp1256Test, ALetterBeyondAsciiAnywhereInALongName) {
  for (std::size_t at = 0; at <= 20; ++at) {
    const std::string utf8 = std::string(at, 'a') + "\u00E9" + std::string(20 - at, 'b');
    const std::string cp1256 = std::string(at, 'a') + "\xe9" + std::string(20 - at, 'b');
    EXPECT_EQ(Utf8ToCp1256(utf8), cp1256) << at;
    std::string out = "1120,";
    AppendCp1256(out, utf8);
    EXPECT_EQ(out, "1120," + cp1256) << at;
  }
}

// Any byte string converts without reading past its end and never grows.
TEST(Cp1256Test, RandomBytesNeverGrow) {
  std::mt19937 random(1256);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string in(static_cast<size_t>(round % 17), '\0');
    for (char& c : in) c = static_cast<char>(byte(random));
    EXPECT_LE(Utf8ToCp1256(in).size(), in.size());
  }
}

}  // namespace
}  // namespace tdwl::refdata
