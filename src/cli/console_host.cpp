#include "cli/console_host.h"

#include <cerrno>
#include <cstring>

#include "import/status_texts.h"

namespace tdwl::cli {

bool ConsoleHost::ReportCompleted(const CompletedRun& run) {
  // A closed or full output does not undo the file: said where it can be, and the run stays done.
  errno = 0;
  const bool printed = std::fprintf(out_, "%s\n", run.file_name.c_str()) >= 0 &&
                       std::fflush(out_) == 0 && !std::ferror(out_);
  if (!printed) {
    const int cause = errno ? errno : EIO;
    std::clearerr(out_);
    std::fprintf(err_, "tdwl-import: %s is written, but its name could not be printed: %s\n",
                 run.full_path.string().c_str(), std::strerror(cause));
    std::fflush(err_);
  }
  return true;
}

bool ConsoleHost::ReportFailed(const FailedRun&) {
  // The cause follows in the run's log, on standard error too: printed here, it came twice.
  std::fprintf(err_, "%.*s\n", int(kStatusFailed.size()), kStatusFailed.data());
  std::fflush(err_);
  return true;
}

}  // namespace tdwl::cli
