// Compiled into every program and test that links the window, in ThreadSanitizer builds only.
//
// Debian's Qt is not built with ThreadSanitizer, so the sanitizer cannot see the locks inside Qt:
// - QThread ends a thread under a futex-based QMutex: deleting a QThread object after wait() then
//   looks like a race with the thread's last wake-up of its own condition variable;
// - a queued QMetaObject::invokeMethod with a member function allocates its slot object on the
//   calling thread and hands it over through Qt's event queue: the window's thread reading it (in
//   Qt's header code, which is compiled into our program and so instrumented) then looks like a
//   race with the allocation.
// Only those are suppressed; our own hand-over between a run and the window goes through
// std::mutex and atomics.
extern "C" const char* __tsan_default_suppressions() {
  return "race:QWaitCondition::~QWaitCondition\n"
         "race:QtPrivate::QSlotObject\n";
}
