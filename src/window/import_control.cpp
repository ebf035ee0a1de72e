// The window's import control: Start, Stop, the online check and the workers.
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "import/curl_fetcher.h"
#include "import/status_texts.h"
#include "refdata/database_location.h"
#include "refdata/reference_database.h"
#include "window/connectivity_check.h"
#include "window/import_worker.h"
#include "window/tform1.h"

namespace tdwl {

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Workers read the clock on their own threads; the system clock keeps no state.
Clock& MachineClock() {
  static SystemClock clock;
  return clock;
}

ConnectivityCheck& SystemCheck() {
  static SystemConnectivity check;
  return check;
}

}  // namespace

bool TForm1::InternetConnected() {
  ConnectivityCheck& check = services_.connectivity ? *services_.connectivity : SystemCheck();
  // A portal on this machine needs no network beyond the loopback interface.
  return check.Connected(!portal_error_ && IsLoopbackHost(portal_.host));
}

void TForm1::Button1Click() {
  PlayClick();
  if (!InternetConnected()) {
    SetStatusText(Text(kStatusOffline));
    return;
  }
  SetStopEnabled(true);
  SetStartEnabled(false);
  SetStatusText(Text(kStatusLoading));
  ReleaseFinishedWorkers();
  if (RadioButton2->isChecked()) {
    ImportMode = 1;
    StartWorker(ColumnOrder::AmiBroker);
  }
  if (RadioButton1->isChecked()) {
    ImportMode = 2;
    StartWorker(ColumnOrder::MetaStock);
  }
}

void TForm1::Button6Click() {
  PlayClick();
  StopActiveRun();
  SetStartEnabled(true);
  SetStopEnabled(false);
  ImportMode = 0;
  SetStatusText(QString());
}

void TForm1::StopActiveRun() {
  if (ImportMode == 1 && tdwl_worker_) tdwl_worker_->RequestStop();
  if (ImportMode == 2 && meta_worker_) meta_worker_->RequestStop();
}

void TForm1::StartWorker(ColumnOrder order) {
  WorkerSetup setup;
  setup.settings.portal = portal_;
  setup.settings.formats = formats_;
  setup.settings.directory = run_directory_;
  setup.setup_error = portal_error_;
  setup.sounds = services_.sounds;
  setup.parts.stop = std::make_shared<StopFlag>();
  setup.parts.clock = services_.clock ? services_.clock : &MachineClock();
  if (services_.log) setup.parts.log = services_.log;
  setup.parts.on_write_step = services_.quote_file_steps;
  setup.parts.run_log = services_.run_log;
  setup.parts.fetcher = services_.make_fetcher
                            ? services_.make_fetcher(setup.parts.stop)
                            : MakeCurlFetcher(setup.parts.stop, {false, setup.parts.log});
  if (order == ColumnOrder::MetaStock) {
    // Opened at the first lookup, on the worker's thread.
    setup.parts.reference_database = refdata::LocateReferenceDatabase(run_directory_);
    setup.parts.names =
        std::make_unique<refdata::CompanyNameLookup>(setup.parts.reference_database);
  }
  if (order == ColumnOrder::AmiBroker) {
    auto worker = std::make_unique<Ttdwl>(this, std::move(setup));
    tdwl_worker_ = worker.get();
    workers_.push_back(std::move(worker));
  } else {
    auto worker = std::make_unique<TMeta>(this, std::move(setup));
    meta_worker_ = worker.get();
    workers_.push_back(std::move(worker));
  }
  workers_.back()->start();
}

void TForm1::ReleaseFinishedWorkers() {
  // The last worker of each kind stays: Stop and closing address it.
  std::erase_if(workers_, [this](const std::unique_ptr<ImportWorker>& worker) {
    if (worker.get() == tdwl_worker_ || worker.get() == meta_worker_) return false;
    if (!worker->Ended()) return false;
    worker->wait();  // at most the end of the thread itself, the run is over
    return true;
  });
}

bool TForm1::WorkersRunning() const {
  return std::any_of(workers_.begin(), workers_.end(),
                     [](const std::unique_ptr<ImportWorker>& worker) { return !worker->Ended(); });
}

}  // namespace tdwl
