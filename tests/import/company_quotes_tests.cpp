#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/piece_source.h"
#include "import/company_quotes.h"
#include "import/quote_line.h"

namespace tdwl {
namespace {

using Lines = std::vector<std::string>;

// Every company of the page that the reader gives, as AmiBroker lines dated "D". With
// `stop_after`, the stop is requested once that many companies were read.
struct Reading {
  explicit Reading(std::string page) { scanner.SetPage(std::move(page)); }
  void ReadAll(int stop_after = -1) {
    CompanyRows rows(scanner, stop);
    while (auto symbol = rows.Next()) {
      QuoteFields company;
      company.ticker = *symbol;
      rows.ReadCells(company);
      lines.push_back(BuildQuoteLine(ColumnOrder::AmiBroker, company, "D"));
      if (int(lines.size()) == stop_after) stop.RequestStop();
    }
  }
  PageScanner scanner;
  StopFlag stop;
  Lines lines;
};

std::string Row(const std::string& symbol_attribute, const std::vector<std::string>& cells) {
  std::string row = "<tr><td><a href=\"/quote?symbol=" + symbol_attribute + "\">Co</a></td>";
  for (const std::string& cell : cells) row += "<td height=\"18\">" + cell + "</td>";
  return row + "</tr>\n";
}

std::vector<std::string> Cells(std::string close, std::string vol, std::string open,
                               std::string high, std::string low, int count = 13) {
  std::vector<std::string> cells = {close, "+1.5", "2%", "x",  "7",  vol, "8",
                                    "9",   "10",   "11", open, high, low};
  cells.resize(count);
  return cells;
}

// Every trap of the all-companies page on one page.
std::string TrapPage() {
  return "<html><table><tr><td height=\"18\">5</td><td height=\"18\">6</td></tr>\n" +
         Row("1120", Cells("1,234.50", "2,000,000", "1,200.00", "1,250.00", "-1,190.25")) +
         // A further attribute's digits join the symbol; a value wrapped in a tag reads empty.
         Row("2010\" data-row=\"3", Cells("<b>80.5</b>", "", "80", "81", "79.5")) +
         // Twelve cells: the thirteenth is the next row's first, whose symbol is swallowed.
         Row("4001", Cells("10", "600", "11", "12", "", 12)) +
         Row("5555", Cells("99.9", "1", "2", "3", "4")) +
         Row("1120", Cells("1,234.50", "2,000,000", "1,200.00", "1,250.00", "-1,190.25")) +
         // Outside the table: a company too; with no cell markers left each kept cell reads from
         // position 12 of what remains.
         "</table><a href=\"/more?symbol=7010\">" +
         "-----------1<-----------6<-----------11<-----------12<-----------13<</html>";
}

TEST(CompanyQuotes, TrapPageGivesItsCompaniesInPageOrder) {
  Reading reading(TrapPage());
  reading.ReadAll();
  EXPECT_EQ(reading.lines, (Lines{
                               "1120,D,1200.00,1250.00,1190.25,1234.50,2000000",
                               "20103,D,80,81,79.5,,",
                               "4001,D,11,12,99.9,10,600",
                               "1120,D,1200.00,1250.00,1190.25,1234.50,2000000",
                               "7010,D,11,12,13,1,6",
                           }));
}

TEST(CompanyQuotes, PageWithoutSymbolGivesNoCompanies) {
  Reading reading("<td height=\"18\">5</td> no companies today");
  EXPECT_NO_THROW(reading.ReadAll());
  EXPECT_TRUE(reading.lines.empty());
}

TEST(CompanyQuotes, NoCellAfterTheFirstSymbolIsNotAQuotePage) {
  const std::string links = "<a href=\"/q?symbol=1120\">Rajhi</a><a href=\"/q?symbol=2222\">x</a>";
  const std::pair<const char*, std::string> pages[] = {
      {"LinksWithoutCells", links},
      {"CellsOnlyInTheHead", "<td height=\"18\">5</td><td height=\"18\">6</td>" + links},
      {"MaintenanceNamingASymbol", "503 - back at 04:00 <!-- symbol= -->"},
      // The index pages' marker is another: a space and " >" where the cell marker has ">".
      {"IndexCellsAfterTheSymbol", links + "<td height=\"18\" >7</td>"},
  };
  for (const auto& [name, page] : pages) {
    Reading reading(page);
    try {
      reading.ReadAll();
      ADD_FAILURE() << name << ": read as a quote page";
    } catch (const NotAQuotePage& error) {
      EXPECT_STREQ(error.what(), "not a quote page: no quote cell follows its first company");
    }
    // Nothing of the page was taken.
    EXPECT_TRUE(reading.lines.empty()) << name;
    EXPECT_EQ(reading.scanner.Remaining(), page) << name;
  }
}

TEST(CompanyQuotes, TextWithoutOneCellIsNotAQuotePage) {
  const std::string pages[] = {
      "503 Service Unavailable - back at 04:00",
      "<html><body>No trading today.</body></html>",
      // The index pages' marker is no cell of this page.
      "<td height=\"18\" >7</td>",
  };
  for (const std::string& page : pages) {
    Reading reading(page);
    try {
      reading.ReadAll();
      ADD_FAILURE() << page << ": read as a quote page";
    } catch (const NotAQuotePage& error) {
      EXPECT_STREQ(error.what(), "not a quote page: no quote cell stands on it");
    }
    EXPECT_EQ(reading.scanner.Remaining(), page);
  }
  // An empty reply is no page at all: the run refuses it before reading.
  Reading empty("");
  EXPECT_NO_THROW(empty.ReadAll());
  EXPECT_TRUE(empty.lines.empty());
}

TEST(CompanyQuotes, OneCellAfterTheFirstSymbolMakesAQuotePage) {
  // The other kept cells follow the missing-marker rule: from position 12 up to the next "<".
  std::string page = "<td height=\"18\">head</td><a href=\"?symbol=1120\"><td height=\"18\">5<";
  for (int i = 0; i < 4; ++i) page += std::string(17, '-') + "9<";
  Reading reading(page);
  reading.ReadAll();
  EXPECT_EQ(reading.lines, (Lines{"1120,D,9,9,9,5,9"}));
}

TEST(CompanyQuotes, TextRunningOutAfterTheLastSymbolFailsTheRead) {
  // The first kept cell takes what is left; the next kept cell meets an empty text.
  Reading reading(Row("1120", Cells("1", "2", "3", "4", "5")) +
                  "<a href=\"?symbol=2222\">tail without cells");
  EXPECT_THROW(reading.ReadAll(), ScanError);
  EXPECT_EQ(reading.lines, (Lines{"1120,D,3,4,5,1,2"}));
}

// How reading a page ended: its lines, the error that ended it, and whether the page was then
// still held whole.
struct Ending {
  Lines lines;
  std::string error;
  bool page_held_whole = false;
  bool operator==(const Ending&) const = default;
};

// `piece` 0: the page set whole; else handed on in pieces of that many bytes.
Ending ReadPage(const std::string& page, std::size_t piece) {
  testing::PiecedPage pieced(page, piece);
  PageScanner& scanner = pieced.scanner();
  const StopFlag stop;
  CompanyRows rows(scanner, stop);
  Ending ending;
  try {
    while (auto symbol = rows.Next()) {
      QuoteFields company;
      company.ticker = *symbol;
      rows.ReadCells(company);
      ending.lines.push_back(BuildQuoteLine(ColumnOrder::AmiBroker, company, "D"));
    }
  } catch (const ScanError& error) {
    ending.error = error.what();
    ending.page_held_whole = scanner.Remaining() == page;
  }
  return ending;
}

TEST(CompanyQuotes, PageArrivingInPiecesOfEverySizeReadsAsWhole) {
  const std::string pages[] = {
      TrapPage(),
      "<td height=\"18\">5</td><a href=\"/q?symbol=1120\">Rajhi</a><a href=\"/q?symbol=2\">",
      "503 - back at 04:00 <!-- symbol= -->",
      "<td height=\"18\">5</td> no companies today",
      "No trading today.",
      Row("1120", Cells("1", "2", "3", "4", "5")) + "<a href=\"?symbol=2222\">tail without cells",
  };
  for (const std::string& page : pages) {
    const Ending whole = ReadPage(page, 0);
    for (std::size_t piece = 1; piece <= page.size(); ++piece) {
      if (ReadPage(page, piece) != whole) {
        ADD_FAILURE() << "pieces of " << piece << " bytes: " << page;
        break;
      }
    }
  }
}

TEST(CompanyQuotes, StopIsSeenBeforeTheNextCompany) {
  for (int stop_after : {1, 2, 5}) {
    Reading reading(TrapPage());
    EXPECT_THROW(reading.ReadAll(stop_after), RunStopped) << stop_after;
    EXPECT_EQ(reading.lines.size(), std::size_t(stop_after));
  }
}

}  // namespace
}  // namespace tdwl
