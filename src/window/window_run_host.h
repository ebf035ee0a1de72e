#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "import/run_host.h"
#include "import/stop_flag.h"

namespace tdwl {

class SoundPlayer;
class TForm1;

// The window's side of one run, called on the run's thread. Reading a box and the two reports
// are carried out on the window's thread while the run waits; the sounds play on the run's thread.
class WindowRunHost : public RunHost {
 public:
  // `context` lives on the window's thread and outlives the run (the worker object itself).
  WindowRunHost(QObject* context, TForm1* window, StopFlagPtr stop, SoundPlayer* sounds);

  bool IsTicked(SourceId source) override;
  bool ReportCompleted(const CompletedRun& run) override;
  bool ReportFailed(const FailedRun& run) override;
  void PlaySound(std::string_view name) override;

 private:
  // Runs `call` on the window's thread and waits for it. False when it did not run: a stop had
  // been requested, or the window's thread dropped the call because the context went away.
  bool OnWindowThread(const std::function<void(TForm1&)>& call);

  QObject* context_;
  QPointer<TForm1> window_;  // read on the window's thread only
  StopFlagPtr stop_;
  SoundPlayer* sounds_;
};

}  // namespace tdwl
