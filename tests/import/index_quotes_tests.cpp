#include <gtest/gtest.h>

#include "common/piece_source.h"
#include "import/index_quotes.h"
#include "import/index_sources.h"
#include "import/page_scanner.h"

namespace tdwl {
namespace {

std::string Cell(const std::string& value) { return "<td height=\"18\" >" + value + "</td>"; }

QuoteFields Read(SourceId id, const std::string& page) {
  PageScanner scanner;
  scanner.SetPage(page);
  return ReadIndexValues(*FindIndexSource(id), scanner);
}

TEST(IndexQuotes, GeneralIndexTakesCloseFromCommentAndVolAfterChangePer) {
  const std::string page =
      Cell("99") + "<table class=\"table_back\">" + Cell("10,100.50") + Cell("10,250.75") +
      Cell("-9,990.25") + Cell("1.11") +  // passed over: the close comes from the comment
      "<span><!-- 10,200.00 --></span>" + Cell("2.22") +  // passed over: before tasiChangePer
      "<td id=\"tasiChangePer\">+0.5%</td>" + Cell("123,456,789") + Cell("3.33");
  EXPECT_EQ(Read(SourceId::General, page),
            (QuoteFields{"9999", "Tadawul All Shares Index", "10100.50", "10250.75", "9990.25",
                         "10200.00", "123456789"}));
}

TEST(IndexQuotes, SectorPageGivesTheFirstFiveValuesAfterTableBack) {
  const std::string page = Cell("1") + "table_back" + Cell("7,012.40") + Cell("") +
                           Cell("<b>5</b>") + Cell("-1.25") + Cell("900") + Cell("6");
  EXPECT_EQ(Read(SourceId::Services, page), (QuoteFields{"4999", "Tadawul Services  Shares Index",
                                                         "7012.40", "", "", "1.25", "900"}));
}

TEST(IndexQuotes, PageWithoutTableBackIsReadFromItsBeginning) {
  EXPECT_EQ(Read(SourceId::Banks, Cell("1") + Cell("2") + Cell("3") + Cell("4") + Cell("5")).open,
            "1");
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

enum class Outcome { Values, NotAQuotePage, RanOut };

// How a page that is not an ordinary index page ends, in both layouts.
TEST(IndexQuotes, PagesWithoutValueMarkersFailBeforeAnyRead) {
  struct Case {
    const char* name;
    std::string page;
    Outcome outcome;
  };
  const Case cases[] = {
      {"Maintenance",
       "<html><head><title>503 Service Unavailable</title></head><body class=\"table_back\">"
       "Back at 04:00 <!-- 1 --> tasiChangePer</body></html>",
       Outcome::NotAQuotePage},
      {"MaintenanceWithoutTags", "503 Service Unavailable - back at 04:00", Outcome::NotAQuotePage},
      {"LinksWithoutCells", "<a href=\"/a?symbol=1120\">1</a><a href=\"/b\">2</a>",
       Outcome::NotAQuotePage},
      // The company page's cell marker lacks the leading space and the " >".
      {"CompanyCellsOnly", "<td height=\"18\">5</td><td height=\"18\" class=\"x\">6</td>",
       Outcome::NotAQuotePage},
      // One value marker, even ahead of "table_back", makes a quote page read by the usual rules.
      {"OneMarkerBeforeTableBack",
       Cell("5") + "table_back" + Repeated(std::string(16, '-') + "1<", 6), Outcome::Values},
      {"OneMarkerRunningOut", "table_back" + Cell("5"), Outcome::RanOut},
      {"Empty", "", Outcome::RanOut},
  };
  for (const Case& c : cases) {
    for (SourceId id : {SourceId::General, SourceId::Cement}) {
      Outcome outcome = Outcome::Values;
      try {
        Read(id, c.page);
      } catch (const NotAQuotePage& error) {
        outcome = Outcome::NotAQuotePage;
        EXPECT_STREQ(error.what(), "not a quote page: no index value stands on it");
      } catch (const ScanError&) {
        outcome = Outcome::RanOut;
      }
      EXPECT_EQ(outcome, c.outcome) << c.name << " " << int(id);
    }
  }
}

// The values, or the error that ended the read; `piece` 0: the page set whole, else handed on in
// pieces of that many bytes.
std::string ReadEnding(SourceId id, const std::string& page, std::size_t piece) {
  testing::PiecedPage pieced(page, piece);
  PageScanner& scanner = pieced.scanner();
  try {
    const QuoteFields q = ReadIndexValues(*FindIndexSource(id), scanner);
    return q.open + "|" + q.high + "|" + q.low + "|" + q.close + "|" + q.vol;
  } catch (const ScanError& error) {
    return std::string(error.what()) + (scanner.Remaining() == page ? " (page held whole)" : "");
  }
}

TEST(IndexQuotes, PageArrivingInPiecesOfEverySizeReadsAsWhole) {
  const std::string pages[] = {
      Cell("99") + "table_back" + Cell("10,100.50") + Cell("1") + Cell("-9") + Cell("1.11") +
          "<!-- 10,200.00 -->" + Cell("2.22") + "tasiChangePer" + Cell("123,456") + Cell("3"),
      "<td height=\"18\" >1<td height=\"18\" >2</td>table_back<td height=\"18\" >3",
      "503 Service Unavailable - back at 04:00 <!-- 1 --> tasiChangePer",
      "table_back" + Cell("5"),
      std::string(40, '-') + "table_b" + "ack" + Cell("7"),
  };
  for (const std::string& page : pages) {
    for (SourceId id : {SourceId::General, SourceId::Cement}) {
      const std::string whole = ReadEnding(id, page, 0);
      for (std::size_t piece = 1; piece <= page.size(); ++piece) {
        if (ReadEnding(id, page, piece) != whole) {
          ADD_FAILURE() << "pieces of " << piece << " bytes: " << page;
          break;
        }
      }
    }
  }
}

TEST(IndexSources, TableHoldsTheNineSourcesInVisitOrder) {
  std::string tickers;
  for (const IndexSource& s : kIndexSources) tickers += std::string(s.ticker) + " ";
  EXPECT_EQ(tickers, "9999 1999 2999 3999 4999 5999 7999 8999 6999 ");
  EXPECT_EQ(FindIndexSource(SourceId::Services)->english_name.size(), 30u);
  EXPECT_EQ(FindIndexSource(SourceId::Companies), nullptr);
}

}  // namespace
}  // namespace tdwl
