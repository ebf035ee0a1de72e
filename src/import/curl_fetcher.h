#pragma once

#include <memory>
#include <optional>

#include "import/import_run.h"
#include "import/page_fetcher.h"
#include "import/run_deadline.h"
#include "import/stop_flag.h"

namespace tdwl {

struct FetcherOptions {
  bool verbose = false;  // log every request: URL, status, bytes, time
  LogSink log = LogToStandardError;
};

// The run's HTTP client (libcurl): one connection cache and one in-memory cookie store for the
// life of the fetcher, GET only, no proxy, redirects never followed, no read time-out. A stop
// request, or the deadline when one is set, cuts a transfer short within a tenth of a second. Past
// the deadline every fetch fails with a cause that says so; none: wait as long as the portal takes.
std::unique_ptr<PageFetcher> MakeCurlFetcher(StopFlagPtr stop, FetcherOptions options = {},
                                             std::optional<RunDeadline> deadline = {});

}  // namespace tdwl
