#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/test_files.h"
#include "sample_pages.h"
#include "sample_portal.h"
#include "support/http_probe.h"

namespace tdwl::portal {
namespace {

using namespace std::chrono_literals;
using testing::ChildExit;
using testing::ChildProcess;

ChildProcess StartPortal(std::vector<std::string> args) {
  args.insert(args.begin(), TDWL_SAMPLE_PORTAL_PROGRAM);
  return ChildProcess(args);
}

class ProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTest, ServesTheVariantsPagesAndExitsCleanlyOnASignal) {
  const testing::TempDir dir("tdwl-portal");
  const std::filesystem::path port_file = dir.path() / "url";
  ChildProcess program =
      StartPortal({"--port", "0", "--variant", "9", "--port-file", port_file.string()});

  const std::string line = program.ReadLine(10s);
  const std::string prefix = "tdwl-sample-portal: listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  ASSERT_EQ(line.back(), '\n');
  const std::string base =
      line.substr(line.find("http://"), line.size() - line.find("http://") - 1);
  EXPECT_EQ(testing::ReadFile(port_file), base + "\n");
  const probe::CurlReply reply = probe::CurlGet(base + IndexPageTarget("TSSI"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, SectorPage(ExpectedIndexValues(9, "TSSI")));

  program.Signal(GetParam());
  EXPECT_EQ(program.Wait(5s).status, 0);
  EXPECT_EQ(probe::CurlGet(base + "/").code, CURLE_COULDNT_CONNECT);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("SIGTERM")
                                                        : std::string("SIGINT");
                         });

// Faults from the command line, for end-to-end tests of other programs; a huge body is made as
// it is sent, so the portal's memory stays small while a client reads a gibibyte.
TEST(Program, ServesFaultsFromTheCommandLineAndAHugeBodyInLittleMemory) {
  ChildProcess program = StartPortal(
      {"--port", "0", "--fault", "companies=huge:1G:chunked", "--fault", "TBSI=status:500"});
  const std::string line = program.ReadLine(10s);
  ASSERT_NE(line.find("http://"), std::string::npos) << line;
  const std::string base =
      line.substr(line.find("http://"), line.size() - line.find("http://") - 1);

  const probe::CurlReply huge = probe::CurlGet(base + CompaniesPageTarget(), {{}, 64});
  EXPECT_EQ(huge.code, CURLE_OK) << curl_easy_strerror(huge.code);
  EXPECT_EQ(huge.body_bytes, std::size_t(1) << 30);
  EXPECT_NE(huge.headers.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_EQ(probe::CurlGet(base + IndexPageTarget("TBSI")).status, 500);
  EXPECT_EQ(probe::CurlGet(base + IndexPageTarget("TISI")).status, 200);

  program.Signal(SIGTERM);
  const ChildExit exit = program.Wait(5s);
  ASSERT_EQ(exit.status, 0);
  EXPECT_LT(exit.peak_kib, 64 * 1024) << "the body is held in memory";
}

TEST(Program, HelpAndBadArguments) {
  const ChildExit help = StartPortal({"--help"}).Wait(5s);
  const std::string& text = help.out;
  EXPECT_NE(text.find("Usage: tdwl-sample-portal [--port N] [--variant N] [--port-file PATH] "
                      "[--fault PAGE=FAULT]..."),
            std::string::npos);
  for (const char* form :
       {"status:CODE", "never-reply", "huge:BYTES[:length|chunked|close]", "trickle:BYTES:MS"}) {
    EXPECT_NE(text.find(form), std::string::npos) << form;
  }
  // Every option, its text in one column as in the other programs' help.
  for (const char* option :
       {"\n  --port N            ", "\n  --variant N         ", "\n  --port-file PATH    ",
        "\n  --fault PAGE=FAULT  ", "\n  --help              show this text\n"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.status, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"--port", "70000"},
                                        {"--port", "x"},
                                        {"--variant"},
                                        {"--bogus"},
                                        {"--fault", "companies=bogus"},
                                        {"--fault"}}) {
    const ChildExit bad = StartPortal(args).Wait(5s);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.status, 2) << args[0];
  }
}

}  // namespace
}  // namespace tdwl::portal
