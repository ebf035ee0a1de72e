#include "import/page/cell_value.h"

#include <cstring>

#include "import/page/char_filter.h"

namespace tdwl {

std::size_t ReadCellValue(std::string_view text, std::size_t begin, char terminator,
                          std::string& kept, Decimal& value) {
  // A cell's value is a few bytes long: filtered on the stack as the terminator is looked for, and
  // copied once. (Sixteen bytes compared at once were slower: the values are shorter than that.)
  // The '0's before it and the room after it are what the price check reads by.
  constexpr std::size_t kPad = 8, kMost = 64;
  char local[kPad + kMost + kPad];
  std::memset(local, '0', kPad);
  char* const digits = local + kPad;
  std::size_t size = 0, dots = 0, first_dot = 0;
  for (std::size_t at = begin; at < text.size(); ++at) {
    const char c = text[at];
    if (c == terminator) {
      std::memset(digits + size, '0', kPad);
      kept.assign(digits, size);
      ReadPaddedDigits({digits, size}, dots == 0 ? size : first_dot, dots, value);
      value.text = kept;
      return at;
    }
    if (size == kMost) break;  // a long value: read in two steps below
    digits[size] = c;
    if (c == '.' && dots++ == 0) first_dot = size;
    size += c == '.' || (c >= '0' && c <= '9');
  }
  const std::size_t stop = text.find(terminator, begin);
  if (stop == std::string_view::npos) return stop;
  AssignNumeric(kept, text.substr(begin, stop - begin));
  value = ReadDecimal(kept);
  return stop;
}

}  // namespace tdwl
