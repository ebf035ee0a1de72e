#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace tdwl::testing {

// Serves the window's events until `condition` holds; false when `timeout_ms` passes first.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace tdwl::testing
