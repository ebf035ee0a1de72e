#pragma once

#include <cctype>
#include <string_view>

namespace tdwl::testing {

// True when the line begins with a run log's time and a blank, e.g. "2024-12-21T10:20:30+03:00 ".
inline bool StartsWithRunLogTime(std::string_view line) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00+00:00 ";  // 0: a digit, +: + or -
  if (line.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const bool fits = kShape[i] == '0'   ? std::isdigit(c) != 0
                      : kShape[i] == '+' ? c == '+' || c == '-'
                                         : c == static_cast<unsigned char>(kShape[i]);
    if (!fits) return false;
  }
  return true;
}

}  // namespace tdwl::testing
