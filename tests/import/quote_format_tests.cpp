#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/private_mount.h"
#include "common/test_files.h"
#include "import/net/portal_address.h"
#include "import/output/date_formats.h"
#include "import/output/quote_file.h"
#include "import/output/quote_line.h"
#include "import/output/quote_text.h"
#include "import/page/index_sources.h"
#include "import/page/price_fit.h"

namespace tdwl {
namespace {

namespace fs = std::filesystem;

TEST(QuoteLine, BothOrders) {
  const QuoteFields f{"1120", "Al Rajhi, Bank\r\n", "1", "2", "", "4", "5"};
  EXPECT_EQ(BuildQuoteLine(ColumnOrder::AmiBroker, f, "21/12/2024"), "1120,21/12/2024,1,2,,4,5");
  EXPECT_EQ(BuildQuoteLine(ColumnOrder::MetaStock, f, "21122024"),
            "1120,Al Rajhi  Bank  ,d,21122024,1,2,,4,5");
  EXPECT_EQ(HeaderLine(ColumnOrder::AmiBroker),
            "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>");
  EXPECT_EQ(HeaderLine(ColumnOrder::MetaStock),
            "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>");
}

TEST(QuoteLine, NamesCarryNoSeparatorsOrControlBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("Al\0Rajhi", 8), "Al Rajhi"},
      {"Sabic\x1a", "Sabic "},  // Ctrl-Z, the old end-of-file mark
      {"Tab\tEsc\x1b\x01\x1f\x7f", "Tab Esc    "},
      {"a,b\r\nc", "a b  c"},
      // Printable text and the code page's letters stay.
      {" ~\x20\x7e\x80\xc7\xff", " ~ ~\x80\xc7\xff"},
  };
  for (const auto& [name, written] : cases) {
    const QuoteFields f{"1120", name, "1", "2", "3", "4", "5"};
    EXPECT_EQ(BuildQuoteLine(ColumnOrder::MetaStock, f, "21122024"),
              "1120," + written + ",d,21122024,1,2,3,4,5")
        << name;
  }
}

// Every byte at every place of a name longer than a few words, blanked by itself: the name is
// checked eight bytes at a time and the rest one by one. The named line, whose name is written
// after the rest of the line was made, comes out the same.
TEST(QuoteLine, EachByteOfALongNameIsBlankedOrKeptWhereverItStands) {
  const std::string unnamed =
      BuildQuoteLine(ColumnOrder::MetaStock, {"1120", "", "1", "2", "3", "4", "5"}, "21122024");
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool blanked = c == ',' || byte < 0x20 || byte == 0x7f;
    for (std::size_t at = 0; at < 21; ++at) {
      std::string name(21, 'x');
      name[at] = c;
      std::string written = name;
      if (blanked) written[at] = ' ';
      const std::string line = "1120," + written + ",d,21122024,1,2,3,4,5";
      ASSERT_EQ(BuildQuoteLine(ColumnOrder::MetaStock, {"1120", name, "1", "2", "3", "4", "5"},
                               "21122024"),
                line)
          << byte << " at " << at;
      std::string named = "before";
      WriteNamedLine(named, unnamed, [&](std::string& out) { out += name; });
      ASSERT_EQ(named, "before" + line) << byte << " at " << at;
    }
  }
}

struct DateCase {
  const char* locale;
  LocalDateTime when;
  std::string short_date;
  std::string digits;
};

// Lines a page's end takes back go wherever they stand, also at the edges of the text's blocks;
// every other line stays byte for byte.
TEST(QuoteText, TakenBackLinesGoAndTheRestStays) {
  QuoteText text;
  std::vector<std::string> lines;
  for (int i = 0; i < 700; ++i) {
    lines.push_back(std::to_string(i) + "," + std::string(3000, char('a' + i % 26)));
    text.AddLine(lines.back());
  }
  ASSERT_GT(text.Blocks().size(), 1u) << "the case needs lines in more than one block";
  const std::size_t first_of_second = [&] {
    std::size_t count = 0;
    for (char c : text.Blocks()[0]) count += c == '\n';
    return count;
  }();
  // Offsets from line 10: the first line counted, the lines on either side of the block's edge,
  // and the last.
  const std::vector<std::size_t> offsets = {0, first_of_second - 11, first_of_second - 10, 689};
  text.RemoveLines(10, offsets);
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < 10 || std::find(offsets.begin(), offsets.end(), i - 10) == offsets.end()) {
      expected += lines[i] + "\r\n";
    }
  }
  std::string all;
  for (const std::string& block : text.Blocks()) all += block;
  EXPECT_TRUE(all == expected);
  EXPECT_EQ(text.LineCount(), lines.size() - offsets.size());
}

// Only a quote that traded is judged; its open and close must lie between its low and its high,
// compared as decimals of any length.
TEST(PriceFit, OpenAndCloseBetweenLowAndHigh) {
  struct Case {
    const char* open;
    const char* high;
    const char* low;
    const char* close;
    const char* vol;
    PriceFit fit;
  };
  const Case cases[] = {
      {"15.50", "15.71", "15.40", "15.66", "6626701", PriceFit::Fits},
      {"15.4", "15.71", "15.40", "15.710", "1", PriceFit::Fits},  // the edges count
      {"015.50", "15.71", "15.4", "15.5", "0.5", PriceFit::Fits},
      {"15.39", "15.71", "15.40", "15.66", "1", PriceFit::DoesNotFit},
      {"15.50", "15.71", "15.40", "15.72", "1", PriceFit::DoesNotFit},
      {"9.99", "10.01", "9.9", "10", "1", PriceFit::Fits},
      {"100", "99.999", "1", "50", "1", PriceFit::DoesNotFit},
      // The moved columns: high as open, low as high, the next row's name as the low.
      {"15.71", "15.50", "", "15.66", "6626701.26", PriceFit::NotTraded},
      {"103771000.25", "15.50", "15.71", "15.66", "6626701", PriceFit::DoesNotFit},
      {"15.50", "15.71", "15.40", "15.66", "0", PriceFit::NotTraded},
      {"15.50", "15.71", "15.40", "15.66", "0.00", PriceFit::NotTraded},
      {"15.50", "15.71", "15.40", "15.66", "", PriceFit::NotTraded},
      {"1.2.3", "15.71", "15.40", "15.66", "1", PriceFit::NotTraded},
      {".", "15.71", "15.40", "15.66", "1", PriceFit::NotTraded},
      // Past nine digits before or after the dot, digit by digit, alone or beside a short one.
      {"1234567890.5", "1234567890.75", "1234567890.25", "1234567890.5", "1", PriceFit::Fits},
      {"1234567890", "1234567891", "123456789", "999999999.99", "1", PriceFit::Fits},
      {"1.0000000003", "1.0000000002", "1", "1.0000000001", "1", PriceFit::DoesNotFit},
      {"1.0000000001", "1.0000000002", "1.0000000001", "1.0000000001", "1", PriceFit::Fits},
      {"2", "1.00000000001", "1", "1", "1", PriceFit::DoesNotFit},
      {"15.500000000000", "15.71", "15.40", "015.66000000000000", "1", PriceFit::Fits},
      {"15.39", "15.71", "15.40", "15.66", "0.0000000001", PriceFit::DoesNotFit},
      {"15.50", "15.71", "15.40", "15.66", "0000000000.0000000000", PriceFit::NotTraded},
  };
  for (const Case& c : cases) {
    const QuoteFields quote{"1010", "", c.open, c.high, c.low, c.close, c.vol};
    EXPECT_EQ(FitOf(quote), c.fit)
        << c.open << " " << c.high << " " << c.low << " " << c.close << " " << c.vol;
  }
}

TEST(DateFormats, LocalesGiveAsciiDigitsAndTheirSeparators) {
  const DateCase cases[] = {
      {"C", {2024, 12, 21, 9, 5, 7}, "21/12/2024", "21122024"},
      {"POSIX", {2024, 12, 21, 9, 5, 7}, "21/12/2024", "21122024"},
      {"de_DE", {2024, 12, 21, 9, 5, 7}, "21.12.24", "21.12.24"},  // dots stay in the digits
      {"en_US", {2025, 1, 5, 9, 5, 7}, "1/5/25", "1525"},          // no leading zeros
      {"ar_SA", {2024, 12, 21, 9, 5, 7}, "", ""},                  // checked below
  };
  for (const DateCase& c : cases) {
    const DateFormats formats = DateFormatsForLocale(c.locale);
    const std::string text = ShortDateText(formats, c.when);
    if (std::string(c.locale) == "ar_SA") {
      // Arabic-Indic digits and direction marks would leave a file name without digits.
      for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c.locale << ": " << text;
      EXPECT_NE(text.find("2024"), std::string::npos) << text;
      EXPECT_NE(DateDigits(formats, c.when).find("21"), std::string::npos);
      continue;
    }
    EXPECT_EQ(text, c.short_date) << c.locale;
    EXPECT_EQ(DateDigits(formats, c.when), c.digits) << c.locale;
  }
  EXPECT_EQ(LongTimeText(DateFormatsForLocale("C"), {2024, 12, 21, 9, 5, 7}), "09:05:07");
}

// The user's AM/PM symbols, not the C locale's "AM" and "PM", on the 12-hour clock.
TEST(DateFormats, LongTimeShowsTheUsersAmPmSymbols) {
  const struct {
    const char* pattern;
    int hour;
    const char* text;
  } cases[] = {
      {"h:mm:ss AP", 9, "9:05:07 \u0635"},
      {"h:mm:ss AP", 21, "9:05:07 \u0645"},
      {"AP hh:mm", 0, "\u0635 12:05"},
      {"h:mm 'at' A", 12, "12:05 at \u0645"},  // the quoted "a" is no field
      {"HH:mm:ss", 21, "21:05:07"},
  };
  for (const auto& c : cases) {
    const DateFormats formats{"dd/MM/yyyy", c.pattern, "\u0635", "\u0645"};
    EXPECT_EQ(LongTimeText(formats, {2024, 12, 21, c.hour, 5, 7}), c.text) << c.pattern;
  }
  const DateFormats latin{"dd/MM/yyyy", "hh:mm ap"};  // the default symbols, in the field's case
  EXPECT_EQ(LongTimeText(latin, {2024, 12, 21, 0, 5, 7}), "12:05 am");
  // Arabic regional settings name their own symbols; the digits stay ASCII.
  const DateFormats arabic = DateFormatsForLocale("ar_SA");
  EXPECT_EQ(arabic.pm_text, "\u0645");
  const std::string evening = LongTimeText(arabic, {2024, 12, 21, 21, 5, 7});
  EXPECT_NE(evening.find("9:05:07"), std::string::npos) << evening;
  EXPECT_NE(evening.find("\u0645"), std::string::npos) << evening;
}

TEST(DateFormats, ExplicitPatternWithDotSeparator) {
  const DateFormats formats{"d.M.yyyy", "H:mm:ss"};
  EXPECT_EQ(DateDigits(formats, {2025, 1, 5, 0, 0, 0}), "5.1.2025");
}

// The file's name gives the day and the month two digits each, in the short date's order and with
// its year, so that no two days share a name; the date digits themselves stay as the format has
// them.
TEST(DateFormats, FileNameDigitsHaveTwoDigitDayAndMonth) {
  struct Case {
    const char* pattern;
    LocalDateTime day;
    const char* file_digits;
    const char* digits;
  };
  const Case cases[] = {
      {"d/M/yyyy", {2027, 1, 11, 0, 0, 0}, "11012027", "1112027"},
      {"d/M/yyyy", {2027, 11, 1, 0, 0, 0}, "01112027", "1112027"},
      {"dd/MM/yyyy", {2024, 12, 21, 0, 0, 0}, "21122024", "21122024"},
      {"M/d/yy", {2025, 1, 5, 0, 0, 0}, "010525", "1525"},
      {"d.M.yyyy", {2025, 1, 5, 0, 0, 0}, "05.01.2025", "5.1.2025"},
      {"yyyy-M-d", {2025, 1, 5, 0, 0, 0}, "20250105", "202515"},
      // The day's name ("dddd") and quoted text are no day of the month.
      {"dddd d/M/yyyy", {2025, 1, 5, 0, 0, 0}, "05012025", "512025"},
      {"'d' d/M/yyyy", {2025, 1, 5, 0, 0, 0}, "05012025", "512025"},
  };
  for (const Case& c : cases) {
    const DateFormats formats{c.pattern, "HH:mm:ss"};
    EXPECT_EQ(FileNameDateDigits(formats, c.day), c.file_digits) << c.pattern;
    EXPECT_EQ(DateDigits(formats, c.day), c.digits) << c.pattern;
  }
}

class QuoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::FreshTestDirectory("tdwl-quote-file"); }
  void TearDown() override {
    testing::UnmountIfMounted(dir_);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& p) { return testing::ReadFile(p); }
  std::size_t EntryCount() const {
    return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(QuoteFileTest, EveryLineEndsWithCrLfAndTheOldFileIsReplaced) {
  WriteQuoteFile(dir_, "Am1.txt", {"old"});
  WriteQuoteFile(dir_, "Am1.txt", {"<h>", "a,b"});
  EXPECT_EQ(Read(dir_ / "Am1.txt"), "<h>\r\na,b\r\n");
  EXPECT_EQ(EntryCount(), 1u);  // no temporary file left
}

TEST_F(QuoteFileTest, ReadOnlyFileSystemKeepsTheEarlierFileAndLeavesNothing) {
  if (!testing::MountPrivateTmpfs(dir_, "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteQuoteFile(dir_, "Me1.txt", {"earlier"});
  ASSERT_TRUE(testing::RemountReadOnly(dir_));
  EXPECT_THROW(WriteQuoteFile(dir_, "Me1.txt", {"new"}), QuoteFileError);
  EXPECT_EQ(Read(dir_ / "Me1.txt"), "earlier\r\n");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(QuoteFileTest, FullFileSystemKeepsTheEarlierFileAndLeavesNothing) {
  if (!testing::MountPrivateTmpfs(dir_, "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteQuoteFile(dir_, "Am2.txt", {"earlier"});
  testing::FillFileSystem(dir_ / "filler");
  const std::vector<std::string> lines(20000, std::string(40, '7'));
  EXPECT_THROW(WriteQuoteFile(dir_, "Am2.txt", lines), QuoteFileError);
  EXPECT_EQ(Read(dir_ / "Am2.txt"), "earlier\r\n");
  EXPECT_EQ(EntryCount(), 2u);  // the file and the filler
}

TEST(PortalAddress, PagesAndOverrides) {
  const PortalAddress standard = DefaultPortal();
  EXPECT_EQ(IndexPageUrl(standard, ""), "http://tadawul.com.sa/wps/portal/!ut/p/_s.7_0_A/7_0_49S");
  EXPECT_EQ(IndexPageUrl(standard, FindIndexSource(SourceId::Banks)->sector_code),
            "http://tadawul.com.sa/wps/portal/!ut/p/_s.7_0_A/7_0_49S"
            "?cID=6_1_9E&nID=7_0_49I&x=1&chart_tasi_current_sector=TBSI");
  EXPECT_EQ(CompaniesPageUrl(standard),
            "http://www.tadawul.com.sa/wps/portal/!ut/p/.cmd/cs/.ce/7_0_A/.s/7_0_4AI/_s.7_0_A/"
            "7_0_4AI");
  const PortalAddress local = PortalFromUrl("http://127.0.0.1:8080/");
  EXPECT_EQ(CompaniesPageUrl(local),
            "http://127.0.0.1:8080/wps/portal/!ut/p/.cmd/cs/.ce/7_0_A/.s/7_0_4AI/_s.7_0_A/7_0_4AI");
  EXPECT_TRUE(IsLoopbackHost(local.host));
  EXPECT_TRUE(IsLoopbackHost(PortalFromUrl("http://[::1]:9").host));
  EXPECT_FALSE(IsLoopbackHost(PortalFromUrl("https://mirror.example:8443").host));
  // The scheme in any case; the origin carries it in lower case.
  EXPECT_EQ(PortalFromUrl("HTTP://127.0.0.1:8080").index_origin, "http://127.0.0.1:8080");
  EXPECT_EQ(PortalFromUrl("Https://Mirror.example/").companies_origin, "https://Mirror.example");
}

TEST(PortalAddress, MalformedAddressesSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "has no http:// or https:// scheme"},
      {"127.0.0.1:80", "has no http:// or https:// scheme"},
      {"ftp://x", "has no http:// or https:// scheme"},
      {"http://", "has no host"},
      {"http://:80", "has no host"},
      {"http://h:", "has an empty port"},
      {"http://h:0", "has a port out of range"},
      {"http://h:70000", "has a port out of range"},
      {"http://h:123456", "has a port out of range"},
      {"http://h:8a", "has a port that is not a number"},
      {"http://h/path", "has a path (\"/path\")"},
      {"http://127.0.0.1:8080/wps/portal/", "has a path (\"/wps/portal/\")"},
      {"http://127.0.0.1:80/wps?x=1", "has a path (\"/wps\")"},
      {"http://127.0.0.1:8080//", "ends in more than one slash"},
      {"http://127.0.0.1:8080?x=1", "has a query (\"?x=1\")"},
      {"http://127.0.0.1:8080/?x=1", "has a query (\"?x=1\")"},
      {"http://127.0.0.1:8080#top", "has a fragment (\"#top\")"},
      {"http://u@h", "has a user name"},
      {"http://h_1", "has a character that a host name cannot hold"},
      {"http://[::1", "has an unclosed '['"},
      {"http://[::1]x", "has text after the host"},
      {"http://[::g]", "has a malformed IPv6 address"},
  };
  for (const auto& [url, why] : cases) {
    try {
      PortalFromUrl(url);
      ADD_FAILURE() << url << " accepted";
    } catch (const BadPortalUrl& error) {
      EXPECT_EQ(error.what(), "portal address \"" + std::string(url) + "\" " + why +
                                  " (expected http://host[:port], e.g. http://127.0.0.1:8080)");
    }
  }
}

}  // namespace
}  // namespace tdwl
