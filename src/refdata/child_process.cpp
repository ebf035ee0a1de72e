#include "refdata/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "refdata/descriptor.h"

extern char** environ;

namespace tdwl::refdata {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait between two looks at whether the caller wants the child stopped.
constexpr std::chrono::milliseconds kInterruptCheck{50};

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void Check(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

class FileActions {
 public:
  FileActions() {
    Check(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { Check(posix_spawnattr_init(&attributes_), "posix_spawnattr_init"); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A started child that is killed and reaped however the caller leaves.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!reaped_) Kill();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status once the child has ended, or false when it is still running.
  bool TryReap(int& status) {
    for (;;) {
      const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
      if (rc == pid_) return reaped_ = true;
      if (rc == 0) return false;
      if (errno != EINTR) ThrowErrno("waitpid");
    }
  }

  void Kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            int output) {
  FileActions actions;
  Check(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        "posix_spawn_file_actions_addopen");
  Check(posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO),
        "posix_spawn_file_actions_adddup2");
  Check(posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0),
        "posix_spawn_file_actions_addopen");
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors of the program that lack close-on-exec stay out of the child.
  Check(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
        "posix_spawn_file_actions_addclosefrom_np");
#endif

  // The child starts with no signal blocked and the usual actions, whatever the calling thread
  // blocks or the program catches.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM}) {
    sigaddset(&defaults, signal);
  }
  Check(posix_spawnattr_setsigmask(attributes.get(), &none), "posix_spawnattr_setsigmask");
  Check(posix_spawnattr_setsigdefault(attributes.get(), &defaults),
        "posix_spawnattr_setsigdefault");
  Check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawnattr_setflags");

  std::string path = program.string();
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv{path.data()};
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  Check(posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ),
        "posix_spawn");
  return pid;
}

int MillisecondsUntil(Clock::time_point deadline, std::chrono::milliseconds most) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, most.count()));
}

ChildResult Ended(int status, std::string output) {
  if (WIFSIGNALED(status))
    return {ChildResult::End::kSignalled, WTERMSIG(status), std::move(output)};
  return {ChildResult::End::kExited, WEXITSTATUS(status), std::move(output)};
}

}  // namespace

ChildResult RunCapturingOutput(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds time_limit, std::size_t max_output,
                               const std::function<bool()>& interrupted) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::chrono::milliseconds longest_wait =
      interrupted ? kInterruptCheck : std::chrono::milliseconds(60'000);
  const auto stopped = [&interrupted] { return interrupted && interrupted(); };
  int ends[2];
  // Close-on-exec, so that a child another thread starts meanwhile cannot hold the pipe open.
  if (::pipe2(ends, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  Descriptor from_child(ends[0]);
  Descriptor to_parent(ends[1]);
  Child child(Spawn(program, arguments, to_parent.get()));
  to_parent.Close();

  std::string output;
  char buffer[64 * 1024];
  for (;;) {
    if (stopped()) {
      child.Kill();
      return {ChildResult::End::kInterrupted, 0, std::move(output)};
    }
    if (Clock::now() >= deadline) {
      child.Kill();
      return {ChildResult::End::kTimedOut, 0, std::move(output)};
    }
    pollfd ready{from_child.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, MillisecondsUntil(deadline, longest_wait));
    if (polled < 0 && errno != EINTR) ThrowErrno("poll");
    if (polled <= 0) continue;
    const ssize_t got = ::read(from_child.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ThrowErrno("read");
    }
    if (static_cast<std::size_t>(got) > max_output - output.size()) {
      child.Kill();
      return {ChildResult::End::kTooMuchOutput, 0, std::move(output)};
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }

  // Its output is closed; it may still be running.
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    int status = 0;
    if (child.TryReap(status)) return Ended(status, std::move(output));
    if (stopped()) {
      child.Kill();
      return {ChildResult::End::kInterrupted, 0, std::move(output)};
    }
    if (Clock::now() >= deadline) {
      child.Kill();
      return {ChildResult::End::kTimedOut, 0, std::move(output)};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

}  // namespace tdwl::refdata
