// The reference database on Windows: SQLite files as on Linux, in folders of any name; an Access
// (Jet 4) file through the Access ODBC driver where one is installed, otherwise a failure that
// says how to get a readable file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_files.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

TEST(WindowsReferenceDatabase, SqliteFileInAFolderNamedInArabic) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"شركات");
  fs::create_directories(folder);
  fs::copy_file(TDWL_REFERENCE_DB, folder / kReferenceDatabaseFile);
  test::WriteSqlite(folder / "fixture.mdb", "comp_inf", "id", "name_en", test::FixtureRows());

  CompanyNameLookup shipped(folder / kReferenceDatabaseFile);
  EXPECT_EQ(shipped.EnglishName("1120"), "Al Rajhi Banking and Investment Corporation");
  CompanyNameLookup fixture(folder / "fixture.mdb");
  EXPECT_EQ(fixture.EnglishName("4190"), "Jarir Marketing Co. \x96 \xcc\xd1\xed\xd1");
  EXPECT_EQ(fixture.EnglishName("3030"), "First Cement Name");
  EXPECT_EQ(fixture.EnglishName("9001"), "");
}

TEST(WindowsReferenceDatabase, JetFileReadThroughTheDriverOrExplained) {
  testing::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  test::CopyFixture("tdwl-jet4.mdb", path);
  const auto before = testing::Snapshot(dir.path());
  try {
    auto db = ReferenceDatabase::Open(path);
    // An Access driver is installed: it answers as libmdb does on Linux.
    EXPECT_EQ(db->EnglishName("1120"), "Al Rajhi Bank");
    EXPECT_EQ(db->EnglishName("3030"), "First Cement Name");
    EXPECT_EQ(db->EnglishName("9001"), "");
    EXPECT_EQ(db->EnglishName("1120 "), "");
    EXPECT_EQ(db->EnglishName("4190"), "Jarir Marketing Co. \x96 \xcc\xd1\xed\xd1");
  } catch (const DatabaseError& error) {
    // None is (as under wine): the message names the file and both ways to a readable one.
    const std::string text = error.what();
    EXPECT_EQ(text.rfind(path.string() + ": an Access (Jet 4) file", 0), 0u) << text;
    EXPECT_NE(text.find("none is installed"), std::string::npos) << text;
    EXPECT_NE(text.find("the tdwl.mdb that comes with the program"), std::string::npos) << text;
    EXPECT_NE(text.find("convert this file to SQLite"), std::string::npos) << text;
  }
  EXPECT_EQ(testing::Snapshot(dir.path()), before);
}

// What is no database fails at the opening, naming what it is, on Windows as on Linux.
TEST(WindowsReferenceDatabase, NoDatabaseFailsNamingWhatItIs) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "folder.mdb";
  fs::create_directory(folder);
  testing::WriteFile(dir.path() / "empty.mdb", "");
  testing::WriteFile(dir.path() / "jet3.mdb", test::AccessHeader("Standard Jet DB", 0));
  const struct {
    fs::path path;
    std::string says;
  } cases[] = {
      {folder, ": not a regular file but a directory"},
      {dir.path() / "empty.mdb", ": not a database this program can read (an empty file)"},
      {dir.path() / "jet3.mdb",
       ": not a database this program can read (an Access 97 (Jet 3) file)"},
  };
  for (const auto& c : cases) {
    try {
      ReferenceDatabase::Open(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), c.path.string() + c.says);
    }
  }
}

}  // namespace
}  // namespace tdwl::refdata
