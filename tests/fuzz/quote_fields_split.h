#pragma once

#include <string_view>
#include <vector>

namespace tdwl::fuzz {

// A quote line's fields: the text between its commas, empty fields included.
inline std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace tdwl::fuzz
