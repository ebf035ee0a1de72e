#include "import/page/price_fit.h"

#include <array>

namespace tdwl {

namespace {

// Whole and fraction digits up to this many each fit an integer of billionths; longer values are
// compared digit by digit.
constexpr std::size_t kScaledDigits = 9;
constexpr std::array<std::uint64_t, kScaledDigits + 1> kPowersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

std::uint64_t DigitsValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + std::uint64_t(c - '0');
  return value;
}

// Compared as decimals, digit by digit where they do not fit, so that no value is rounded.
bool NotAbove(const Decimal& a, const Decimal& b) {
  if (a.scaled_exactly && b.scaled_exactly) return a.scaled <= b.scaled;
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size();
  if (const int whole = a.whole.compare(b.whole); whole != 0) return whole < 0;
  return a.fraction.compare(b.fraction) <= 0;
}

bool Between(const Decimal& low, const Decimal& value, const Decimal& high) {
  return NotAbove(low, value) && NotAbove(value, high);
}

}  // namespace

Decimal ReadDigitsAndDots(std::string_view text, std::size_t first_dot, std::size_t dots) {
  Decimal value;
  // Digits with at most one dot and at least one digit.
  if (dots > 1 || text.size() == dots) return value;
  value.number = true;
  std::string_view whole = text.substr(0, first_dot);
  std::string_view fraction = dots == 1 ? text.substr(first_dot + 1) : std::string_view();
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  value.whole = whole;
  value.fraction = fraction;
  if (whole.size() <= kScaledDigits && fraction.size() <= kScaledDigits) {
    value.scaled_exactly = true;
    value.scaled = DigitsValue(whole) * kPowersOfTen[kScaledDigits] +
                   DigitsValue(fraction) * kPowersOfTen[kScaledDigits - fraction.size()];
  }
  return value;
}

Decimal ReadDecimal(std::string_view text) {
  std::size_t first_dot = text.size(), dots = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '.') {
      if (dots++ == 0) first_dot = at;
    } else if (text[at] < '0' || text[at] > '9') {
      return {};
    }
  }
  return ReadDigitsAndDots(text, first_dot, dots);
}

PriceFit FitOf(const Decimal& open, const Decimal& high, const Decimal& low, const Decimal& close,
               const Decimal& vol) {
  if (!open.number || !high.number || !low.number || !close.number) return PriceFit::NotTraded;
  if (!vol.number || (vol.whole.empty() && vol.fraction.empty())) return PriceFit::NotTraded;
  const bool fits = Between(low, open, high) && Between(low, close, high);
  return fits ? PriceFit::Fits : PriceFit::DoesNotFit;
}

PriceFit FitOf(const QuoteFields& quote) {
  return FitOf(ReadDecimal(quote.open), ReadDecimal(quote.high), ReadDecimal(quote.low),
               ReadDecimal(quote.close), ReadDecimal(quote.vol));
}

}  // namespace tdwl
