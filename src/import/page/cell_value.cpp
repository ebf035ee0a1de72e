#include "import/page/cell_value.h"

#include "import/page/char_filter.h"

namespace tdwl {

std::size_t ReadCellValue(std::string_view text, std::size_t begin, char terminator,
                          std::string& kept, Decimal& value) {
  // A cell's value is a few bytes long: filtered on the stack as the terminator is looked for, and
  // copied once. (Sixteen bytes compared at once were slower: the values are shorter than that.)
  char local[64];
  std::size_t size = 0, dots = 0, first_dot = 0;
  for (std::size_t at = begin; at < text.size(); ++at) {
    const char c = text[at];
    if (c == terminator) {
      kept.assign(local, size);
      value = ReadDigitsAndDots(kept, dots == 0 ? size : first_dot, dots);
      return at;
    }
    if (size == sizeof local) break;  // a long value: read in two steps below
    local[size] = c;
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
