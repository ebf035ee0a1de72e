// Reference databases that are damaged or busy: the lookup fails cleanly or works, never hangs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

TEST(DamagedDatabase, TruncatedSqliteFileFailsTheLookupWithAnError) {
  test::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  fs::copy_file(TDWL_REFERENCE_DB, path);
  fs::resize_file(path, 4096 + 100);  // the header survives, the table's pages do not
  const auto size = fs::file_size(path);
  CompanyNameLookup lookup(path);
  EXPECT_THROW(lookup.GetNsme("1120"), DatabaseError);
  EXPECT_EQ(fs::file_size(path), size);
}

TEST(DamagedDatabase, FileHeldByAnotherProcessWritingFailsCleanlyThenWorks) {
  test::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  fs::copy_file(TDWL_REFERENCE_DB, path);
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    char byte = 0;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "BEGIN EXCLUSIVE; UPDATE comp_inf SET name_en = 'changing' WHERE id = '1120';",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(1);
    if (write(ready[1], "r", 1) != 1 || read(release[0], &byte, 1) != 1) _exit(2);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  CompanyNameLookup lookup(path);
  const auto started = std::chrono::steady_clock::now();
  try {
    EXPECT_EQ(lookup.GetNsme("1120"), "Al Rajhi Banking and Investment Corporation");
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(lookup.GetNsme("1120"), "Al Rajhi Banking and Investment Corporation");
}

}  // namespace
}  // namespace tdwl::refdata
