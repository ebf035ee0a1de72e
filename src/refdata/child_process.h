#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tdwl::refdata {

struct ChildResult {
  enum class End { kExited, kSignalled, kTimedOut, kTooMuchOutput, kInterrupted };
  End end = End::kExited;
  int code = 0;  // the exit status (kExited) or the signal's number (kSignalled)
  std::string output;
};

// Runs a program without a shell (its argv[0] is its path, the arguments follow as they are),
// standard input and standard error on /dev/null, and returns what it wrote to standard output.
// Kills it once it runs past the time limit or writes more than max_output bytes, or once
// `interrupted` (asked every few tens of milliseconds while it runs) says true; it is always
// reaped before this returns. Throws std::system_error when it cannot be started. POSIX only.
ChildResult RunCapturingOutput(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds time_limit, std::size_t max_output,
                               const std::function<bool()>& interrupted = {});

}  // namespace tdwl::refdata
