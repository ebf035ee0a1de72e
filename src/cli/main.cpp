// tdwl-import: the import run from a terminal or a scheduler.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/before_run.h"
#include "cli/console_host.h"
#include "cli/exit_status.h"
#include "cli/import_options.h"
#include "cli/run_setup.h"
#include "import/curl_fetcher.h"
#include "import/import_run.h"
#include "import/run_log.h"

namespace {

tdwl::StopFlag* g_stop = nullptr;

extern "C" void OnStopSignal(int) {
  if (g_stop) g_stop->RequestStop();
}

void InstallStopSignals() {
#if !defined(_WIN32)
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#else
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tdwl;
  const auto started = std::chrono::steady_clock::now();  // --timeout counts from here
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  cli::ImportOptions options;
  RunSettings settings;
  try {
    options = cli::ParseImportArguments(arguments);
    if (options.help) {
      std::fputs(cli::UsageText().c_str(), stdout);
      return 0;
    }
    settings.portal = options.portal ? PortalFromUrl(*options.portal) : PortalFromEnvironment();
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "tdwl-import: %s\n\n%s", error.what(), cli::UsageText().c_str());
    return cli::kExitBadArguments;
  }
  settings.order = options.order;
  settings.formats = SystemDateFormats();
  settings.directory = options.output_dir.value_or(".");
  const RunLog run_log(DefaultRunLogPath(), "tdwl-import");
  if (auto status = cli::SettleBeforeTheRun(options, settings.formats, run_log,
                                            std::chrono::system_clock::now())) {
    return *status;
  }

  auto stop = std::make_shared<StopFlag>();
  g_stop = stop.get();
  InstallStopSignals();

  cli::ConsoleHost host(options);
  SystemClock clock;
  RunParts parts;
  parts.host = &host;
  parts.stop = stop;
  std::optional<RunDeadline> deadline;
  if (options.timeout) deadline = RunDeadline{started, *options.timeout};
  parts.fetcher = MakeCurlFetcher(stop, {options.verbose, LogToStandardError}, deadline);
  parts.clock = &clock;
  parts.run_log = &run_log;
  if (options.order == ColumnOrder::MetaStock) cli::SetUpCompanyNames(options, deadline, parts);
  ImportRun run(std::move(settings), std::move(parts));
  return cli::ExitStatus(run.Execute());
}
