#include "import/import_run.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "import/company_quotes.h"
#include "import/index_quotes.h"
#include "import/index_sources.h"
#include "import/quote_file.h"

namespace tdwl {

namespace {

// A failure of the company-name lookup: its cause names the reference database, not the page.
class NameLookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path made absolute, for the log and the reports; as it is when that fails.
std::filesystem::path FullPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return (error ? path : full).lexically_normal();
}

}  // namespace

ImportRun::ImportRun(RunSettings settings, RunParts parts)
    : settings_(std::move(settings)), parts_(std::move(parts)) {
  if (!parts_.stop) parts_.stop = std::make_shared<StopFlag>();
}

void ImportRun::CheckStop() {
  if (parts_.stop->IsRequested()) throw RunStopped();
}

void ImportRun::ReadPage(const std::string& url, const std::function<void()>& read) {
  url_ = url;
  try {
    parts_.fetcher->Begin(url);
    scanner_.SetPage(*parts_.fetcher);
    read();
    // The page counts only once the whole reply has come.
    scanner_.ConsumeToEnd();
  } catch (const FetchError&) {
    CheckStop();  // a fetch cut short by the stop request is no failure
    throw;
  }
  CheckStop();
}

std::string ImportRun::EnglishName(const std::string& symbol) {
  if (!parts_.names) throw NameLookupError("no company name lookup for this run");
  try {
    return parts_.names->EnglishName(symbol);
  } catch (const RunStopped&) {
    throw;
  } catch (const std::exception& error) {
    throw NameLookupError(error.what());
  }
}

void ImportRun::ReadIndex(const IndexSource& source) {
  // The line's date is taken before its page is asked for.
  if (settings_.order == ColumnOrder::AmiBroker) TakeLineDate();
  QuoteFields quote;
  ReadPage(IndexPageUrl(settings_.portal, source.sector_code),
           [&] { quote = ReadIndexValues(source, scanner_); });
  AppendQuoteLine(quote);
}

void ImportRun::ReadCompanies() {
  ReadPage(CompaniesPageUrl(settings_.portal), [&] {
    // A page without companies is a quiet day; an empty reply is a page that did not come.
    if (scanner_.AtEnd()) throw ScanError("the all-companies page is empty");
    CompanyRows rows(scanner_, *parts_.stop);
    QuoteFields company;
    while (auto symbol = rows.Next()) {
      company.ticker = std::move(*symbol);
      if (settings_.order == ColumnOrder::MetaStock) {
        company.name = EnglishName(company.ticker);
      } else {
        TakeLineDate();
      }
      rows.ReadCells(company);
      AppendQuoteLine(company);
    }
  });
}

void ImportRun::TakeLineDate() {
  line_date_ = ShortDateText(settings_.formats, parts_.clock->Now());
}

void ImportRun::AppendQuoteLine(const QuoteFields& fields) {
  CheckStop();
  WriteQuoteLine(lines_.BeginLine(), settings_.order, fields,
                 settings_.order == ColumnOrder::AmiBroker ? line_date_ : run_date_);
  lines_.EndLine();
}

std::string ImportRun::WriteFile() {
  const std::string digits = settings_.order == ColumnOrder::AmiBroker
                                 ? DateDigits(settings_.formats, parts_.clock->Now())
                                 : run_date_;
  const std::string name = std::string(FilePrefix(settings_.order)) + digits + ".txt";
  CheckStop();
  for (const std::string& leftover : RemoveLeftoverTemporaryFiles(settings_.directory)) {
    parts_.log("removed " + leftover + ", left by a program that ended while writing");
  }
  const QuoteFileOptions options{parts_.stop.get(), parts_.on_write_step, parts_.log};
  if (WriteQuoteFile(settings_.directory, name, lines_, options) == QuoteFileOutcome::Stopped) {
    throw RunStopped();
  }
  return name;
}

RunOutcome ImportRun::Execute() {
  std::string file_name;
  try {
    if (settings_.order == ColumnOrder::MetaStock) {
      run_date_ = DateDigits(settings_.formats, parts_.clock->Now());
    }
    lines_.AddLine(HeaderLine(settings_.order));
    for (SourceId source : kVisitOrder) {
      CheckStop();
      if (!parts_.host->IsTicked(source)) continue;
      source_ = source;
      url_.clear();
      if (const IndexSource* index = FindIndexSource(source)) {
        ReadIndex(*index);
      } else {
        ReadCompanies();
      }
    }
    source_.reset();
    file_name = WriteFile();
  } catch (const RunStopped&) {
    parts_.log("run stopped; nothing written");
    RecordOutcome(RunOutcome::Stopped, "nothing written");
    return RunOutcome::Stopped;
  } catch (const NameLookupError& error) {
    const std::string where = source_ ? std::string(CommandName(*source_)) + ": " : "";
    return ReportFailure(where + "company names: " + error.what());
  } catch (const std::exception& error) {
    std::string cause;
    if (source_) {
      cause = std::string(CommandName(*source_)) + (url_.empty() ? "" : " (" + url_ + ")") + ": ";
    }
    return ReportFailure(cause + error.what());
  }
  ReportCompletion(file_name);
  return RunOutcome::Completed;
}

RunOutcome ImportRun::ReportFailure(const std::string& cause) {
  lines_.Clear();
  const bool stopped = parts_.stop->IsRequested();
  const bool shown = !stopped && parts_.host->ReportFailed({cause});
  parts_.log("import failed: " + cause);
  const RunOutcome outcome = stopped ? RunOutcome::Stopped : RunOutcome::Failed;
  RecordOutcome(outcome, cause);
  if (shown) parts_.host->PlaySound(kSoundError);
  return outcome;
}

void ImportRun::ReportCompletion(const std::string& file_name) {
  const std::filesystem::path full_path = FullPath(settings_.directory) / file_name;
  // The file stands whatever comes now, so the log says so; the host decides whether a stop
  // drops the report.
  RecordOutcome(RunOutcome::Completed, full_path.string());
  const LocalDateTime now = parts_.clock->Now();
  CompletedRun report{file_name, full_path, ShortDateText(settings_.formats, now),
                      LongTimeText(settings_.formats, now)};
  if (parts_.host->ReportCompleted(report)) {
    parts_.host->PlaySound(settings_.order == ColumnOrder::AmiBroker ? kSoundEndAmiBroker
                                                                     : kSoundEndMetaStock);
  }
}

void ImportRun::RecordOutcome(RunOutcome outcome, std::string_view detail) {
  if (!parts_.run_log) return;
  std::string line(detail);
  if (!parts_.reference_database.empty()) {
    line += "; reference database " + FullPath(parts_.reference_database).string();
  }
  if (auto problem = parts_.run_log->Append(settings_.order, outcome, line)) {
    parts_.log("run log not written: " + *problem);
  }
}

}  // namespace tdwl
