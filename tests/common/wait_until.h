#pragma once

#include <chrono>
#include <functional>

namespace tdwl::testing {

// Polls `condition` every few milliseconds until it holds; false when `timeout` passes first.
// For conditions nothing signals (another thread's flag, a file); a portal's requests have
// SamplePortal::WaitForRequests.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace tdwl::testing
