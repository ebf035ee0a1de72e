// Which tdwl.mdb a run uses: the working directory's when it opens, else the installed one.
#include "refdata/database_location.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/test_files.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {
namespace fs = std::filesystem;

enum class File { kMissing, kSqlite, kJet, kDamaged };
enum class Chosen { kWorking, kInstalled };

void Put(File file, const fs::path& path) {
  switch (file) {
    case File::kMissing:
      return;
    case File::kSqlite:
      return test::WriteSqlite(path, "comp_inf", "id", "name_en", {{"1120", "Al Rajhi Bank"}});
    case File::kJet:
      return test::CopyFixture("tdwl-jet4.mdb", path);
    case File::kDamaged:
      return testing::WriteFile(path, "id,name_en\n1120,Al Rajhi Bank\n");
  }
}

struct LocationCase {
  std::string label;
  File working;
  File installed;
  Chosen chosen;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.label; }

class LocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, PrefersTheWorkingDirectoryThenTheInstalledFile) {
  testing::TempDir dir;
  const fs::path working = dir.path() / "work";
  const fs::path installed = dir.path() / "share" / "tdwl" / kReferenceDatabaseFile;
  fs::create_directories(working);
  fs::create_directories(installed.parent_path());
  Put(GetParam().working, working / kReferenceDatabaseFile);
  Put(GetParam().installed, installed);
  const auto before = testing::Snapshot(working);

  // This test's own reader: the one beside installed programs is not beside this test.
  const fs::path chosen = LocateReferenceDatabase(working, installed, test::BuildJetReader());

  EXPECT_EQ(chosen,
            GetParam().chosen == Chosen::kWorking ? working / kReferenceDatabaseFile : installed);
  EXPECT_EQ(testing::Snapshot(working), before) << "looking creates or changes nothing";
  EXPECT_EQ(fs::exists(installed), GetParam().installed != File::kMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LocationTest,
    ::testing::Values(
        LocationCase{"BothSqlite", File::kSqlite, File::kSqlite, Chosen::kWorking},
        LocationCase{"WorkingJet", File::kJet, File::kSqlite, Chosen::kWorking},
        LocationCase{"OnlyWorking", File::kSqlite, File::kMissing, Chosen::kWorking},
        LocationCase{"OnlyInstalled", File::kMissing, File::kSqlite, Chosen::kInstalled},
        LocationCase{"InstalledJet", File::kMissing, File::kJet, Chosen::kInstalled},
        LocationCase{"WorkingDamaged", File::kDamaged, File::kSqlite, Chosen::kInstalled},
        // Neither opens: the working directory's name, whose error the window shows.
        LocationCase{"Neither", File::kMissing, File::kMissing, Chosen::kWorking},
        LocationCase{"BothDamaged", File::kDamaged, File::kDamaged, Chosen::kWorking},
        LocationCase{"InstalledDamaged", File::kMissing, File::kDamaged, Chosen::kWorking}),
    [](const auto& info) { return info.param.label; });

TEST(LocationTest, DefaultsToTheBareNameInTheProcessWorkingDirectory) {
  testing::TempDir dir;
  const fs::path installed = dir.path() / "installed.mdb";
  Put(File::kSqlite, installed);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const fs::path without_local = LocateReferenceDatabase({}, installed);
  Put(File::kSqlite, kReferenceDatabaseFile);
  const fs::path with_local = LocateReferenceDatabase({}, installed);
  fs::current_path(before);
  EXPECT_EQ(without_local, installed);
  EXPECT_EQ(with_local, fs::path(kReferenceDatabaseFile));
}

TEST(LocationTest, InstalledFileIsAnAbsolutePathInTheProgramsDataFolder) {
  const fs::path installed = InstalledReferenceDatabase();
  EXPECT_TRUE(installed.is_absolute()) << installed;
  EXPECT_EQ(installed.filename(), kReferenceDatabaseFile);
  EXPECT_EQ(installed.parent_path().filename(), "tdwl");
}

}  // namespace
}  // namespace tdwl::refdata
