#include "cli/console_host.h"

#include "import/status_texts.h"

namespace tdwl::cli {

bool ConsoleHost::ReportCompleted(const CompletedRun& run) {
  std::fprintf(out_, "%s\n", run.file_name.c_str());
  std::fflush(out_);
  return true;
}

void ConsoleHost::ReportSkipped(const SkippedRun& run) {
  std::fprintf(out_, "%s\n", run.text.c_str());
  std::fflush(out_);
}

bool ConsoleHost::ReportFailed(const FailedRun&) {
  // The cause follows in the run's log, on standard error too: printed here, it came twice.
  std::fprintf(err_, "%.*s\n", int(kStatusFailed.size()), kStatusFailed.data());
  std::fflush(err_);
  return true;
}

}  // namespace tdwl::cli
