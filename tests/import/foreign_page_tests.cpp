// Whole runs in which the portal answers one page with status 200 and something that is no quote
// page: the run fails there, asks for nothing after it and leaves the earlier file of the day as it
// was. Quote pages that merely lack a marker, and an all-companies page with cells but without
// companies, are still read.
#include <gtest/gtest.h>

#include "common/enum_names.h"
#include "import/run_fixture.h"

namespace tdwl {
namespace {

using namespace tdwl::testing;

const std::string kMaintenancePage =
    "<html><head><title>503 Service Unavailable</title></head><body class=\"table_back\">"
    "<h1>503</h1><p>The portal is down for maintenance, back at 04:00.</p></body></html>";
const std::string kLinksPage =
    "<html><body><a href=\"/wps/portal/market\">Market</a> "
    "<a href=\"/wps/portal/company?symbol=1120\">Al Rajhi</a> "
    "<a href=\"/wps/portal/company?symbol=2222\">Aramco</a></body></html>";

struct PageRow {
  const char* name;
  SourceId source;
  std::string body;
  bool fails;
  std::string line;  // a success: a line the file holds, after its ticker and date fields
  int lines;         // a success: the file's line count
};

const PageRow kRows[] = {
    {"MaintenanceForTheGeneralIndex", SourceId::General, kMaintenancePage, true, "", 0},
    {"LinksForASector", SourceId::Cement, kLinksPage, true, "", 0},
    {"LinksForAllCompanies", SourceId::Companies, kLinksPage, true, "", 0},
    {"CellsOnlyBeforeTheFirstCompany", SourceId::Companies,
     "<table><tr><td height=\"18\">Symbol</td><td height=\"18\">Last</td></tr></table>" +
         kLinksPage,
     true, "", 0},
    // Text without a single cell, with or without a company link.
    {"MaintenanceForAllCompanies", SourceId::Companies, kMaintenancePage, true, "", 0},
    // Still read as before: cells but no company today, and an index page without "table_back".
    {"AllCompaniesWithoutCompanies", SourceId::Companies,
     "<html><body><table><tr><td height=\"18\">-</td></tr></table>No trading today.</body></html>",
     false, "", 10},
    {"SectorWithoutTableBack", SourceId::Banks,
     Cell("1") + Cell("2") + Cell("3") + Cell("-4") + Cell("5,000"), false, ",1,2,3,4,5000", 12},
};

void PrintTo(const PageRow& row, std::ostream* out) { *out << row.name; }

class ForeignPage : public ImportRunTest,
                    public ::testing::WithParamInterface<std::tuple<PageRow, ColumnOrder>> {};

TEST_P(ForeignPage, FailsThereOrIsReadAsBefore) {
  const auto& [row, order] = GetParam();
  const std::string file = order == ColumnOrder::AmiBroker ? "Am21122024.txt" : "Me21122024.txt";
  const std::string earlier = "<ticker>,earlier\r\n9999,1,2,3\r\n";
  WriteFile(dir_ / file, earlier);
  server_.SetPage(PageOf(row.source), row.body);

  ScriptedClock clock(kDay);
  Run(order, clock);

  std::vector<std::string> asked;
  for (const auto& request : server_.requests()) asked.push_back(request.target);
  if (row.fails) {
    ASSERT_EQ(host_.failed.size(), 1u);
    const std::string& cause = host_.failed[0].cause;
    EXPECT_NE(cause.find(std::string(CommandName(row.source))), std::string::npos) << cause;
    EXPECT_NE(cause.find(server_.url() + PageOf(row.source)), std::string::npos) << cause;
    EXPECT_NE(cause.find("not a quote page"), std::string::npos) << cause;
    EXPECT_EQ(host_.sounds, std::vector<std::string>{"Error"});
    EXPECT_TRUE(host_.completed.empty());
    // Every page up to this one, and nothing after it.
    std::vector<std::string> expected;
    for (SourceId source : kVisitOrder) {
      expected.push_back(PageOf(source));
      if (source == row.source) break;
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(Read(file), earlier);
  } else {
    ASSERT_TRUE(host_.failed.empty()) << host_.failed[0].cause;
    ASSERT_EQ(host_.completed.size(), 1u);
    EXPECT_EQ(asked.size(), kSourceCount);
    const std::string written = Read(file);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), row.lines) << written;
    EXPECT_NE(written.find(row.line + "\r\n"), std::string::npos) << written;
  }
  EXPECT_EQ(Files(), std::vector<std::string>{file});
}

INSTANTIATE_TEST_SUITE_P(Rows, ForeignPage,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(ColumnOrder::AmiBroker,
                                                              ColumnOrder::MetaStock)),
                         RowAndOrderName());

}  // namespace
}  // namespace tdwl
