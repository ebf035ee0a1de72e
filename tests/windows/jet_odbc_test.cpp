// The Windows reading of a Jet file, run under wine: wine's ODBC hands the calls to this
// machine's unixODBC, where mdbtools' ODBC driver stands in for Microsoft's Access driver
// (jet_odbc_test.sh registers it under that driver's name for this test alone). It takes the
// keyword DBQ in capitals only, as some Windows drivers do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "refdata/jet_rows.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

// The fixture's Windows path; the script leads the driver from that name to the file.
std::string FixtureFile() {
  const char* file = std::getenv("TDWL_TEST_JET_FILE");
  return file ? file : "";
}

TEST(JetThroughOdbc, GivesEveryRowOfTheFixtureInStoredOrder) {
  const std::string file = FixtureFile();
  ASSERT_FALSE(file.empty()) << "run by jet_odbc_test.sh, which names the fixture";
  const std::string before = testing::ReadFile(file);

  std::vector<JetRow> expected;
  for (const test::Row& row : test::FixtureRows())
    expected.push_back({row.id, row.name.value_or("")});
  const std::vector<JetRow> rows = ReadJetCompanyRows(file, {});
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].id) << i;
    EXPECT_EQ(rows[i].name, expected[i].name) << i;
  }
  EXPECT_EQ(testing::ReadFile(file), before) << "read only";
}

TEST(JetThroughOdbc, TheLookupAnswersAsOnLinux) {
  CompanyNameLookup lookup(FixtureFile());
  EXPECT_EQ(lookup.EnglishName("1120"), "Al Rajhi Bank");
  EXPECT_EQ(lookup.EnglishName("3030"), "First Cement Name");
  EXPECT_EQ(lookup.EnglishName("9001"), "");
  EXPECT_EQ(lookup.EnglishName("5555"), "");
  EXPECT_EQ(lookup.EnglishName("4190"), "Jarir Marketing Co. \x96 \xcc\xd1\xed\xd1");
}

}  // namespace
}  // namespace tdwl::refdata
