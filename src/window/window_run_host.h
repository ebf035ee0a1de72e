#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <mutex>

#include "import/run_host.h"
#include "import/stop_flag.h"

namespace tdwl {

class SoundPlayer;
class TForm1;

// Hands one call at a time from a run's thread to the window's thread and waits until it has
// been carried out. Lives on the window's thread. The call and its results pass under a mutex of
// our own, so the hand-over is visible to ThreadSanitizer too.
class WindowCallRelay : public QObject {
  Q_OBJECT

 public:
  explicit WindowCallRelay(TForm1* window);

  // Run's thread. False when the call did not run: the window was gone by then.
  bool Call(const std::function<void(TForm1&)>& call);

 private:
  Q_INVOKABLE void CarryOut();  // window's thread

  QPointer<TForm1> window_;  // read on the window's thread only
  std::mutex mutex_;
  const std::function<void(TForm1&)>* pending_ = nullptr;
  bool ran_ = false;
};

// The window's side of one run, called on the run's thread. Reading a box and the two reports
// are carried out on the window's thread while the run waits; the sounds play on the run's thread.
class WindowRunHost : public RunHost {
 public:
  // Made on the window's thread.
  WindowRunHost(TForm1* window, StopFlagPtr stop, SoundPlayer* sounds);

  bool IsTicked(SourceId source) override;
  bool ReportCompleted(const CompletedRun& run) override;
  bool ReportFailed(const FailedRun& run) override;
  void PlaySound(std::string_view name) override;

 private:
  bool OnWindowThread(const std::function<void(TForm1&)>& call);

  WindowCallRelay relay_;
  StopFlagPtr stop_;
  SoundPlayer* sounds_;
};

}  // namespace tdwl
