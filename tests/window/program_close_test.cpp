// The real program, closed while its run waits for a portal that never replies.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "window/run_window_fixture.h"

extern char** environ;

namespace tdwl::testing {
namespace {

using portal::Fault;
using SteadyClock = std::chrono::steady_clock;

// fork and exec by hand: the child does nothing but redirect, chdir and exec, which also keeps
// ThreadSanitizer content with a fork from a process that has threads.
pid_t Spawn(const std::filesystem::path& directory, const std::filesystem::path& error_file,
            const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_strings = extra_env;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp, argv;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = directory.string(), errors = error_file.string();

  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or nothing when the child had not ended by the deadline.
std::optional<int> WaitForExit(pid_t pid, SteadyClock::duration timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  int status = 0;
  while (SteadyClock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

struct CloseCase {
  const char* name;
  const char* close_after_ms;
  bool inside_fetch;  // the close comes while the run waits for the portal
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ProgramClosedDuringARun : public RunWindowTest,
                                public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ProgramClosedDuringARun, EndsAtOnceWithStatusZeroAndNoFile) {
  const CloseCase c = GetParam();
  server_.SetFault(PageOf(SourceId::General), Fault::NeverReply());
  const std::filesystem::path errors = dir_.string() + ".stderr";
  const auto started = SteadyClock::now();
  const pid_t pid =
      Spawn(dir_, errors, {TDWL_PROGRAM, "--autostart-close-after-ms", c.close_after_ms},
            {"QT_QPA_PLATFORM=offscreen", "TDWL_PORTAL_URL=" + server_.url()});
  ASSERT_GT(pid, 0);

  const bool asked = !c.inside_fetch || WaitForRequestOf(SourceId::General);
  const auto asked_at = SteadyClock::now();
  std::optional<int> status = WaitForExit(pid, std::chrono::seconds(10));
  const auto took = SteadyClock::now() - (c.inside_fetch ? asked_at : started);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::stringstream error_text;
  error_text << std::ifstream(errors).rdbuf();
  std::filesystem::remove(errors);

  ASSERT_TRUE(asked) << "the program's run never asked the portal\n" << error_text.str();
  ASSERT_TRUE(status.has_value()) << "the program waited for its run\n" << error_text.str();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                  << error_text.str();
  EXPECT_EQ(WEXITSTATUS(*status), 0) << error_text.str();
  EXPECT_LT(took, std::chrono::seconds(c.inside_fetch ? 3 : 8));
  EXPECT_EQ(error_text.str().find("Sanitizer"), std::string::npos) << error_text.str();
  EXPECT_EQ(error_text.str().find("QThread"), std::string::npos) << error_text.str();
  EXPECT_TRUE(Files().empty()) << "no quote file, whole or partial";
  EXPECT_LE(RequestedPages().size(), 1u);
}

// Closed at once, the run may be waiting for the window's thread to read its first box when that
// thread stops serving calls; closed later, it waits for the portal.
INSTANTIATE_TEST_SUITE_P(Moments, ProgramClosedDuringARun,
                         ::testing::Values(CloseCase{"AtOnce", "0", false},
                                           CloseCase{"DuringTheFetch", "300", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tdwl::testing
