#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tdwl::portal {

using Clock = std::chrono::steady_clock;

StopSignal::StopSignal() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("sample portal: pipe: ") + std::strerror(errno));
  }
  read_end_ = ends[0];
  write_end_ = ends[1];
}

StopSignal::~StopSignal() {
  ::close(read_end_);
  ::close(write_end_);
}

void StopSignal::Set() {
  if (set_.exchange(true)) return;
  // Never read: the byte keeps the pipe readable for every later poll.
  while (::write(write_end_, "s", 1) < 0 && errno == EINTR) {
  }
}

bool StopSignal::Sleep(std::optional<std::chrono::milliseconds> limit) const {
  const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
  for (;;) {
    if (set_) return false;
    int timeout = -1;
    if (limit) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return true;
      timeout = int(left.count());
    }
    pollfd entry{read_end_, POLLIN, 0};
    if (::poll(&entry, 1, timeout) == 0 && limit) return !set_;
  }
}

}  // namespace tdwl::portal
