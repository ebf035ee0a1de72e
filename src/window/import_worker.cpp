#include "window/import_worker.h"

namespace tdwl {

namespace {

StopFlagPtr StopOf(const RunParts& parts) {
  return parts.stop ? parts.stop : std::make_shared<StopFlag>();
}

}  // namespace

ImportWorker::ImportWorker(TForm1* window, ColumnOrder order, WorkerSetup setup)
    : order_(order),
      stop_(StopOf(setup.parts)),
      host_(window, stop_, setup.sounds),
      setup_error_(std::move(setup.setup_error)),
      log_(setup.parts.log ? setup.parts.log : LogSink(LogToStandardError)),
      run_log_(setup.parts.run_log),
      log_entry_(setup.parts.log_entry ? setup.parts.log_entry : std::make_shared<RunLogEntry>()) {
  setObjectName(order == ColumnOrder::AmiBroker ? QStringLiteral("Ttdwl")
                                                : QStringLiteral("TMeta"));
  if (setup_error_) return;
  setup.settings.order = order;
  setup.parts.host = &host_;
  setup.parts.stop = stop_;
  setup.parts.log = log_;
  setup.parts.log_entry = log_entry_;
  run_ = std::make_unique<ImportRun>(std::move(setup.settings), std::move(setup.parts));
}

void ImportWorker::Execute() {
  if (setup_error_) {
    log_("import failed: " + *setup_error_);
    FailedRun report{*setup_error_, FailureKind::Other, {}};
    if (run_log_ && log_entry_->Claim()) {
      if (auto problem = run_log_->Append(order_, RunOutcome::Failed, *setup_error_)) {
        report.log_problem = *problem;
        log_("run log not written: " + *problem);
      }
    }
    if (host_.ReportFailed(report)) host_.PlaySound(kSoundError);
    return;
  }
  run_->Execute();
  // The HTTP client and the name lookup go with the run, on the thread that used them.
  run_.reset();
}

void ImportWorker::RecordStoppedForTheRun() {
  if (!log_entry_->Claim() || !run_log_) return;
  if (auto problem = run_log_->Append(order_, RunOutcome::Stopped, "nothing written")) {
    log_("run log not written: " + *problem);
  }
}

Ttdwl::Ttdwl(TForm1* window, WorkerSetup setup)
    : ImportWorker(window, ColumnOrder::AmiBroker, std::move(setup)) {}

TMeta::TMeta(TForm1* window, WorkerSetup setup)
    : ImportWorker(window, ColumnOrder::MetaStock, std::move(setup)) {}

}  // namespace tdwl
