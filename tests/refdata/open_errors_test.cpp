// Files that are neither SQLite nor Jet 4 fail at open, name what they are, and stay unchanged.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {
using namespace std::string_literals;

// An Access header: signature at byte 4, engine version at 0x14, padded like a real page.
std::string AccessHeader(const std::string& signature, char version) {
  std::string page = "\x00\x01\x00\x00"s + signature + "\x00"s;
  page.resize(0x14, '\0');
  page += version;
  page.resize(4096, '\0');
  return page;
}

struct UnreadableCase {
  std::string label;
  std::string bytes;
  std::string found;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFileTest, FailsAtOpenNamingWhatWasFound) {
  test::TempDir dir;
  const auto path = dir.path() / kReferenceDatabaseFile;
  test::WriteBytes(path, GetParam().bytes);
  try {
    ReferenceDatabase::Open(path);
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              path.string() + ": not a database this program can read (" + GetParam().found + ")");
  }
  EXPECT_EQ(test::Snapshot(dir.path()),
            (std::map<std::string, std::string>{{kReferenceDatabaseFile, GetParam().bytes}}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"Empty", "", "an empty file"},
        UnreadableCase{"Text", "id,name_en\n1120,Al Rajhi Bank\n", "an unknown format"},
        UnreadableCase{"CutSqliteHeader", "SQLite format", "an unknown format"},
        UnreadableCase{"Access2007", AccessHeader("Standard ACE DB", 2), "an Access 2007 file"},
        UnreadableCase{"Access2010", AccessHeader("Standard ACE DB", 3), "an Access 2010 file"},
        UnreadableCase{"Access97", AccessHeader("Standard Jet DB", 0), "an Access 97 (Jet 3) file"},
        UnreadableCase{"JetHeaderCutBeforeVersion",
                       AccessHeader("Standard Jet DB", 1).substr(0, 20), "an unknown format"}),
    [](const auto& info) { return info.param.label; });

TEST(OpenTest, DirectoryIsAnError) {
  test::TempDir dir;
  try {
    ReferenceDatabase::Open(dir.path());
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.path().string() + ": cannot read the file: Is a directory");
  }
}

}  // namespace
}  // namespace tdwl::refdata
