#pragma once

#include "import/stop_flag.h"

namespace tdwl::cli {

// SIGINT, SIGTERM and, on POSIX, SIGHUP (the terminal or the session went away) request the run's
// stop; the run then ends as stopped. A closed standard output raises no SIGPIPE: the failed print
// is an error like any other, and the run's file still stands. `stop` must outlive the process's
// signal handling.
void InstallStopSignals(StopFlag* stop);

}  // namespace tdwl::cli
