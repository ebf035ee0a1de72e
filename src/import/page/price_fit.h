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

// A price or volume read once for the check. A number (digits with at most one dot and at least
// one digit) whose whole part and fraction have at most eight digits each is kept as two words
// that compare as the number does: the whole part's digits right-aligned and the fraction's
// left-aligned, padded with '0' and read from their first byte on. Leading zeros of the whole
// part and trailing zeros of the fraction then change nothing, and no value is rounded. Longer
// numbers compare digit by digit.
struct Decimal {
  std::string_view text;  // the value read
  bool number = false;
  bool keyed = false;
  std::uint64_t whole = 0, fraction = 0;

  bool operator==(const Decimal&) const = default;
};

// Reads any text; what is not a number reads as none.
Decimal ReadDecimal(std::string_view text);

// The same for a text of digits and dots only, read from a buffer that holds it at
// `text.data()`, with eight bytes of '0' before it and eight bytes of room after it, as a reading
// that has just filtered the value into such a buffer has it: `first_dot` is the place of its
// first dot (its size for none), `dots` how many it holds. Into `value`, field by field, as it is
// read for every price of a page.
void ReadPaddedDigits(std::string_view text, std::size_t first_dot, std::size_t dots,
                      Decimal& value);

PriceFit FitOf(const Decimal& open, const Decimal& high, const Decimal& low, const Decimal& close,
               const Decimal& vol);
PriceFit FitOf(const QuoteFields& quote);

}  // namespace tdwl
