#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/log/log_sink.h"
#include "import/log/run_log.h"
#include "import/net/page_fetcher.h"
#include "import/net/portal_address.h"
#include "import/output/date_formats.h"
#include "import/output/quote_date.h"
#include "import/output/quote_file.h"
#include "import/output/quote_line.h"
#include "import/output/quote_text.h"
#include "import/page/index_sources.h"
#include "import/page/page_scanner.h"
#include "import/page/quote_fields.h"
#include "import/page/quote_source.h"
#include "import/run/clock.h"
#include "import/run/company_names.h"
#include "import/run/run_host.h"
#include "import/run/run_outcome.h"
#include "import/run/stop_flag.h"

namespace tdwl {

struct RunSettings {
  ColumnOrder order = ColumnOrder::AmiBroker;
  PortalAddress portal = DefaultPortal();
  DateFormats formats;
  std::filesystem::path directory = ".";  // where the quote file goes
  // The clock's reading when the run starts, when its caller took it already (tdwl-import's
  // weekend check reads the same moment); empty: the run reads the clock as it starts.
  std::optional<LocalDateTime> start = std::nullopt;
  // Write nothing when the quotes equal those of the order's newest file in the folder.
  bool skip_unchanged = false;
};

// What a run works with; each run owns its own fetcher and name lookup.
struct RunParts {
  RunHost* host = nullptr;
  StopFlagPtr stop;
  std::unique_ptr<PageFetcher> fetcher;
  std::unique_ptr<CompanyNames> names;  // needed by MetaStock runs that read companies
  Clock* clock = nullptr;
  LogSink log = LogToStandardError;
  // Told of each step of writing the quote file, on the run's thread. Empty: nothing.
  std::function<void(QuoteFileStep)> on_write_step;
  const RunLog* run_log = nullptr;  // not owned; the run's outcome goes there when set
  // The run's line, shared with whoever may end the program before the run ends. Empty: the
  // run's alone.
  std::shared_ptr<RunLogEntry> log_entry;
  // A step after the quote file is in place, given its full path, on the run's thread before the
  // run's line is written and its completion reported. It may take long and must end at the
  // run's stop request. Empty: none.
  std::function<FileHandover(const std::filesystem::path&)> after_file;
  // The reference database a MetaStock run reads its names from, for the run log. Empty: none.
  std::filesystem::path reference_database;
};

// One import: visits the ten sources in order, reads the ticked ones, writes the day's quote file
// and reports to the host. Runs once; Start makes a new one each time.
class ImportRun {
 public:
  ImportRun(RunSettings settings, RunParts parts);

  // The whole run; reports through the host and never throws. Completed, Partial (written, with
  // company rows left out), Failed or Stopped.
  RunOutcome Execute();

  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

 private:
  // Throws RunStopped when a stop was requested.
  void CheckStop();
  // One GET whose body `read` reads from the scanner as it arrives; the rest of the body is then
  // taken to its end. Throws on failure, RunStopped on a stop.
  void ReadPage(const std::string& url, const std::function<void()>& read);
  void ReadIndex(const IndexSource& source);
  // One line per "symbol=" of the all-companies page, in page order.
  void ReadCompanies();
  // MetaStock order with the companies ticked: opens the reference database before the first
  // request, so that one that cannot be read fails the run at once, not after the index pages.
  void OpenCompanyNames();
  // Appends the company's English name (MetaStock order); throws on a database error.
  void AppendEnglishName(std::string_view symbol, std::string& out);
  // Checks the stop request, then appends one line in the run's column order. A MetaStock
  // company line waits for its name in unnamed_ (see WriteNamedLines).
  void AppendQuoteLine(const QuoteFields& fields, bool company = false);
  // Once the all-companies page has come: the names looked up, all in one go, and the waiting
  // lines written with them, so that the reference database is held for the lookups alone, not
  // for the download.
  void WriteNamedLines();
  // Throws RunStopped when the write was stopped before its commit point.
  void FinishFile();
  // The newest earlier file when it holds the same quotes as the finished file; nothing
  // otherwise.
  std::optional<std::filesystem::path> UnchangedFile();
  // Failed, or Stopped when the failure came with a stop request.
  RunOutcome ReportFailure(const std::string& cause, FailureKind kind);
  // Completed, or Partial when rows were left out.
  RunOutcome ReportCompletion(const std::string& file_name);
  void ReportSkipped(const std::filesystem::path& same_as);
  // Also keeps why the log got no line, for the report.
  void RecordOutcome(RunOutcome outcome, std::string_view detail);
  // True when the run's line is this run's to write; claimed at the latest once its file stands.
  bool OwnsLogLine();

  RunSettings settings_;
  RunParts parts_;
  PageScanner scanner_;
  std::unique_ptr<QuoteFileWriter> file_;  // the lines as they are made
  QuoteText unnamed_;                      // MetaStock company lines, their names still empty
  QuoteDate date_;                         // taken once, as the run starts
  std::optional<SourceId> source_;
  std::string url_;
  std::optional<bool> owns_log_line_;
  std::string log_problem_;
  RowReport rows_;
  // AmiBroker company lines taken back as the file is finished (rows off the page's usual count).
  std::vector<std::size_t> left_out_lines_;
  bool ticked_any_ = false;
};

}  // namespace tdwl
