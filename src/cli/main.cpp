// tdwl-import: the import run from a terminal or a scheduler.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/amibroker_import.h"
#include "cli/before_run.h"
#include "cli/console_host.h"
#include "cli/console_text.h"
#include "cli/exit_status.h"
#include "cli/import_options.h"
#include "cli/run_setup.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "import/log/run_log.h"
#include "import/net/curl_fetcher.h"
#include "import/run/import_run.h"

namespace {

constexpr std::string_view kProgram = "tdwl-import";

// The log of the run and its requests, under the program's own name.
void Log(std::string_view line) { tdwl::console::Complain(kProgram, line); }

// The program's work, every object of it gone when this returns: its files written and closed,
// its connections and child processes ended.
int Import(int argc, char** argv) {
  using namespace tdwl;
  // Before anything opens a descriptor or starts a thread.
  console::OpenMissingStandardStreams();
  const StopFlagPtr stop = cli::TakeStopSignals();
  const auto started = std::chrono::steady_clock::now();  // --timeout counts from here
  const std::vector<std::string> given = console::Arguments(argc, argv);
  const std::vector<std::string_view> arguments(given.begin(), given.end());
  cli::ImportOptions options;
  RunSettings settings;
  try {
    options = cli::ParseImportArguments(arguments);
    if (options.help) {
      console::Write(stdout, cli::UsageText());
      return 0;
    }
    if (options.version) {
      console::Write(stdout,
                     std::string(kProgram) + " " + std::string(console::ProgramVersion()) + "\n");
      return 0;
    }
    settings.portal = options.portal ? PortalFromUrl(*options.portal) : PortalFromEnvironment();
  } catch (const std::invalid_argument& error) {
    // The error stays in sight; the whole help would scroll it away.
    console::Complain(kProgram, error.what());
    console::Write(stderr, cli::UsageHint() + "\n");
    return cli::kExitBadArguments;
  }
  settings.order = options.order;
  settings.formats = SystemDateFormats();
  settings.directory = options.output_dir.value_or(".");
  settings.skip_unchanged = options.skip_unchanged;
  // One reading for the weekend check and the file's date, so that both see the same day.
  SystemClock clock;
  settings.start = clock.Now();
  const RunLog run_log(DefaultRunLogPath(), "tdwl-import");
  if (auto status =
          cli::SettleBeforeTheRun(options, settings.formats, run_log, InstantOf(*settings.start))) {
    return *status;
  }

  cli::ConsoleHost host(options);
  RunParts parts;
  parts.host = &host;
  parts.stop = stop;
  std::optional<RunDeadline> deadline;
  if (options.timeout) deadline = RunDeadline{started, *options.timeout};
  parts.fetcher = MakeCurlFetcher(stop, {.verbose = options.verbose, .log = Log}, deadline);
  parts.log = Log;
  parts.clock = &clock;
  parts.run_log = &run_log;
  if (options.order == ColumnOrder::MetaStock) cli::SetUpCompanyNames(options, deadline, parts);
  if (options.into_amibroker) {
    cli::AmiBrokerStep step{settings.formats, std::nullopt, options.amibroker_database, {}};
    if (deadline) step.deadline = deadline->Expiry();
    parts.after_file = [step, stop](const std::filesystem::path& file) {
      return cli::ImportIntoAmiBroker(file, step, *stop);
    };
  }
  ImportRun run(std::move(settings), std::move(parts));
  const RunOutcome outcome = run.Execute();
  if (outcome == RunOutcome::Completed && host.HandoverFailed()) return cli::kExitNotImported;
  return cli::ExitStatus(outcome);
}

// What the libraries do at exit (OpenSSL freeing its tables entry by entry, Qt's and SQLite's
// clean-up) frees memory that the system takes back anyway, and took 0.4 to 0.7 ms of a 15 ms run
// of the portal's ten pages: once the run's own objects are gone, the process ends without it.
// Not in a sanitizer's build, whose leak check and reports run at exit.
[[noreturn]] void EndProcess(int status) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::exit(status);
#else
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) { EndProcess(Import(argc, argv)); }
