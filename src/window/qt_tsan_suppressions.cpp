// Compiled into every program and test that links the window, in ThreadSanitizer builds only.
//
// Debian's Qt is not built with ThreadSanitizer, and QThread ends a thread under a futex-based
// QMutex that the sanitizer cannot see: deleting a QThread object after wait() then looks like a
// race with the thread's last wake-up of its own condition variable. Only that is suppressed;
// our own hand-over between a run and the window goes through std::mutex and atomics.
extern "C" const char* __tsan_default_suppressions() {
  return "race:QWaitCondition::~QWaitCondition\n";
}
