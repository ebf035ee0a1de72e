#include "import/import_run.h"

#include <cstdio>
#include <exception>

#include "import/company_quotes.h"
#include "import/index_quotes.h"
#include "import/index_sources.h"
#include "import/quote_file.h"

namespace tdwl {

void LogToStandardError(std::string_view line) {
  std::fprintf(stderr, "tdwl: %.*s\n", int(line.size()), line.data());
  std::fflush(stderr);
}

ImportRun::ImportRun(RunSettings settings, RunParts parts)
    : settings_(std::move(settings)), parts_(std::move(parts)) {
  if (!parts_.stop) parts_.stop = std::make_shared<StopFlag>();
}

void ImportRun::CheckStop() {
  if (parts_.stop->IsRequested()) throw RunStopped();
}

void ImportRun::FetchPage(const std::string& url) {
  url_ = url;
  std::string page;
  try {
    page = parts_.fetcher->FetchPage(url);
  } catch (const FetchError&) {
    CheckStop();  // a fetch cut short by the stop request is no failure
    throw;
  }
  CheckStop();
  scanner_.SetPage(std::move(page));
}

std::string ImportRun::GetNsme(const std::string& symbol) {
  if (!parts_.names) throw std::runtime_error("no company name lookup for this run");
  return parts_.names->GetNsme(symbol);
}

void ImportRun::TakeLineDate() {
  line_date_ = ShortDateText(settings_.formats, parts_.clock->Now());
}

void ImportRun::AppendQuoteLine(const QuoteFields& fields) {
  CheckStop();
  lines_.push_back(BuildQuoteLine(
      settings_.order, fields, settings_.order == ColumnOrder::AmiBroker ? line_date_ : run_date_));
}

std::string ImportRun::WriteFile() {
  const std::string digits = settings_.order == ColumnOrder::AmiBroker
                                 ? DateDigits(settings_.formats, parts_.clock->Now())
                                 : run_date_;
  const std::string name = std::string(FilePrefix(settings_.order)) + digits + ".txt";
  CheckStop();
  WriteQuoteFile(settings_.directory, name, lines_);
  return name;
}

void ImportRun::Execute() {
  std::string file_name;
  try {
    if (settings_.order == ColumnOrder::MetaStock) {
      run_date_ = DateDigits(settings_.formats, parts_.clock->Now());
    }
    lines_.emplace_back(HeaderLine(settings_.order));
    for (SourceId source : kVisitOrder) {
      CheckStop();
      if (!parts_.host->IsTicked(source)) continue;
      source_ = source;
      url_.clear();
      if (const IndexSource* index = FindIndexSource(source)) {
        if (settings_.order == ColumnOrder::AmiBroker) TakeLineDate();
        AppendQuoteLine(ReadIndexQuote(*index, *this));
      } else {
        ReadCompanyQuotes(*this);
      }
    }
    source_.reset();
    file_name = WriteFile();
  } catch (const RunStopped&) {
    parts_.log("run stopped; nothing written");
    RecordOutcome(RunOutcome::Stopped, "nothing written");
    return;
  } catch (const std::exception& error) {
    std::string cause;
    if (source_) {
      cause = std::string(CommandName(*source_)) + (url_.empty() ? "" : " (" + url_ + ")") + ": ";
    }
    ReportFailure(cause + error.what());
    return;
  }
  ReportCompletion(file_name);
}

void ImportRun::ReportFailure(const std::string& cause) {
  parts_.log("import failed: " + cause);
  RecordOutcome(RunOutcome::Failed, cause);
  lines_.clear();
  if (parts_.stop->IsRequested()) return;
  if (parts_.host->ReportFailed({cause})) parts_.host->PlaySound(kSoundError);
}

void ImportRun::ReportCompletion(const std::string& file_name) {
  std::error_code error;
  std::filesystem::path full_path = std::filesystem::absolute(settings_.directory, error);
  full_path = (error ? settings_.directory : full_path).lexically_normal() / file_name;
  // The file is there whatever comes next, so the log says so.
  RecordOutcome(RunOutcome::Completed, full_path.string());
  if (parts_.stop->IsRequested()) return;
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
  if (auto problem = parts_.run_log->Append(settings_.order, outcome, detail)) {
    parts_.log("run log not written: " + *problem);
  }
}

}  // namespace tdwl
