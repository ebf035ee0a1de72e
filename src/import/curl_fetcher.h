#pragma once

#include <memory>

#include "import/import_run.h"
#include "import/page_fetcher.h"
#include "import/stop_flag.h"

namespace tdwl {

struct FetcherOptions {
  bool verbose = false;  // log every request: URL, status, bytes, time
  LogSink log = LogToStandardError;
};

// The run's HTTP client (libcurl): one connection cache and one in-memory cookie store for the
// life of the fetcher, GET only, no proxy, redirects never followed, no read time-out. A stop
// request cuts a transfer short within a tenth of a second.
std::unique_ptr<PageFetcher> MakeCurlFetcher(StopFlagPtr stop, FetcherOptions options = {});

}  // namespace tdwl
