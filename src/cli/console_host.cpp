#include "cli/console_host.h"

#include "import/status_texts.h"

namespace tdwl::cli {

bool ConsoleHost::ReportCompleted(const CompletedRun& run) {
  completed_ = run.file_name;
  std::fprintf(out_, "%s\n", run.file_name.c_str());
  std::fflush(out_);
  return true;
}

bool ConsoleHost::ReportFailed(const FailedRun& run) {
  failed_ = true;
  std::fprintf(err_, "%.*s\n%s\n", int(kStatusFailed.size()), kStatusFailed.data(),
               run.cause.c_str());
  std::fflush(err_);
  return true;
}

}  // namespace tdwl::cli
