#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/page/quote_fields.h"

namespace tdwl {

// Whether a quote's prices can be those of one day. Only a quote that traded is judged: its
// volume above 0 and its open, high, low and close all numbers (digits with at most one dot).
// Then the open and the close lie between the low and the high, both included.
enum class PriceFit { NotTraded, Fits, DoesNotFit };

// A price or volume read once for the check: whether it is a number, its digits without the
// zeros that change nothing, and, where they fit, its value in billionths, which is how nearly
// every value compares. The views point into the text read.
struct Decimal {
  bool number = false;
  std::string_view whole, fraction;  // no leading zeros, no trailing zeros
  bool scaled_exactly = false;
  std::uint64_t scaled = 0;

  bool operator==(const Decimal&) const = default;
};

// Reads any text; what is not a number reads as none.
Decimal ReadDecimal(std::string_view text);
// The same for a text that holds only digits and dots, with the place of its first dot (its size
// when it has none) and how many it holds, as a reading that has just filtered it knows them.
Decimal ReadDigitsAndDots(std::string_view text, std::size_t first_dot, std::size_t dots);

PriceFit FitOf(const Decimal& open, const Decimal& high, const Decimal& low, const Decimal& close,
               const Decimal& vol);
PriceFit FitOf(const QuoteFields& quote);

}  // namespace tdwl
