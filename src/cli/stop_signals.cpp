#include "cli/stop_signals.h"

#include <csignal>

namespace tdwl::cli {

namespace {

StopFlag* g_stop = nullptr;

extern "C" void OnStopSignal(int) {
  if (g_stop) g_stop->RequestStop();
}

}  // namespace

void InstallStopSignals(StopFlag* stop) {
  g_stop = stop;
#if !defined(_WIN32)
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
#else
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#endif
}

}  // namespace tdwl::cli
