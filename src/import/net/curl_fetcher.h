#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "import/log/log_sink.h"
#include "import/net/page_fetcher.h"
#include "import/run/run_deadline.h"
#include "import/run/stop_flag.h"

namespace tdwl {

// The largest reply body a run accepts: far above any real page (the scale runs in bench/ read
// about 100 MB), far below what would exhaust the memory of the machine.
inline constexpr std::size_t kMaxReplyBytes = std::size_t(256) << 20;

struct FetcherOptions {
  bool verbose = false;  // log every request: URL, status, bytes, time
  LogSink log = LogToStandardError;
  std::size_t max_reply_bytes = kMaxReplyBytes;
};

// The run's HTTP client (libcurl): one connection cache and one in-memory cookie store for the
// life of the fetcher, GET only, no proxy, redirects never followed, no read time-out. A stop
// request, or the deadline when one is set, cuts a transfer short at once (it wakes the wait). Past
// the deadline every fetch fails with a cause that says so; none: wait as long as the portal takes.
// The body is handed on as it arrives (PageFetcher), received in the reader's own reads and, past
// its first MiB, on a thread of its own; one larger than the limit is refused while it arrives: at
// its Content-Length before any byte of it, else once the bytes received pass the limit.
std::unique_ptr<PageFetcher> MakeCurlFetcher(StopFlagPtr stop, FetcherOptions options = {},
                                             std::optional<RunDeadline> deadline = {});

}  // namespace tdwl
