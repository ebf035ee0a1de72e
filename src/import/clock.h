#pragma once

namespace tdwl {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The machine's local date and time, read anew at every call; tests put in their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
};

class SystemClock : public Clock {
 public:
  LocalDateTime Now() override;
};

}  // namespace tdwl
