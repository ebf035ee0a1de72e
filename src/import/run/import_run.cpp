#include "import/run/import_run.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "import/output/quote_file.h"
#include "import/output/unchanged_quotes.h"
#include "import/page/company_quotes.h"
#include "import/page/index_quotes.h"
#include "import/page/index_sources.h"
#include "import/page/price_fit.h"

namespace tdwl {

namespace {

// A failure of the company-name lookup: its cause names the reference database, not the page.
class NameLookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run without one ticked source: nothing to fetch, and an earlier file must not give way to
// a file of a header alone.
class NoSourceTicked : public std::runtime_error {
 public:
  NoSourceTicked() : std::runtime_error("no source ticked; nothing written") {}
};

// The path made absolute, for the log and the reports; as it is when that fails.
std::filesystem::path FullPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return (error ? path : full).lexically_normal();
}

// What a user is told the failure was; the exception's type says it, never its text.
FailureKind KindOf(const std::exception& error) {
  if (const auto* fetch = dynamic_cast<const FetchError*>(&error)) return fetch->Kind();
  if (dynamic_cast<const ScanError*>(&error)) return FailureKind::NotAQuotePage;
  if (dynamic_cast<const QuoteFileError*>(&error)) return FailureKind::OutputFolder;
  if (dynamic_cast<const NoSourceTicked*>(&error)) return FailureKind::NoSourceTicked;
  return FailureKind::Other;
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

void ImportRun::AppendEnglishName(std::string_view symbol, std::string& out) {
  if (!parts_.names) throw NameLookupError("no company name lookup for this run");
  try {
    parts_.names->AppendEnglishName(symbol, out);
  } catch (const RunStopped&) {
    throw;
  } catch (const std::exception& error) {
    throw NameLookupError(error.what());
  }
}

void ImportRun::OpenCompanyNames() {
  if (settings_.order != ColumnOrder::MetaStock || !parts_.names) return;
  if (!parts_.host->IsTicked(SourceId::Companies)) return;
  source_ = SourceId::Companies;  // the failure's cause names the source that needs the names
  try {
    parts_.names->OpenNow();
  } catch (const RunStopped&) {
    throw;
  } catch (const std::exception& error) {
    throw NameLookupError(error.what());
  }
  source_.reset();
}

void ImportRun::ReadIndex(const IndexSource& source) {
  QuoteFields quote;
  ReadPage(IndexPageUrl(settings_.portal, source.sector_code),
           [&] { quote = ReadIndexValues(source, scanner_); });
  // Named in the report, never a failure: an index has one line, and a day may be odd.
  if (FitOf(quote) == PriceFit::DoesNotFit) rows_.unfit.push_back(quote.ticker);
  AppendQuoteLine(quote);
}

void ImportRun::ReadCompanies() {
  ReadPage(CompaniesPageUrl(settings_.portal), [&] {
    // A page without companies is a quiet day; an empty reply is a page that did not come.
    if (scanner_.AtEnd()) throw ScanError("the all-companies page is empty");
    CompanyRows rows(scanner_, *parts_.stop);
    QuoteFields company;
    // MetaStock company lines wait for their names; the rows taken back at the page's end are
    // taken from there before any name is looked up, or from the file as it is finished.
    const bool named = settings_.order == ColumnOrder::MetaStock;
    const std::size_t first_line = named ? unnamed_.LineCount() : file_->LineCount();
    while (auto symbol = rows.Next()) {
      company.ticker = std::move(*symbol);
      if (rows.ReadCells(company)) AppendQuoteLine(company, true);
    }
    const std::vector<std::size_t> taken_back = rows.Finish();
    if (named) {
      unnamed_.RemoveLines(first_line, taken_back);
    } else {
      for (std::size_t offset : taken_back) left_out_lines_.push_back(first_line + offset);
    }
    rows_.left_out = rows.LeftOut();
    rows_.unfit.insert(rows_.unfit.end(), rows.Unfit().begin(), rows.Unfit().end());
  });
  WriteNamedLines();
}

void ImportRun::AppendQuoteLine(const QuoteFields& fields, bool company) {
  CheckStop();
  if (company && settings_.order == ColumnOrder::MetaStock) {
    WriteQuoteLine(unnamed_.BeginLine(), settings_.order, fields, date_.digits);
    unnamed_.EndLine();
    return;
  }
  WriteQuoteLine(file_->BeginLine(), settings_.order, fields,
                 settings_.order == ColumnOrder::AmiBroker ? date_.text : date_.digits);
  file_->EndLine();
}

void ImportRun::WriteNamedLines() {
  if (unnamed_.LineCount() == 0) return;
  // However the lookups end, the file is let go at once, not when the run is done with.
  struct EndLookups {
    CompanyNames* names;
    ~EndLookups() {
      if (names) names->LookupsDone();
    }
  } end_lookups{parts_.names.get()};
  unnamed_.ForEachLine([&](std::string_view line) {
    CheckStop();
    const std::string_view symbol = line.substr(0, line.find(','));
    WriteNamedLine(file_->BeginLine(), line,
                   [&](std::string& out) { AppendEnglishName(symbol, out); });
    file_->EndLine();
  });
  unnamed_.Clear();
}

void ImportRun::FinishFile() {
  CheckStop();
  if (file_->Finish(std::move(left_out_lines_)) == QuoteFileOutcome::Stopped) throw RunStopped();
}

RunOutcome ImportRun::Execute() {
  std::string file_name;
  try {
    date_ =
        QuoteDateAt(settings_.formats, settings_.start ? *settings_.start : parts_.clock->Now());
    file_name = std::string(FilePrefix(settings_.order)) + date_.file_digits + ".txt";
    // Claimed before the write ends: whoever waits for it and then finds the line unclaimed
    // knows that no file stands.
    const auto on_step = [this](QuoteFileStep step) {
      if (step == QuoteFileStep::Renamed) (void)OwnsLogLine();
      if (parts_.on_write_step) parts_.on_write_step(step);
    };
    file_ = std::make_unique<QuoteFileWriter>(
        settings_.directory, file_name, QuoteFileOptions{parts_.stop.get(), on_step, parts_.log});
    file_->AddLine(HeaderLine(settings_.order));
    OpenCompanyNames();
    for (SourceId source : kVisitOrder) {
      CheckStop();
      if (!parts_.host->IsTicked(source)) continue;
      ticked_any_ = true;
      source_ = source;
      url_.clear();
      if (const IndexSource* index = FindIndexSource(source)) {
        ReadIndex(*index);
      } else {
        ReadCompanies();
      }
    }
    source_.reset();
    if (!ticked_any_) throw NoSourceTicked();
    FinishFile();
    if (settings_.skip_unchanged) {
      if (const auto same_as = UnchangedFile()) {
        file_->Discard();
        CheckStop();
        ReportSkipped(*same_as);
        return RunOutcome::Skipped;
      }
    }
    if (file_->Publish() == QuoteFileOutcome::Stopped) throw RunStopped();
  } catch (const RunStopped&) {
    file_.reset();
    parts_.log("run stopped; nothing written");
    RecordOutcome(RunOutcome::Stopped, "nothing written");
    return RunOutcome::Stopped;
  } catch (const NameLookupError& error) {
    const std::string where = source_ ? std::string(CommandName(*source_)) + ": " : "";
    return ReportFailure(where + "company names: " + error.what(), FailureKind::ReferenceDatabase);
  } catch (const std::exception& error) {
    std::string cause;
    if (source_) {
      cause = std::string(CommandName(*source_)) + (url_.empty() ? "" : " (" + url_ + ")") + ": ";
    }
    return ReportFailure(cause + error.what(), KindOf(error));
  }
  return ReportCompletion(file_name);
}

std::optional<std::filesystem::path> ImportRun::UnchangedFile() {
  return UnchangedSince(settings_.directory, settings_.order, file_->FinishedText(), parts_.log);
}

RunOutcome ImportRun::ReportFailure(const std::string& cause, FailureKind kind) {
  file_.reset();  // its temporary file goes
  unnamed_.Clear();
  left_out_lines_.clear();
  rows_ = {};
  const bool stopped = parts_.stop->IsRequested();
  const RunOutcome outcome = stopped ? RunOutcome::Stopped : RunOutcome::Failed;
  RecordOutcome(outcome, cause);  // first, so that the report can tell of a log not written
  const bool shown = !stopped && parts_.host->ReportFailed({cause, kind, log_problem_});
  parts_.log("import failed: " + cause);
  if (shown) parts_.host->PlaySound(kSoundError);
  return outcome;
}

RunOutcome ImportRun::ReportCompletion(const std::string& file_name) {
  const std::filesystem::path full_path = FullPath(settings_.directory) / file_name;
  const RunOutcome outcome = rows_.left_out.empty() ? RunOutcome::Completed : RunOutcome::Partial;
  FileHandover handover;
  if (parts_.after_file) handover = parts_.after_file(full_path);
  // The file stands whatever comes now, so the log says so; the host decides whether a stop
  // drops the report.
  std::string detail =
      handover.note.empty() ? full_path.string() : handover.note + "; " + full_path.string();
  if (const std::string rows = RowReportText(rows_); !rows.empty()) detail += "; " + rows;
  RecordOutcome(outcome, detail);
  const LocalDateTime now = parts_.clock->Now();
  CompletedRun report{file_name,
                      full_path,
                      ShortDateText(settings_.formats, now),
                      LongTimeText(settings_.formats, now),
                      log_problem_,
                      rows_,
                      std::move(handover)};
  if (parts_.host->ReportCompleted(report)) {
    parts_.host->PlaySound(settings_.order == ColumnOrder::AmiBroker ? kSoundEndAmiBroker
                                                                     : kSoundEndMetaStock);
  }
  return outcome;
}

void ImportRun::ReportSkipped(const std::filesystem::path& same_as) {
  RecordOutcome(RunOutcome::Skipped, "prices unchanged since " + FullPath(same_as).string());
  parts_.host->ReportSkipped(
      {"prices unchanged since " + same_as.filename().string() + ": no file written"});
}

bool ImportRun::OwnsLogLine() {
  if (!owns_log_line_) owns_log_line_ = !parts_.log_entry || parts_.log_entry->Claim();
  return *owns_log_line_;
}

void ImportRun::RecordOutcome(RunOutcome outcome, std::string_view detail) {
  if (!parts_.run_log || !OwnsLogLine()) return;
  std::string line(detail);
  if (!parts_.reference_database.empty()) {
    line += "; reference database " + FullPath(parts_.reference_database).string();
  }
  if (auto problem = parts_.run_log->Append(settings_.order, outcome, line)) {
    log_problem_ = *problem;
    parts_.log("run log not written: " + *problem);
  }
}

}  // namespace tdwl
