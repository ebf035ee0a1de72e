#include "cli/console_host.h"

#include <string>

#include "cli/console_text.h"
#include "import/status_texts.h"

namespace tdwl::cli {

bool ConsoleHost::ReportCompleted(const CompletedRun& run) {
  console::Write(out_, run.file_name + "\n");
  return true;
}

void ConsoleHost::ReportSkipped(const SkippedRun& run) {
  std::fprintf(out_, "%s\n", run.text.c_str());
  std::fflush(out_);
}

bool ConsoleHost::ReportFailed(const FailedRun&) {
  // The cause follows in the run's log, on standard error too: printed here, it came twice.
  console::Write(err_, "tdwl-import: " + std::string(kStatusFailed) + "\n");
  return true;
}

}  // namespace tdwl::cli
