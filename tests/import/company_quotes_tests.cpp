#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/piece_source.h"
#include "import/output/quote_line.h"
#include "import/page/company_quotes.h"

namespace tdwl {
namespace {

using Lines = std::vector<std::string>;

}  // namespace

void PrintTo(const LeftOutRow& row, std::ostream* out) {
  *out << row.symbol << " (" << row.why << ")";
}

namespace {

// How reading a page ended: the lines it let stand (AmiBroker order, dated "D"), the rows left
// out, the tickers whose prices do not fit, and the error that ended it.
struct Ending {
  Lines lines;
  std::vector<LeftOutRow> left_out;
  std::vector<std::string> unfit;
  std::string error;
  bool page_held_whole = false;  // the page was still held whole when the error came
  bool operator==(const Ending&) const = default;
};

// `piece` 0: the page set whole; else handed on in pieces of that many bytes. With
// `stop_after`, the stop is requested once that many companies were read.
Ending ReadPage(const std::string& page, std::size_t piece = 0, int stop_after = -1) {
  testing::PiecedPage pieced(
      page, piece == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{piece});
  PageScanner& scanner = pieced.scanner();
  StopFlag stop;
  CompanyRows rows(scanner, stop);
  Ending ending;
  try {
    int read = 0;
    while (auto symbol = rows.Next()) {
      QuoteFields company;
      company.ticker = *symbol;
      if (rows.ReadCells(company)) {
        ending.lines.push_back(BuildQuoteLine(ColumnOrder::AmiBroker, company, "D"));
      }
      if (++read == stop_after) stop.RequestStop();
    }
    const std::vector<std::size_t> drop = rows.Finish();
    for (auto at = drop.rbegin(); at != drop.rend(); ++at) {
      ending.lines.erase(ending.lines.begin() + std::ptrdiff_t(*at));
    }
    ending.left_out = rows.LeftOut();
    ending.unfit = rows.Unfit();
  } catch (const ScanError& error) {
    ending.error = error.what();
    ending.page_held_whole = scanner.Remaining() == page;
  } catch (const RunStopped&) {
    ending.error = "stopped";
  }
  return ending;
}

// A row whose first cell is the link itself: no cell marker before the symbol.
std::string Row(const std::string& symbol_attribute, const std::vector<std::string>& cells) {
  std::string row = "<tr><td><a href=\"/quote?symbol=" + symbol_attribute + "\">Co</a></td>";
  for (const std::string& cell : cells) row += "<td height=\"18\">" + cell + "</td>";
  return row + "</tr>\n";
}

// A row as the portal writes it: the name cell carries a marker before the link, so that a row
// ended by the next one holds 14 markers.
std::string NamedRow(const std::string& symbol, const std::vector<std::string>& cells) {
  std::string row = "<tr><td height=\"18\"><a href=\"/company?symbol=" + symbol + "\">Co</a></td>";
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

std::vector<std::string> Without(std::vector<std::string> cells, std::size_t index) {
  cells.erase(cells.begin() + std::ptrdiff_t(index));
  return cells;
}

const std::string kHead =
    "<html><table><tr><td height=\"18\">5</td><td height=\"18\">6</td></tr>\n";
const std::string kEnd = "</table></html>";

// Every trap of the all-companies page on one page.
std::string TrapPage() {
  return kHead + Row("1120", Cells("1,234.50", "2,000,000", "1,200.00", "1,250.00", "1,190.25")) +
         // Only the attribute's value is the symbol; a value wrapped in a tag reads empty.
         Row("2010\" data-row=\"3", Cells("<b>80.5</b>", "", "80", "81", "79.5")) +
         // Twelve cells: left out, and the next row keeps its own line.
         Row("4001", Cells("10", "600", "11", "12", "", 12)) +
         Row("5555", Cells("3", "1", "2", "3", "1")) +
         // A link without digits is no company, but it ends the row before it.
         "<a href=\"/index?symbol=TASI\"><td height=\"18\">2007</td><td height=\"18\">2024</td>" +
         Row("1120", Cells("1,234.50", "2,000,000", "1,200.00", "1,250.00", "1,190.25")) +
         // Outside the table, with no cell after it: left out.
         "</table><a href=\"/more?symbol=7010\">" + "-----------1<-----------6<</html>";
}

TEST(CompanyQuotes, TrapPageGivesItsWholeRowsInPageOrder) {
  const Ending ending = ReadPage(TrapPage());
  EXPECT_EQ(ending.error, "");
  EXPECT_EQ(ending.lines, (Lines{
                              "1120,D,1200.00,1250.00,1190.25,1234.50,2000000",
                              "2010,D,80,81,79.5,,",
                              "5555,D,2,3,1,3,1",
                              "1120,D,1200.00,1250.00,1190.25,1234.50,2000000",
                          }));
  EXPECT_EQ(ending.left_out, (std::vector<LeftOutRow>{{"4001", "12 cells"}, {"7010", "0 cells"}}));
  EXPECT_TRUE(ending.unfit.empty());
}

// The page's usual count: a row ended by the next one that holds another number of markers
// lost or gained a cell, whichever layout the rows have.
TEST(CompanyQuotes, RowsOffThePagesUsualCountAreLeftOut) {
  const std::vector<std::string> full = Cells("15.66", "6626701", "15.50", "15.71", "15.40");
  struct Case {
    const char* name;
    std::string page;
    Lines lines;
    std::vector<LeftOutRow> left_out;
  };
  const std::string ok = "15.50,15.71,15.40,15.66,6626701";
  // The page's other rows are whole: the usual count is theirs.
  const std::string named_rest =
      NamedRow("1020", full) + NamedRow("1030", full) + NamedRow("1040", full);
  const std::string rest = Row("1020", full) + Row("1030", full) + Row("1040", full);
  const Lines rest_lines = {"1020,D," + ok, "1030,D," + ok, "1040,D," + ok};
  const Case cases[] = {
      // Without its second cell, 1010's thirteenth marker is 1020's name cell.
      {"NameCellsLostCell",
       kHead + NamedRow("1010", Without(full, 1)) + named_rest + kEnd,
       rest_lines,
       {{"1010", "12 cells"}}},
      {"NameCellsGainedCell",
       kHead + NamedRow("1010", Cells("1", "2", "3", "4", "5", 14)) + named_rest + kEnd,
       rest_lines,
       {{"1010", "14 cells"}}},
      {"LinkFirstLostCell",
       kHead + Row("1010", Without(full, 1)) + rest + kEnd,
       rest_lines,
       {{"1010", "12 cells"}}},
      {"LinkFirstGainedCell",
       kHead + Row("1010", Cells("1", "2", "3", "4", "5", 14)) + rest + kEnd,
       rest_lines,
       {{"1010", "14 cells"}}},
      // The last row runs to the page's end, footer cells and all: held to 13 alone.
      {"LastRowLostCell",
       kHead + named_rest + NamedRow("1010", Without(full, 1)) + kEnd,
       rest_lines,
       {{"1010", "12 cells"}}},
      // A marker inside a kept value is the value's text, not a cell: the count goes on after
      // the value's "<".
      {"MarkerInsideKeptValue",
       kHead + Row("1010", Cells("15.66 height=\"18\">1", "6626701", "15.50", "15.71", "15.40")) +
           rest + kEnd,
       {"1010,D,15.50,15.71,15.40,15.66181,6626701", rest_lines[0], rest_lines[1], rest_lines[2]},
       {}},
      // A kept value whose "<" lies beyond the next symbol never takes that row along.
      {"KeptValueWithoutItsEnd",
       kHead + "<a href=\"?symbol=1010\"><td height=\"18\">15.66 &symbol=1015 " + rest + kEnd,
       rest_lines,
       {{"1010", "cell 1 has no end in the row"}, {"1015", "0 cells"}}},
  };
  for (const Case& c : cases) {
    const Ending ending = ReadPage(c.page);
    EXPECT_EQ(ending.error, "") << c.name;
    EXPECT_EQ(ending.lines, c.lines) << c.name;
    EXPECT_EQ(ending.left_out, c.left_out) << c.name;
  }
}

TEST(CompanyQuotes, SymbolIsTheAttributesValueAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"2222\" id=\"r7", "2222"}, {"'1120'", "1120"}, {"4001.SR", "4001."},
      {"\"7010", "7010"},         {"9999>", "9999"},
  };
  // Alone, and between two rows, where it is read with the rows whose ends are known.
  const std::string cells = Row("1120", Cells("3", "1", "2", "3", "1"));
  for (const auto& [attribute, symbol] : cases) {
    const std::string row = Row(attribute, Cells("3", "1", "2", "3", "1"));
    EXPECT_EQ(ReadPage(kHead + row + kEnd).lines, Lines{symbol + ",D,2,3,1,3,1"}) << attribute;
    EXPECT_EQ(ReadPage(kHead + cells + row + cells + kEnd).lines,
              (Lines{"1120,D,2,3,1,3,1", symbol + ",D,2,3,1,3,1", "1120,D,2,3,1,3,1"}))
        << attribute;
  }
  // No digit in the value: no company, and no row left out either.
  for (const char* attribute : {"TASI", "", "\"\"2222", "..."}) {
    const Ending ending =
        ReadPage(kHead + Row("1120", Cells("3", "1", "2", "3", "1")) + Row(attribute, {}) + kEnd);
    EXPECT_EQ(ending.lines, Lines{"1120,D,2,3,1,3,1"}) << attribute;
    EXPECT_TRUE(ending.left_out.empty()) << attribute;
  }
}

// Pages that must fail the run, with the reason a user is told.
TEST(CompanyQuotes, PagesWithoutWholeRowsOrCutShortOrWithMovedColumnsFail) {
  const std::string row = Row("1120", Cells("3", "1", "2", "3", "1"));
  // A column before the open: the open is the added cell, the high the open, the low the high.
  std::string moved = kHead;
  for (const char* symbol : {"1010", "1020", "1030"}) {
    std::vector<std::string> cells = Cells("15.66", "6626701", "15.50", "15.71", "15.40", 14);
    cells[10] = "103771000.25";
    cells[11] = "15.50";
    cells[12] = "15.71";
    cells[13] = "15.40";
    moved += Row(symbol, cells);
  }
  const std::pair<std::string, std::string> cases[] = {
      {"<td height=\"18\">5</td> no companies today</html>",
       "no company's prices stand on the page: it names none"},
      {kHead + Row("1120", Cells("3", "1", "2", "3", "1", 12)) + kEnd,
       "no company's prices stand on the page: no row holds all its cells"},
      // A maintenance notice in the portal's frame, a company link in its head.
      {"<html><head><a href=\"?symbol=2222\"></head><td height=\"18\">Closed until 14:00</td>"
       "</html>",
       "no company's prices stand on the page: no row holds all its cells"},
      {kHead + row + row + "</table>", "the page is cut short: no </html> after its last company"},
      {kHead + row + "</html>" + row, "the page is cut short: no </html> after its last company"},
      {moved + kEnd,
       "the company table's columns are not where they were: 3 of 3 rows that traded hold "
       "prices that cannot be"},
  };
  for (const auto& [page, error] : cases) {
    EXPECT_EQ(ReadPage(page).error, error) << page;
  }
  EXPECT_EQ(ReadPage(kHead + row + "</TABLE></HTML>").lines, Lines{"1120,D,2,3,1,3,1"});
}

TEST(CompanyQuotes, PricesThatDoNotFitAreNamedAndWrittenWhileFewer) {
  // Low above the open; a close above the high; a row that did not trade is not judged.
  const std::string page =
      kHead + Row("1010", Cells("3", "1", "2", "3", "2.5")) +
      Row("1020", Cells("3.01", "1", "2", "3", "1")) + Row("1030", Cells("9", "0", "2", "3", "1")) +
      Row("1040", Cells("3", "1", "2", "3", "1")) + Row("1050", Cells("3", "1", "2", "3", "1")) +
      Row("1060", Cells("3", "1", "2", "3", "1")) + kEnd;
  const Ending ending = ReadPage(page);
  EXPECT_EQ(ending.error, "");
  EXPECT_EQ(ending.lines.size(), 6u);
  EXPECT_EQ(ending.unfit, (std::vector<std::string>{"1010", "1020"}));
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
    const Ending ending = ReadPage(page);
    EXPECT_EQ(ending.error, "not a quote page: no quote cell follows its first company") << name;
    // Nothing of the page was taken.
    EXPECT_TRUE(ending.lines.empty()) << name;
    EXPECT_TRUE(ending.page_held_whole) << name;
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
    const Ending ending = ReadPage(page);
    EXPECT_EQ(ending.error, "not a quote page: no quote cell stands on it") << page;
    EXPECT_TRUE(ending.page_held_whole) << page;
  }
}

TEST(CompanyQuotes, PageArrivingInPiecesOfEverySizeReadsAsWhole) {
  const std::vector<std::string> full = Cells("15.66", "6626701", "15.50", "15.71", "15.40");
  const std::string pages[] = {
      TrapPage(),
      kHead + NamedRow("1010", Without(full, 1)) + NamedRow("1020", full) + NamedRow("1030", full) +
          kEnd,
      "<td height=\"18\">5</td><a href=\"/q?symbol=1120\">Rajhi</a><a href=\"/q?symbol=2\">",
      "503 - back at 04:00 <!-- symbol= -->",
      "<td height=\"18\">5</td> no companies today",
      "No trading today.",
      Row("1120", Cells("1", "2", "3", "4", "5")) + "<a href=\"?symbol=2222\">tail without cells",
  };
  for (const std::string& page : pages) {
    const Ending whole = ReadPage(page);
    for (std::size_t piece = 1; piece <= page.size(); ++piece) {
      if (ReadPage(page, piece) != whole) {
        ADD_FAILURE() << "pieces of " << piece << " bytes: " << page;
        break;
      }
    }
  }
}

#if defined(__GLIBC__)
// Small blocks and those mapped on their own.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A page of whole rows made as they are handed on, so that the test holds none of it, and the
// most heap in use while it is read.
class MadeRows : public PageSource {
 public:
  explicit MadeRows(int rows) : rows_(rows) {}
  bool ReadMore(std::string& to) override {
    peak_ = std::max(peak_, HeapInUse());
    if (made_ > rows_) return false;
    for (int i = 0; i < 100 && made_ < rows_; ++i, ++made_) {
      to += Row(std::to_string(1000 + made_ % 9000), Cells("3", "1", "2", "3", "1"));
    }
    if (made_ == rows_) to += kEnd, ++made_;
    return true;
  }
  std::size_t peak_ = 0;

 private:
  int rows_;
  int made_ = 0;
};

// What is kept of a read row is a few bytes: the places of the cells read go with their rows.
TEST(CompanyQuotes, LargePageKeepsAFewBytesARow) {
  constexpr int kRows = 200000;
  const std::size_t before = HeapInUse();
  MadeRows source(kRows);
  PageScanner scanner;
  scanner.SetPage(source);
  const StopFlag stop;
  CompanyRows rows(scanner, stop);
  QuoteFields company;
  int written = 0;
  while (auto symbol = rows.Next()) written += rows.ReadCells(company) ? 1 : 0;
  EXPECT_TRUE(rows.Finish().empty());
  EXPECT_EQ(written, kRows);
  // 13 cell places of 4 bytes a row, if they were kept, would be 52.
  EXPECT_LT(source.peak_ - before, std::size_t(kRows) * 40) << "bytes";
}
#endif

TEST(CompanyQuotes, StopIsSeenBeforeTheNextCompany) {
  // The fifth company read is the fourth line: the third row was left out.
  for (auto [stop_after, lines] : {std::pair{1, 1u}, {2, 2u}, {5, 4u}}) {
    const Ending ending = ReadPage(TrapPage(), 0, stop_after);
    EXPECT_EQ(ending.error, "stopped") << stop_after;
    EXPECT_EQ(ending.lines.size(), lines) << stop_after;
  }
}

}  // namespace
}  // namespace tdwl
