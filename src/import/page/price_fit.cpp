#include "import/page/price_fit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace tdwl {

namespace {

// The digits a word of a key holds.
constexpr std::size_t kKeyDigits = 8;
constexpr std::uint64_t kZeros = 0x3030303030303030;  // "00000000"

// Eight bytes from `at`, the first the most significant, so that words compare as the bytes do.
std::uint64_t BigEndianWord(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// A number's whole part without leading zeros and its fraction without trailing ones.
std::pair<std::string_view, std::string_view> Parts(std::string_view number) {
  const std::size_t dot = std::min(number.find('.'), number.size());
  std::string_view whole = number.substr(0, dot);
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  std::string_view fraction = number.substr(std::min(dot + 1, number.size()));
  fraction.remove_suffix(fraction.size() - (fraction.find_last_not_of('0') + 1));
  return {whole, fraction};
}

bool AboveZero(const Decimal& value) {
  if (value.keyed) return value.whole != kZeros || value.fraction != kZeros;
  const auto [whole, fraction] = Parts(value.text);
  return !whole.empty() || !fraction.empty();
}

// Compared as decimals, digit by digit where they do not fit, so that no value is rounded.
bool NotAbove(const Decimal& a, const Decimal& b) {
  if (a.keyed && b.keyed) {
    return a.whole != b.whole ? a.whole < b.whole : a.fraction <= b.fraction;
  }
  const auto [a_whole, a_fraction] = Parts(a.text);
  const auto [b_whole, b_fraction] = Parts(b.text);
  if (a_whole.size() != b_whole.size()) return a_whole.size() < b_whole.size();
  if (const int whole = a_whole.compare(b_whole); whole != 0) return whole < 0;
  return a_fraction.compare(b_fraction) <= 0;
}

bool Between(const Decimal& low, const Decimal& value, const Decimal& high) {
  return NotAbove(low, value) && NotAbove(value, high);
}

}  // namespace

void ReadPaddedDigits(std::string_view text, std::size_t first_dot, std::size_t dots,
                      Decimal& value) {
  value.text = text;
  value.number = dots <= 1 && text.size() > dots;
  const std::size_t fraction = dots == 0 ? 0 : text.size() - first_dot - 1;
  value.keyed = value.number && first_dot <= kKeyDigits && fraction <= kKeyDigits;
  value.whole = value.fraction = 0;
  if (!value.keyed) return;
  // The eight bytes that end at the dot: the whole part, '0's before it.
  value.whole = BigEndianWord(text.data() + first_dot - kKeyDigits);
  // The eight bytes after the dot, those past the fraction made '0's.
  value.fraction = kZeros;
  if (fraction > 0) {
    const std::uint64_t kept = ~std::uint64_t(0) << (8 * (kKeyDigits - fraction));
    value.fraction = (BigEndianWord(text.data() + first_dot + 1) & kept) | (kZeros & ~kept);
  }
}

Decimal ReadDecimal(std::string_view text) {
  constexpr std::size_t kPad = kKeyDigits;
  std::string padded(kPad, '0');
  std::size_t first_dot = text.size(), dots = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '.') {
      if (dots++ == 0) first_dot = at;
    } else if (text[at] < '0' || text[at] > '9') {
      return {text};
    }
  }
  padded.append(text);
  padded.append(kPad, '0');
  Decimal value;
  ReadPaddedDigits(std::string_view(padded).substr(kPad, text.size()), first_dot, dots, value);
  value.text = text;
  return value;
}

PriceFit FitOf(const Decimal& open, const Decimal& high, const Decimal& low, const Decimal& close,
               const Decimal& vol) {
  if (!open.number || !high.number || !low.number || !close.number) return PriceFit::NotTraded;
  if (!vol.number || !AboveZero(vol)) return PriceFit::NotTraded;
  const bool fits = Between(low, open, high) && Between(low, close, high);
  return fits ? PriceFit::Fits : PriceFit::DoesNotFit;
}

PriceFit FitOf(const QuoteFields& quote) {
  return FitOf(ReadDecimal(quote.open), ReadDecimal(quote.high), ReadDecimal(quote.low),
               ReadDecimal(quote.close), ReadDecimal(quote.vol));
}

}  // namespace tdwl
