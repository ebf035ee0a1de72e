#pragma once

#include <chrono>
#include <string>

namespace tdwl {

// Asia/Riyadh has kept UTC+3 all year since 1947, without daylight saving: a fixed offset from
// UTC gives the exchange's local time exactly, on every platform, with no time zone database.
inline constexpr std::chrono::hours kRiyadhOffset{3};

// The exchange's weekday at an instant.
std::chrono::weekday ExchangeWeekday(std::chrono::system_clock::time_point instant);

// Friday and Saturday in Riyadh: the exchange's weekend, no trading.
bool IsExchangeWeekend(std::chrono::system_clock::time_point instant);

// What a skipped run says, e.g. "2024-12-20 is a Friday in Riyadh, the exchange's weekend: no
// file written".
std::string WeekendSkipText(std::chrono::system_clock::time_point instant);

}  // namespace tdwl
