#include "refdata/lookup_limits.h"

#include "refdata/database_error.h"

namespace tdwl::refdata {

bool LookupLimits::Due() const {
  if (stop && stop->IsRequested()) return true;
  return deadline && RunDeadline::Clock::now() >= deadline->Expiry();
}

void LookupLimits::Throw(const std::string& label) const {
  if (stop && stop->IsRequested()) throw RunStopped();
  const RunDeadline::Clock::time_point now = RunDeadline::Clock::now();
  if (!deadline) throw DatabaseError(label + ": interrupted");  // not reached: Due() was true
  throw DatabaseError(label + ": " + deadline->TimedOutText(now));
}

}  // namespace tdwl::refdata
