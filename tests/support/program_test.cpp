#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sample_portal.h"
#include "support/http_probe.h"

extern char** environ;

namespace tdwl::portal {
namespace {

using namespace std::chrono_literals;

// The program under test with its stdout on a pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), TDWL_SAMPLE_PORTAL_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    if (rc != 0) throw std::runtime_error("cannot start " + std::string(argv[0]));
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) fclose(stdout_);
  }

  std::string Line() {
    char line[512] = {};
    return fgets(line, sizeof line, stdout_) ? line : "";
  }
  std::string Rest() {
    std::string all;
    for (int c; (c = fgetc(stdout_)) != EOF;) all.push_back(char(c));
    return all;
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit status, or -1 when the program neither exits nor dies within `limit`.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      rusage usage{};
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        pid_ = -1;
        peak_kib_ = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  // The peak resident memory of the program, once Wait has seen it end.
  long peak_kib() const { return peak_kib_; }

 private:
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
  long peak_kib_ = 0;
};

class ProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTest, ServesTheVariantsPagesAndExitsCleanlyOnASignal) {
  const std::filesystem::path port_file =
      std::filesystem::temp_directory_path() / ("tdwl-portal-" + std::to_string(getpid()) + ".url");
  std::filesystem::remove(port_file);
  Program program({"--port", "0", "--variant", "9", "--port-file", port_file.string()});

  const std::string line = program.Line();
  const std::string prefix = "tdwl-sample-portal: listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  ASSERT_EQ(line.back(), '\n');
  const std::string base =
      line.substr(line.find("http://"), line.size() - line.find("http://") - 1);
  std::ifstream file(port_file);
  std::string written;
  std::getline(file, written);
  EXPECT_EQ(written, base);
  std::filesystem::remove(port_file);
  const probe::CurlReply reply = probe::CurlGet(base + IndexPageTarget("TSSI"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, SectorPage(ExpectedIndexValues(9, "TSSI")));

  program.Signal(GetParam());
  EXPECT_EQ(program.Wait(5s), 0);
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
  Program program(
      {"--port", "0", "--fault", "companies=huge:1G:chunked", "--fault", "TBSI=status:500"});
  const std::string line = program.Line();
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
  ASSERT_EQ(program.Wait(5s), 0);
  EXPECT_LT(program.peak_kib(), 64 * 1024) << "the body is held in memory";
}

TEST(Program, HelpAndBadArguments) {
  Program help({"--help"});
  const std::string text = help.Rest();
  EXPECT_NE(text.find("Usage: tdwl-sample-portal [--port N] [--variant N] [--port-file PATH] "
                      "[--fault PAGE=FAULT]..."),
            std::string::npos);
  for (const char* form :
       {"status:CODE", "never-reply", "huge:BYTES[:length|chunked|close]", "trickle:BYTES:MS"}) {
    EXPECT_NE(text.find(form), std::string::npos) << form;
  }
  EXPECT_EQ(help.Wait(5s), 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"--port", "70000"},
                                        {"--port", "x"},
                                        {"--variant"},
                                        {"--bogus"},
                                        {"--fault", "companies=bogus"},
                                        {"--fault"}}) {
    Program bad(args);
    EXPECT_EQ(bad.Rest(), "");
    EXPECT_EQ(bad.Wait(5s), 2) << args[0];
  }
}

}  // namespace
}  // namespace tdwl::portal
