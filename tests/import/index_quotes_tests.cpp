#include <gtest/gtest.h>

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

TEST(IndexQuotes, EmptyPageFailsTheFirstRead) {
  EXPECT_THROW(Read(SourceId::Cement, ""), ScanError);
}

TEST(IndexSources, TableHoldsTheNineSourcesInVisitOrder) {
  std::string tickers;
  for (const IndexSource& s : kIndexSources) tickers += std::string(s.ticker) + " ";
  EXPECT_EQ(tickers, "9999 1999 2999 3999 4999 5999 7999 8999 6999 ");
  EXPECT_EQ(FindIndexSource(SourceId::Agriculture)->check_box, "chfarm");
  EXPECT_EQ(FindIndexSource(SourceId::Services)->english_name.size(), 30u);
  EXPECT_EQ(FindIndexSource(SourceId::Companies), nullptr);
}

}  // namespace
}  // namespace tdwl
