#pragma once

#include <string>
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

// A name as a MetaStock line carries it: commas and control bytes (below 0x20, and 0x7F) become
// spaces.
inline std::string NameAsWritten(std::string name) {
  for (char& c : name) {
    if (c == ',' || static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
  }
  return name;
}

inline bool HoldsControlByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return true;
  }
  return false;
}

}  // namespace tdwl::fuzz
