#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/piece_source.h"
#include "import/page/cell_value.h"
#include "import/page/char_filter.h"
#include "import/page/marker_pass.h"
#include "import/page/markers.h"
#include "import/page/page_scanner.h"

namespace tdwl {
namespace {

TEST(StripNonNumeric, KeepsDigitsAndDotsInOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" >1,234.50", "1234.50"},
      {"-0.75", "0.75"},
      {"12%", "12"},
      {"1.2.3", "1.2.3"},
      {"abc +-,", ""},
      {"\xd9\xa1\xd9\xa2"
       "7",
       "7"},  // Arabic digits go
      {std::string(40, '7') + ",x," + std::string(40, '3'),
       std::string(40, '7') + std::string(40, '3')},  // longer than a cell's value
  };
  // Into a string that held a longer value before, as a company's fields are refilled.
  std::string kept = "9876543210.123456789";
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(StripNonNumeric(text), expected) << text;
    AssignNumeric(kept, text);
    EXPECT_EQ(kept, expected) << text;
  }
}

// The one-pass reading of a kept cell against its two steps: the filter, then the reading of the
// filtered value. Short and long values (past the stack buffer), the row's end right after the
// value or further on, cells with no terminator.
TEST(CellValue, ReadsWhatTheFilterAndTheDecimalReadingRead) {
  std::minstd_rand random(20270101);
  constexpr std::string_view kBytes = "0000123456789...,, x-";
  for (int round = 0; round < 20000; ++round) {
    // Mostly values of a cell's usual size; some longer.
    std::string raw(random() % 4 == 0 ? random() % 90 : random() % 17, ' ');
    for (char& c : raw) c = kBytes[random() % kBytes.size()];
    const bool ended = random() % 8 != 0;
    const std::string rest = random() % 2 == 0 ? "" : "0123456789.,td>0123456789";
    const std::string text = "ab" + raw + (ended ? "<" : "") + rest;
    std::string kept = "earlier";
    Decimal value = ReadDecimal("1.5");
    const std::size_t stop = ReadCellValue(text, 2, '<', kept, value);
    if (!ended) {
      EXPECT_EQ(stop, std::string::npos) << raw;
      EXPECT_EQ(kept, "earlier");
      continue;
    }
    ASSERT_EQ(stop, 2 + raw.size()) << raw;
    EXPECT_EQ(kept, StripNonNumeric(raw)) << raw;
    EXPECT_EQ(value, ReadDecimal(kept)) << raw;
  }
}

TEST(StripNonConforming, EmptySetKeepsNothingFullSetKeepsAll) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(char(b));
  EXPECT_EQ(StripNonConforming(every_byte, CharSet{}), "");
  EXPECT_EQ(StripNonConforming(every_byte, CharSet{}.set()), every_byte);
}

// One read of each kind on a page, then what remains.
struct ReadCase {
  const char* name;
  std::string page;
  ValueMarker marker;
  std::string value;
  std::string remaining;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadNumericFieldTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumericFieldTest, ReadsAndCutsThroughTheTerminator) {
  const ReadCase& c = GetParam();
  PageScanner scanner;
  scanner.SetPage(c.page);
  EXPECT_EQ(scanner.ReadNumericField(c.marker.text, c.marker.step, c.marker.terminator), c.value);
  EXPECT_EQ(scanner.Remaining(), c.remaining);
}

TEST_P(ReadNumericFieldTest, GivesTheSameInPiecesOfEverySize) {
  const ReadCase& c = GetParam();
  for (std::size_t piece = 1; piece <= c.page.size(); ++piece) {
    testing::PieceSource source(c.page, {piece});
    PageScanner scanner;
    scanner.SetPage(source);
    EXPECT_EQ(scanner.ReadNumericField(c.marker.text, c.marker.step, c.marker.terminator), c.value)
        << piece;
    // What remains: the part held, then what has not come yet.
    EXPECT_EQ(std::string(scanner.Remaining()) + std::string(source.Unread()), c.remaining)
        << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumericFieldTest,
    ::testing::Values(
        // Step 12 of the 14-byte marker: " >" is captured and filtered away.
        ReadCase{"IndexValue", "x<td height=\"18\" >-7,012.40</td>", kIndexValueMarker, "7012.40",
                 "/td>"},
        ReadCase{"EmptyValue", "<td height=\"18\" ><b>9</b>", kIndexValueMarker, "", "b>9</b>"},
        ReadCase{"Comment", "a<!-- 10,311.5 --><x>", kCommentValueMarker, "10311.5", "x>"},
        ReadCase{"Symbol", "href=\"q?symbol=1120\" id=\"7\">Bank<", kSymbolMarker, "11207",
                 "Bank<"},
        // A missing marker reads from position `step` of the remaining text.
        ReadCase{"MissingMarker", "0123456789AB5.5<rest", kIndexValueMarker, "5.5", "rest"},
        ReadCase{"TerminatorAtStart", "height=\"18\"><td>", kCellMarker, "", "td>"},
        // The end of the text ends a capture that meets no terminator.
        ReadCase{"NoTerminator", "height=\"18\">12.5", kCellMarker, "12.5", ""},
        ReadCase{"StartBeyondEnd", "short", kCellMarker, "", ""}),
    [](const auto& info) { return info.param.name; });

std::string ReadError(PageScanner& scanner, const ValueMarker& marker) {
  try {
    scanner.ReadNumericField(marker.text, marker.step, marker.terminator);
  } catch (const ScanError& error) {
    return error.what();
  }
  return "no error";
}

TEST(PageScanner, CaptureOnEmptyTextFailsInPlainWordsSkipDoesNot) {
  PageScanner scanner;
  scanner.SetPage("");
  EXPECT_NO_THROW(scanner.SkipToMarker("table_back"));
  EXPECT_EQ(ReadError(scanner, kCommentValueMarker), "the page is empty: it holds no quote values");

  scanner.SetPage("height=\"18\">1<");
  EXPECT_EQ(scanner.ReadNumericField("height=\"18\">", 12, '<'), "1");
  EXPECT_EQ(scanner.Remaining(), "");
  EXPECT_EQ(ReadError(scanner, kCellMarker), "the page ends before all its quote values were read");
}

TEST(PageScanner, HoldsLooksAheadWithoutMovingAndLaterReadsAgree) {
  struct Case {
    std::string_view marker;
    ScanPosition from;
    bool held;
  };
  // After the skip "<!--" stands at positions 2 and 9 of the remaining text; "tab" was cut off.
  const Case cases[] = {
      {"<!--", 1, true},  {"<!--", 2, true},   {"<!--", 3, true},
      {"<!--", 9, true},  {"<!--", 10, false}, {"<!--", 99, false},
      {"<!--", -3, true}, {"tab", 1, false},   {"", 1, false},
  };
  PageScanner scanner;
  scanner.SetPage("table<!--1<x<!--2<");
  scanner.SkipToMarker("l");
  ASSERT_EQ(scanner.Remaining(), "e<!--1<x<!--2<");
  for (const Case& c : cases) {
    EXPECT_EQ(scanner.Holds(c.marker, c.from), c.held) << c.marker << " from " << c.from;
    EXPECT_EQ(scanner.Remaining(), "e<!--1<x<!--2<");
    EXPECT_EQ(scanner.Position(), 4);
  }
  // What Holds remembered from a later position must not hide the earlier occurrence.
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "1");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "2");
}

TEST(PageScanner, SkipLeavesTheMarkerTailAndMissingSkipChangesNothing) {
  PageScanner scanner;
  scanner.SetPage("head table_back tail");
  scanner.SkipToMarker("tasiChangePer");
  EXPECT_EQ(scanner.Remaining(), "head table_back tail");
  scanner.SkipToMarker("table_back");
  EXPECT_EQ(scanner.Remaining(), "able_back tail");
}

TEST(PageScanner, RepeatedReadsTakeSuccessiveOccurrences) {
  PageScanner scanner;
  scanner.SetPage("<!--1<<!--22<x<!--333<");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "1");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "22");
  // A search for another marker in between must not disturb the remembered one.
  EXPECT_EQ(scanner.FindMarker("x"), 1);
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "333");
  EXPECT_EQ(scanner.FindMarker("<!--"), 0);
}

TEST(PageScanner, MarkerFoundBeforeTheCutIsSearchedAgain) {
  // "ab" lies ahead when first asked, then a capture consumes past it.
  PageScanner scanner;
  scanner.SetPage("..ab..<..ab9<");
  EXPECT_EQ(scanner.FindMarker("ab"), 3);
  scanner.FindMarker(".");
  scanner.CaptureUntil(0, '<');
  scanner.ConsumeScanned();
  EXPECT_EQ(scanner.Remaining(), "..ab9<");
  EXPECT_EQ(scanner.ReadNumericField("ab", 2, '<'), "9");
}

TEST(PageScanner, ArrivingPageIsDecidedOnlyAtItsEnd) {
  // One byte at a time: a marker not seen yet is waited for, not missing; the end of the text
  // ends a capture only once the page has ended.
  const std::string page = "<!--1<" + std::string(100000, '.') + "tasi<!--22";
  testing::PieceSource source(page, {1});
  PageScanner scanner;
  scanner.SetPage(source);
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "1");
  EXPECT_TRUE(scanner.Holds("tasi"));
  EXPECT_FALSE(scanner.Holds("nowhere"));
  EXPECT_TRUE(source.Unread().empty());
  scanner.SkipToMarker("tasi");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "22");
  EXPECT_TRUE(scanner.AtEnd());
  EXPECT_EQ(ReadError(scanner, kCommentValueMarker),
            "the page ends before all its quote values were read");
}

// Markers of every length from 1 to 20 over a text of two letters, where candidates overlap and
// stand at every offset from the text's start and end: each search must find what std::string's
// find finds, whole or in pieces.
TEST(PageScanner, FindsEveryOccurrenceOfMarkersOfEveryLength) {
  std::string page;
  for (unsigned x = 12345; page.size() < 300; x = x * 1103515245 + 12345) {
    page += (x >> 16) % 3 == 0 ? 'b' : 'a';
  }
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at : {std::size_t(0), std::size_t(37), page.size() - length}) {
      const std::string marker = page.substr(at, length);
      for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(17)}) {
        testing::PiecedPage pieced(page, piece);
        PageScanner& scanner = pieced.scanner();
        for (std::size_t start = 0;;) {
          const std::size_t expected = page.find(marker, start);
          const ScanPosition found = scanner.FindMarker(marker);
          if (expected == std::string::npos) {
            EXPECT_EQ(found, 0) << marker << " after " << start;
            break;
          }
          ASSERT_EQ(std::size_t(found), expected - start + 1) << marker << " after " << start;
          scanner.ConsumeScanned();  // through the marker's first byte
          start = expected + 1;
        }
      }
    }
  }
}

// A page of two letters, about one 'b' to two 'a's: markers cut from it overlap one another and
// start at every offset. Each test picks its own text by the number it passes.
std::string TwoLetterPage(std::size_t length, unsigned pick) {
  std::mt19937 engine(pick);
  std::string page;
  page.reserve(length);
  while (page.size() < length) page.push_back(engine() % 3 == 0 ? 'b' : 'a');
  return page;
}

// Every kernel this machine has finds, for one to six markers at once (each count has steps of
// its own), what std::string's find finds one marker at a time, over every start and end of the
// range near the vectors' widths.
TEST(MarkerPass, EveryKernelFindsWhatFindFinds) {
  const std::string text = TwoLetterPage(300, 777);
  const std::vector<std::string> all_markers = {text.substr(60, 5),
                                                "ab",
                                                "a",
                                                text.substr(3, 9),
                                                text.substr(180, 20),
                                                "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
  for (std::size_t count : {1, 2, 3, 4, 6}) {
    const std::vector<std::string> markers(all_markers.begin(),
                                           all_markers.begin() + std::ptrdiff_t(count));
    for (const PassKernel kernel : AvailablePassKernels()) {
      for (std::size_t from : {0, 1, 15, 31, 33, 70}) {
        for (std::size_t to : {0, 16, 47, 64, 150, 181, 199, 200, 257, 300, 500}) {
          std::vector<std::vector<std::uint32_t>> hits(markers.size());
          std::vector<PassTarget> targets;
          for (std::size_t k = 0; k < markers.size(); ++k) {
            targets.push_back({markers[k], &hits[k]});
          }
          FindInOnePass(kernel, text, from, to, targets, 1000);
          for (std::size_t k = 0; k < markers.size(); ++k) {
            std::vector<std::uint32_t> expected;
            for (std::size_t at = text.find(markers[k], from); at < std::min(to, text.size());
                 at = text.find(markers[k], at + 1)) {
              expected.push_back(std::uint32_t(1000 + at));
            }
            EXPECT_EQ(hits[k], expected) << "kernel " << int(kernel) << ", " << markers[k] << " of "
                                         << count << " in [" << from << ", " << to << ")";
          }
        }
      }
    }
  }
}

// Several markers read in turn over a page of many blocks, more markers than are tracked at once,
// whole and in pieces: every search finds what find finds from the remaining text's start.
TEST(PageScanner, MarkersReadInTurnFindWhatFindFinds) {
  const std::string page = TwoLetterPage(100000, 4242);
  const std::string markers[] = {page.substr(5, 3),    page.substr(900, 7),    page.substr(77, 12),
                                 page.substr(4000, 2), page.substr(99990, 10), "bbbbbbbbb"};
  for (std::size_t piece :
       {std::size_t(0), std::size_t(7), std::size_t(1000), std::size_t(65537)}) {
    testing::PiecedPage pieced(page, piece);
    PageScanner& scanner = pieced.scanner();
    std::size_t start = 0;
    for (int turn = 0; turn < 3000; ++turn) {
      const std::string& marker = markers[std::size_t(turn * 7 + turn / 5) % std::size(markers)];
      const std::size_t expected = page.find(marker, start);
      const ScanPosition found = scanner.FindMarker(marker);
      if (expected == std::string::npos) {
        ASSERT_EQ(found, 0) << marker << " after " << start << ", piece " << piece;
        continue;
      }
      ASSERT_EQ(std::size_t(found), expected - start + 1)
          << marker << " after " << start << ", piece " << piece;
      scanner.ConsumeScanned();
      start = expected + 1;
    }
    EXPECT_GT(start, page.size() / 2) << "the turns should walk through most of the page";
  }
}

// The stretch up to a marker found (or to the page's end) and the places of another marker in it,
// whole and in pieces, with the other marker asked for before and for the first time: the text
// and every place are what find finds, and the scanner reads on as before.
TEST(PageScanner, StretchHoldsTheTextUpToTheEndAndEveryPlaceInIt) {
  const std::string page = TwoLetterPage(30000, 99);
  const std::string end_marker = page.substr(500, 9);
  const std::string inner_marker = page.substr(20, 3);
  for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(777)}) {
    for (bool asked_before : {false, true}) {
      testing::PiecedPage pieced(page, piece);
      PageScanner& scanner = pieced.scanner();
      std::size_t start = 0;
      for (int stretches = 0;; ++stretches) {
        if (asked_before) (void)scanner.Holds(inner_marker);
        const ScanPosition end = scanner.FindMarker(end_marker);
        const std::size_t to = end == 0 ? page.size() : start + std::size_t(end) - 1;
        const PageScanner::Stretch stretch = scanner.StretchTo(inner_marker, end);
        ASSERT_EQ(stretch.first, start);
        ASSERT_EQ(stretch.text, std::string_view(page).substr(start, to - start));
        std::vector<std::uint32_t> expected;
        for (std::size_t at = page.find(inner_marker, start); at < to;
             at = page.find(inner_marker, at + 1)) {
          expected.push_back(std::uint32_t(at));
        }
        ASSERT_EQ(std::vector<std::uint32_t>(stretch.hits.begin(), stretch.hits.end()), expected)
            << "stretch " << stretches << ", piece " << piece;
        if (end == 0) {
          EXPECT_GT(stretches, 2);
          break;
        }
        ASSERT_EQ(scanner.FindMarker(end_marker), end);
        scanner.ConsumeScanned();
        start = to + 1;
      }
    }
  }
}

TEST(PageScanner, NewPageStartsAtItsBeginning) {
  PageScanner scanner;
  scanner.SetPage("<!--5<<!--6<");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "5");
  scanner.SetPage("<!--7<");
  EXPECT_EQ(scanner.ReadNumericField("<!--", 4, '<'), "7");
}

}  // namespace
}  // namespace tdwl
