// The tdwl.mdb the build makes from data/tadawul-companies.csv.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

int QueryInt(const char* sql) {
  sqlite3* db = nullptr;
  int value = -1;
  if (sqlite3_open_v2(TDWL_REFERENCE_DB, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

TEST(ShippedDatabaseTest, HoldsTheCompanyListIndexedById) {
  EXPECT_EQ(QueryInt("select count(*) from comp_inf"), 274);
  EXPECT_EQ(QueryInt("select count(*) from sqlite_master where type = 'index' and "
                     "tbl_name = 'comp_inf' and sql like '%(id)%'"),
            1);
}

TEST(ShippedDatabaseTest, MapsEverySymbolOfTheList) {
  auto db = ReferenceDatabase::Open(TDWL_REFERENCE_DB);
  EXPECT_EQ(db->EnglishName("1120"), "Al Rajhi Banking and Investment Corporation");

  std::ifstream csv(TDWL_COMPANY_LIST);
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  ASSERT_EQ(line, "id,name_en");
  int rows = 0;
  while (std::getline(csv, line)) {
    const auto comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    EXPECT_EQ(db->EnglishName(line.substr(0, comma)), line.substr(comma + 1));
    ++rows;
  }
  EXPECT_EQ(rows, 274);
}

}  // namespace
}  // namespace tdwl::refdata
