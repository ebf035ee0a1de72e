#pragma once

// What the Jet reader program (tdwl-jet-reader) and the library that runs it agree on: its
// name, its exit statuses and the form of the rows on its standard output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tdwl::refdata::jet_reader {

inline constexpr const char* kProgramName = "tdwl-jet-reader";

inline constexpr const char* kTable = "comp_inf";
inline constexpr const char* kIdColumn = "id";
inline constexpr const char* kNameColumn = "name_en";

// Usage: tdwl-jet-reader FILE. Every status but kRowsWritten says why no rows were written; any
// other status, and any signal, means the reader broke down on the file. The numbers stay clear
// of those that the sanitizers exit with on a fault (1, 23, 66, 77).
enum Status : int {
  kRowsWritten = 0,
  kUsage = 90,
  kNotRegularFile = 91,
  kCannotOpen = 92,
  kNoTable = 93,
  kCannotReadColumns = 94,
  kNoIdColumn = 95,
  kNoNameColumn = 96,
  kCannotWrite = 97,
  kNoCatalog = 98,  // the file's list of tables cannot be read: a header page and little else
};

// The reader ends itself after this long even when no one stops it (its parent may be gone).
inline constexpr unsigned kSelfLimitSeconds = 120;

// Standard output: every row of the table in stored order as 'R', the id field and the name field,
// then 'E', the number of rows and ':'. A field is its length in bytes in decimal, ':' and the
// bytes. Text is UTF-8; libmdb gives NULL as empty text. Without the end mark the output is
// incomplete.
inline void AppendField(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

inline void AppendRow(std::string& out, std::string_view id, std::string_view name) {
  out += 'R';
  AppendField(out, id);
  AppendField(out, name);
}

inline void AppendEnd(std::string& out, std::uint64_t rows) {
  out += 'E';
  out += std::to_string(rows);
  out += ':';
}

namespace detail {

// A decimal number of 1 to 10 digits and the ':' after it.
inline bool TakeNumber(std::string_view& in, std::uint64_t& number) {
  constexpr std::size_t kMostDigits = 10;
  std::size_t digits = 0;
  number = 0;
  while (digits < in.size() && digits <= kMostDigits && in[digits] >= '0' && in[digits] <= '9') {
    number = number * 10 + static_cast<std::uint64_t>(in[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > kMostDigits || digits >= in.size() || in[digits] != ':') {
    return false;
  }
  in.remove_prefix(digits + 1);
  return true;
}

inline bool TakeField(std::string_view& in, std::string_view& field) {
  std::uint64_t length = 0;
  if (!TakeNumber(in, length) || length > in.size()) return false;
  field = in.substr(0, static_cast<std::size_t>(length));
  in.remove_prefix(static_cast<std::size_t>(length));
  return true;
}

}  // namespace detail

// Calls on_row(id, name) for every row, in order; false when the output is not exactly rows and
// the end mark with their number (the caller then drops what it was given).
template <typename OnRow>
bool DecodeRows(std::string_view in, OnRow&& on_row) {
  std::uint64_t rows = 0;
  while (!in.empty()) {
    const char tag = in.front();
    in.remove_prefix(1);
    if (tag == 'E') {
      std::uint64_t count = 0;
      return detail::TakeNumber(in, count) && count == rows && in.empty();
    }
    std::string_view id;
    std::string_view name;
    if (tag != 'R' || !detail::TakeField(in, id) || !detail::TakeField(in, name)) return false;
    on_row(id, name);
    ++rows;
  }
  return false;
}

}  // namespace tdwl::refdata::jet_reader
