#include "window/window_run_host.h"

#include <QString>

#include "import/status_texts.h"
#include "window/sound_player.h"
#include "window/tform1.h"

namespace tdwl {

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

WindowRunHost::WindowRunHost(QObject* context, TForm1* window, StopFlagPtr stop,
                             SoundPlayer* sounds)
    : context_(context), window_(window), stop_(std::move(stop)), sounds_(sounds) {}

bool WindowRunHost::OnWindowThread(const std::function<void(TForm1&)>& call) {
  // A stopped run calls nothing: after the window closed its thread may no longer serve calls.
  if (stop_->IsRequested()) return false;
  bool ran = false;
  // A call still queued when its context is deleted is dropped and the wait ends with it.
  QMetaObject::invokeMethod(
      context_,
      [&] {
        if (TForm1* window = window_.data()) {
          call(*window);
          ran = true;
        }
      },
      Qt::BlockingQueuedConnection);
  return ran;
}

bool WindowRunHost::IsTicked(SourceId source) {
  bool ticked = false;
  OnWindowThread([&](TForm1& window) { ticked = window.IsTicked(source); });
  return ticked;
}

bool WindowRunHost::ReportCompleted(const CompletedRun& run) {
  bool shown = false;
  OnWindowThread([&](TForm1& window) {
    // Tested here, where Stop runs too: either the report comes before the Stop or not at all.
    if (stop_->IsRequested()) return;
    window.SetStatusText(Text(kStatusCompleted));
    window.SetStartEnabled(true);
    window.SetStopEnabled(false);
    window.ShowLastFile(QString::fromStdString(run.file_name),
                        QString::fromStdString(run.date_text),
                        QString::fromStdString(run.time_text));
    shown = true;
  });
  return shown;
}

bool WindowRunHost::ReportFailed(const FailedRun&) {
  bool shown = false;
  OnWindowThread([&](TForm1& window) {
    if (stop_->IsRequested()) return;
    window.SetStatusText(Text(kStatusFailed));
    window.SetStartEnabled(true);
    window.SetStopEnabled(false);
    shown = true;
  });
  return shown;
}

void WindowRunHost::PlaySound(std::string_view name) {
  if (sounds_) sounds_->Play(name);
}

}  // namespace tdwl
