// The Jet reader runs as a process of its own. Whatever it does (crash, hang, write nonsense),
// the lookup comes back within its time limit with the names or a clear error, and no process
// of it is left behind. A stand-in reader (fake_jet_reader.cpp) plays each misbehaviour.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/child_process.h"
#include "common/test_files.h"
#include "refdata/jet-reader/reader_protocol.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Error;
using test::Name;
using test::Outcome;
using testing::NoChildProcessLeft;

constexpr auto kTimeLimit = 500ms;
constexpr auto kDeadline = 90s;

JetReaderSettings Fake() { return {TDWL_FAKE_JET_READER, kTimeLimit}; }

std::string Rows(std::initializer_list<std::pair<std::string, std::string>> rows) {
  std::string out;
  for (const auto& [id, name] : rows) jet_reader::AppendRow(out, id, name);
  jet_reader::AppendEnd(out, rows.size());
  return out;
}

const std::string kTwoRows = Rows({{"1120", "Al Rajhi Bank"}, {"2222", "Saudi Aramco"}});

class JetReaderTest : public ::testing::Test {
 protected:
  // A Jet file for the stand-in reader: the header page, then its script.
  fs::path Script(const std::string& script) {
    testing::WriteFile(path_, test::AccessHeader("Standard Jet DB", 1) + script);
    return path_;
  }
  Outcome LookUp(const std::string& symbol, const JetReaderSettings& reader = Fake()) {
    CompanyNameLookup lookup(path_, reader);
    return test::Within(kDeadline, [&] { return lookup.EnglishName(symbol); });
  }
  std::string Damaged(const std::string& why) const {
    return path_.string() + ": the reference database is damaged (" + why + ")";
  }

  testing::TempDir dir_;
  fs::path path_ = dir_.path() / kReferenceDatabaseFile;
};

TEST_F(JetReaderTest, RowsFromTheReaderKeepTheLookupsMeaning) {
  Script("exit 0\n" + Rows({{"1120", "Al Rajhi Bank"},
                            {"3030", "First Cement Name"},
                            {"3030", "Second Cement Name"},
                            {"9001", ""},
                            {"4190", "Jarir \u2013 \u062C\u0631\u064A\u0631"}}));
  CompanyNameLookup lookup(path_, Fake());
  EXPECT_EQ(lookup.EnglishName("1120"), "Al Rajhi Bank");
  EXPECT_EQ(lookup.EnglishName("3030"), "First Cement Name");
  EXPECT_EQ(lookup.EnglishName("9001"), "");
  EXPECT_EQ(lookup.EnglishName("4190"), "Jarir \x96 \xcc\xd1\xed\xd1");
  EXPECT_EQ(lookup.EnglishName("5555"), "");
  EXPECT_TRUE(NoChildProcessLeft());
}

struct Misbehaviour {
  std::string label;
  std::string script;
  std::string why;  // in "the reference database is damaged (...)"
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.label; }

const std::string kLate = "reading it took longer than 500 ms";
const std::string kMalformed = "reading it gave malformed rows";

const Misbehaviour kMisbehaviours[] = {
    {"Crashes", "crash\n", "reading it stopped on signal 11, Segmentation fault"},
    {"CrashesAfterItsRows", "crash\n" + kTwoRows,
     "reading it stopped on signal 11, Segmentation fault"},
    {"Hangs", "hang\n", kLate},
    {"HangsAfterItsRows", "hang\n" + kTwoRows, kLate},
    {"ClosesItsOutputAndHangs", "close-and-hang\n" + kTwoRows, kLate},
    {"FailsWithAStatusOfItsOwn", "exit 1\n", "reading it failed with status 1"},
    {"WritesRowsButFails", "exit 3\n" + kTwoRows, "reading it failed with status 3"},
    {"WritesNothing", "exit 0\n", kMalformed},
    {"StopsBeforeTheEndMark", "exit 0\n" + kTwoRows.substr(0, kTwoRows.find('E')), kMalformed},
    {"StopsInsideAField", "exit 0\nR4:112013:Al Raj", kMalformed},
    {"RowAfterTheEndMark", "exit 0\n" + Rows({{"1120", "Al Rajhi Bank"}}) + "R1:x1:y", kMalformed},
    {"EndMarkWithAnotherCount", "exit 0\nR4:112013:Al Rajhi BankE2:", kMalformed},
    {"NegativeLength", "exit 0\nR-1:", kMalformed},
    {"LengthOfElevenDigits", "exit 0\nR12345678901:", kMalformed},
    {"UnknownRecord", "exit 0\nX4:1120", kMalformed},
    {"WritesText", "exit 0\nid,name_en\n1120,Al Rajhi Bank\n", kMalformed},
};

class MisbehavingReaderTest : public JetReaderTest,
                              public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(MisbehavingReaderTest, LookupFailsAsDamagedWithinTheTimeLimit) {
  Script(GetParam().script);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(LookUp("1120"), Error(Damaged(GetParam().why)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kTimeLimit + 2s);
  EXPECT_TRUE(NoChildProcessLeft());
}

INSTANTIATE_TEST_SUITE_P(Readers, MisbehavingReaderTest, ::testing::ValuesIn(kMisbehaviours),
                         [](const auto& info) { return info.param.label; });

// Its own test: the time limit must leave room to write the 64 MiB, also in sanitized builds.
TEST_F(JetReaderTest, AReaderThatWritesWithoutEndIsStoppedPastTheOutputLimit) {
  Script("flood\n");
  EXPECT_EQ(LookUp("1120", {TDWL_FAKE_JET_READER, 60s}),
            Error(Damaged("table comp_inf holds more than 64 MiB")));
  EXPECT_TRUE(NoChildProcessLeft());
}

TEST_F(JetReaderTest, ALateReaderIsStoppedAtTheLimitNotBefore) {
  Script("hang\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(LookUp("1120"), Error(Damaged(kLate)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, kTimeLimit);
}

// The reader's own statuses: the file cannot be opened (the opening's error), or the table or a
// column is missing (the lookups' error, as for an SQLite file).
struct StatusCase {
  int status;
  std::string text;
  bool at_lookup;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status; }

class ReaderStatusTest : public JetReaderTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ReaderStatusTest, IsReportedWithTheFilesName) {
  Script("exit " + std::to_string(GetParam().status) + "\n");
  const Outcome expected = Error(path_.string() + ": " + GetParam().text);
  const Outcome opening = test::Within(kDeadline, [&] {
    ReferenceDatabase::Open(path_, Fake());
    return std::string("opened");
  });
  if (GetParam().at_lookup) {
    EXPECT_EQ(opening, Name("opened"));
    EXPECT_EQ(LookUp("1120"), expected);
  } else {
    EXPECT_EQ(opening, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ReaderStatusTest,
    ::testing::Values(StatusCase{jet_reader::kNotRegularFile, "not a regular file", false},
                      StatusCase{jet_reader::kCannotOpen, "cannot open the Jet database", false},
                      StatusCase{jet_reader::kNoTable, "no table comp_inf in the database", true},
                      StatusCase{jet_reader::kCannotReadColumns,
                                 "cannot read the columns of table comp_inf", true},
                      StatusCase{jet_reader::kNoIdColumn, "no column id in table comp_inf", true},
                      StatusCase{jet_reader::kNoNameColumn, "no column name_en in table comp_inf",
                                 true}),
    [](const auto& info) { return std::to_string(info.param.status); });

// The file's name is one argument of the reader as it stands: no shell reads it.
TEST_F(JetReaderTest, TheFilesNameReachesTheReaderAsItIs) {
  const fs::path odd = dir_.path() / "a b;$(touch made) `touch made` 'q\" *";
  fs::create_directory(odd);
  path_ = odd / kReferenceDatabaseFile;
  Script("echo-arguments\n");
  EXPECT_EQ(LookUp(path_.string()), Name("1"));
  EXPECT_EQ(LookUp("arguments"), Name("1"));
  EXPECT_FALSE(fs::exists(dir_.path() / "made"));
  EXPECT_FALSE(fs::exists("made"));

  fs::remove(path_);
  test::CopyFixture("tdwl-jet4.mdb", path_);
  EXPECT_EQ(LookUp("1120", test::BuildJetReader()), Name("Al Rajhi Bank"));
}

TEST_F(JetReaderTest, AReaderThatCannotBeStartedIsNamed) {
  test::CopyFixture("tdwl-jet4.mdb", path_);
  const fs::path missing = dir_.path() / "no-such-reader";
  EXPECT_EQ(
      LookUp("1120", {missing, kTimeLimit}),
      Error(path_.string() + ": cannot run " + missing.string() + ": No such file or directory"));
}

// Here the reader is neither beside the test program nor installed (unless this machine has
// the program installed).
TEST_F(JetReaderTest, WithoutAReaderTheLookupSaysWhereItLooked) {
  const fs::path installed = fs::path(TDWL_JET_READER_DIR) / jet_reader::kProgramName;
  if (fs::exists(installed)) GTEST_SKIP() << installed << " is installed";
  test::CopyFixture("tdwl-jet4.mdb", path_);
  EXPECT_EQ(LookUp("1120", JetReaderSettings{}),
            Error(path_.string() + ": cannot read Jet databases: tdwl-jet-reader is neither " +
                  "beside this program nor in " + TDWL_JET_READER_DIR));
}

// A FIFO put in the file's place after the lookup looked at it: the real reader refuses it too,
// at once.
TEST_F(JetReaderTest, TheRealReaderRefusesAFifoAtOnce) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  const Outcome outcome = test::Within(kDeadline, [&] {
    ReadJetCompanyRows(path_, test::BuildJetReader(kTimeLimit));
    return std::string("read");
  });
  EXPECT_EQ(outcome, Error(path_.string() + ": not a regular file"));
  EXPECT_TRUE(NoChildProcessLeft());
}

}  // namespace
}  // namespace tdwl::refdata
