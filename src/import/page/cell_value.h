#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "import/page/price_fit.h"

namespace tdwl {

// A kept cell's value, read in one pass from `begin` up to its terminator: its numeric bytes into
// `kept`, as AssignNumeric keeps them, and their reading for the price check, as ReadDecimal reads
// them (its views point into `kept`). Returns the terminator's place in `text`; npos, with neither
// changed, when the text ends before it.
std::size_t ReadCellValue(std::string_view text, std::size_t begin, char terminator,
                          std::string& kept, Decimal& value);

}  // namespace tdwl
