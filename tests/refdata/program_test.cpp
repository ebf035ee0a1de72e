// tdwl-import as a user runs it, with a Jet tdwl.mdb: the build's reader is found beside the
// program, the names reach the quote file, and a damaged file or a thing that is no file fails
// the run at once with the file's name, writing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/test_files.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"
#include "sample_portal.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tdwl::testing::ChildExit;

class JetProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tdwl::testing::FreshTestDirectory("tdwl-refdata-program"); }
  void TearDown() override {
    portal_.Stop();
    fs::remove_all(dir_);
  }

  // A MetaStock run over the all-companies page in the test's directory, killed past the deadline.
  ChildExit RunMetaStock(std::chrono::seconds deadline = 30s) {
    ChildExit exit = tdwl::testing::ChildProcess({TDWL_IMPORT, "--order", "metastock", "--sources",
                                                  "companies", "--portal", portal_.url()},
                                                 {.directory = dir_})
                         .Wait(deadline);
    if (!exit.ended)
      ADD_FAILURE() << "tdwl-import still running after " << deadline.count() << " s";
    return exit;
  }

  std::vector<std::string> QuoteFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : tdwl::testing::FileNames(dir_)) {
      if (name.ends_with(".txt")) names.push_back(name);
    }
    return names;
  }

  fs::path db() const { return dir_ / kReferenceDatabaseFile; }

  fs::path dir_;
  tdwl::portal::SamplePortal portal_;
};

TEST_F(JetProgramTest, NamesFromTheJetFileReachTheQuoteFile) {
  test::CopyFixture("tdwl-jet4.mdb", db());
  const ChildExit ended = RunMetaStock();
  ASSERT_EQ(ended.status, 0) << ended.err;
  ASSERT_EQ(QuoteFiles().size(), 1u);
  const std::string file = tdwl::testing::ReadFile(dir_ / QuoteFiles()[0]);
  for (const char* line :
       {"\n1120,Al Rajhi Bank,d,", "\n3030,First Cement Name,d,", "\n4030,  Bahri  ,d,",
        "\n4190,Jarir Marketing Co. \x96 \xcc\xd1\xed\xd1,d,", "\n1030,,d,"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
}

// What a run's lookup then fails with: the cause names the file.
struct BrokenCase {
  std::string label;
  std::function<void(const fs::path&)> make;
  std::string cause;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }

// libmdb dies of SIGSEGV on this one (see damaged_database_test.cpp).
void WriteCrashingJetFile(const fs::path& path) {
  std::string bytes =
      tdwl::testing::ReadFile(std::string(TDWL_REFDATA_TEST_DATA) + "/tdwl-jet4.mdb");
  test::ChangeRandomBytes(bytes, 40, 65, 32);
  tdwl::testing::WriteFile(path, bytes);
}

const BrokenCase kBrokenCases[] = {
    {"DamagedJetFile", WriteCrashingJetFile, ": the reference database is damaged (reading it "},
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     ": not a regular file but a FIFO (named pipe)"},
    {"Directory", [](const fs::path& p) { fs::create_directory(p); },
     ": not a regular file but a directory"},
};

class BrokenDatabaseProgramTest : public JetProgramTest,
                                  public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDatabaseProgramTest, FailsTheRunAtOnceNamingTheFile) {
  GetParam().make(db());
  const auto started = std::chrono::steady_clock::now();
  const ChildExit ended = RunMetaStock(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_NE(ended.err.find(std::string(kReferenceDatabaseFile) + GetParam().cause),
            std::string::npos)
      << ended.err;
  EXPECT_TRUE(QuoteFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenDatabaseProgramTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tdwl::refdata
