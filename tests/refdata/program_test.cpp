// tdwl-import as a user runs it, with a Jet tdwl.mdb: the build's reader is found beside the
// program, the names reach the quote file, and a damaged file or a thing that is no file fails
// the run at once with the file's name, writing nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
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

  tdwl::testing::ChildProcess StartMetaStock(const std::vector<std::string>& more = {}) {
    std::vector<std::string> command{TDWL_IMPORT, "--order",  "metastock",  "--sources",
                                     "companies", "--portal", portal_.url()};
    command.insert(command.end(), more.begin(), more.end());
    return tdwl::testing::ChildProcess(command, {.directory = dir_});
  }

  // A MetaStock run over the all-companies page in the test's directory, killed past the deadline.
  ChildExit RunMetaStock(std::chrono::seconds deadline = 30s,
                         const std::vector<std::string>& more = {}) {
    ChildExit exit = StartMetaStock(more).Wait(deadline);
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

// A comp_inf that is a view without end keeps the lookup working for ever: --timeout and SIGTERM
// still end the run.
class EndlessViewProgramTest : public JetProgramTest {
 protected:
  void SetUp() override {
    JetProgramTest::SetUp();
    test::WriteEndlessView(db());
  }
};

TEST_F(EndlessViewProgramTest, TheTimeLimitFailsTheRunInTheLookup) {
  const ChildExit ended = RunMetaStock(60s, {"--timeout", "3"});
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_NE(ended.err.find("companies: company names: " + std::string(kReferenceDatabaseFile) +
                           ": timed out after "),
            std::string::npos)
      << ended.err;
  EXPECT_TRUE(QuoteFiles().empty());
}

// Its processor time, from /proc: the lookup spins, nothing else in the run takes much.
std::chrono::milliseconds ProcessorTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  std::getline(stat, field, ')');  // the name may hold spaces
  long ticks = 0;
  for (int i = 3; i <= 15 && stat >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

TEST_F(EndlessViewProgramTest, SigtermEndsTheRunInTheLookup) {
  tdwl::testing::ChildProcess run = StartMetaStock();
  ASSERT_TRUE(portal_.WaitForRequests(1, 30s));
  // Once it has spent a while in the lookup.
  const auto spun = ProcessorTime(run.pid()) + 300ms;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (ProcessorTime(run.pid()) < spun && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  run.Signal(SIGTERM);
  const ChildExit ended = run.Wait(20s);
  EXPECT_TRUE(ended.ended) << "still running after SIGTERM";
  EXPECT_EQ(ended.status, 130) << ended.err;
  EXPECT_TRUE(QuoteFiles().empty());
}

}  // namespace
}  // namespace tdwl::refdata
