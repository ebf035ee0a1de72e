// Which tdwl.mdb a run uses: the working directory's whenever it has one, readable or not, else
// the installed one; when neither is there, the error names both places.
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

enum class File { kMissing, kSqlite, kJet, kDamaged, kFolder, kDanglingLink };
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
    case File::kFolder:
      fs::create_directory(path);
      return;
    case File::kDanglingLink:
      return fs::create_symlink(path.parent_path() / "gone.mdb", path);
  }
}

struct LocationCase {
  std::string label;
  File working;
  File installed;
  Chosen chosen;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.label; }

class LocationTest : public ::testing::TestWithParam<LocationCase> {
 protected:
  void SetUp() override {
    fs::create_directories(working_);
    fs::create_directories(installed_.parent_path());
    Put(GetParam().working, local_);
    Put(GetParam().installed, installed_);
  }

  testing::TempDir dir_;
  fs::path working_ = dir_.path() / "work";
  fs::path local_ = working_ / kReferenceDatabaseFile;
  fs::path installed_ = dir_.path() / "share" / "tdwl" / kReferenceDatabaseFile;
};

TEST_P(LocationTest, TheWorkingDirectorysFileWinsWhateverItIs) {
  const fs::file_status status = fs::symlink_status(local_);
  const std::string before =
      status.type() == fs::file_type::regular ? testing::ReadFile(local_) : "";
  const DatabasePlace place = LocateReferenceDatabase(working_, installed_);
  const bool working = GetParam().chosen == Chosen::kWorking;
  EXPECT_EQ(place.path, working ? local_ : installed_);
  if (GetParam().working != File::kMissing) {
    EXPECT_EQ(place.searched, std::vector<fs::path>{local_}) << "the installed one is not tried";
  } else {
    EXPECT_EQ(place.searched, (std::vector<fs::path>{local_, installed_}));
  }
  EXPECT_EQ(fs::symlink_status(local_).type(), status.type()) << "looking changes nothing";
  if (status.type() == fs::file_type::regular) {
    EXPECT_EQ(testing::ReadFile(local_), before);
  }
  EXPECT_EQ(fs::exists(installed_), GetParam().installed != File::kMissing);
}

// The chosen file's own answer: names, or its error; never the other file's names.
TEST_P(LocationTest, TheChosenFileAnswersOrFailsWithItsOwnError) {
  const DatabasePlace place = LocateReferenceDatabase(working_, installed_);
  CompanyNameLookup lookup(place, test::BuildJetReader());
  const test::Outcome outcome =
      test::Within(std::chrono::seconds(20), [&] { return lookup.EnglishName("1120"); });
  const File chosen =
      GetParam().chosen == Chosen::kWorking ? GetParam().working : GetParam().installed;
  if (chosen == File::kSqlite || chosen == File::kJet) {
    EXPECT_EQ(outcome, test::Name("Al Rajhi Bank"));
  } else if (chosen == File::kMissing) {
    EXPECT_EQ(outcome, test::Error(local_.string() + ": no such file, nor " + installed_.string()));
  } else {
    EXPECT_TRUE(outcome.failed) << outcome;
    EXPECT_TRUE(outcome.text.starts_with(place.path.string() + ": ")) << outcome;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LocationTest,
    ::testing::Values(
        LocationCase{"BothSqlite", File::kSqlite, File::kSqlite, Chosen::kWorking},
        LocationCase{"WorkingJet", File::kJet, File::kSqlite, Chosen::kWorking},
        LocationCase{"OnlyWorking", File::kSqlite, File::kMissing, Chosen::kWorking},
        LocationCase{"OnlyInstalled", File::kMissing, File::kSqlite, Chosen::kInstalled},
        LocationCase{"InstalledJet", File::kMissing, File::kJet, Chosen::kInstalled},
        // The user's own file fails rather than being swapped for the installed one.
        LocationCase{"WorkingDamaged", File::kDamaged, File::kSqlite, Chosen::kWorking},
        LocationCase{"WorkingIsAFolder", File::kFolder, File::kSqlite, Chosen::kWorking},
        LocationCase{"WorkingIsADanglingLink", File::kDanglingLink, File::kSqlite,
                     Chosen::kWorking},
        LocationCase{"Neither", File::kMissing, File::kMissing, Chosen::kWorking},
        LocationCase{"BothDamaged", File::kDamaged, File::kDamaged, Chosen::kWorking},
        LocationCase{"InstalledDamaged", File::kMissing, File::kDamaged, Chosen::kInstalled}),
    [](const auto& info) { return info.param.label; });

TEST(LocationTest, DefaultsToTheBareNameInTheProcessWorkingDirectory) {
  testing::TempDir dir;
  const fs::path installed = dir.path() / "installed.mdb";
  Put(File::kSqlite, installed);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const fs::path without_local = LocateReferenceDatabase({}, installed).path;
  Put(File::kSqlite, kReferenceDatabaseFile);
  const fs::path with_local = LocateReferenceDatabase({}, installed).path;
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
