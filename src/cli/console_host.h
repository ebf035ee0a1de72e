#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/import_options.h"
#include "import/run_host.h"

namespace tdwl::cli {

// The terminal's side of a run: the ticked sources come from the command line, reports are
// printed, sounds are not played.
class ConsoleHost : public RunHost {
 public:
  explicit ConsoleHost(const ImportOptions& options, std::FILE* out = stdout,
                       std::FILE* err = stderr)
      : options_(options), out_(out), err_(err) {}

  bool IsTicked(SourceId source) override { return options_.IsTicked(source); }
  bool ReportCompleted(const CompletedRun& run) override;
  bool ReportFailed(const FailedRun& run) override;
  void PlaySound(std::string_view) override {}

  bool completed() const { return completed_.has_value(); }
  bool failed() const { return failed_; }

 private:
  const ImportOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  std::optional<std::string> completed_;
  bool failed_ = false;
};

}  // namespace tdwl::cli
