#include "number_text.h"

#include <cstdlib>

namespace tdwl::portal {

namespace {

// Beyond any page value; keeps odd texts from overflowing.
constexpr std::int64_t kLargest = 1'000'000'000'000;

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

std::string Amount(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t(0) - std::uint64_t(hundredths) : std::uint64_t(hundredths);
  const std::uint64_t whole = magnitude / 100;
  const std::uint64_t cents = magnitude % 100;
  std::string out = negative ? "-" : "";
  out += Grouped(whole);
  out += '.';
  out += char('0' + cents / 10);
  out += char('0' + cents % 10);
  return out;
}

std::string Count(std::int64_t n) {
  if (n >= 0) return Grouped(std::uint64_t(n));
  std::string text = "-";
  return text.append(Grouped(std::uint64_t(0) - std::uint64_t(n)));
}

std::string SignedAmount(std::int64_t hundredths) {
  if (hundredths <= 0) return Amount(hundredths);
  std::string text = "+";
  return text.append(Amount(hundredths));
}

std::int64_t ParseHundredths(std::string_view text) {
  std::int64_t whole = 0;
  std::int64_t cents = 0;
  int cent_digits = -1;  // -1: before the dot
  bool negative = false;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      if (cent_digits >= 0) break;
      cent_digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (cent_digits < 0) {
        if (whole < kLargest) whole = whole * 10 + (c - '0');
      } else if (cent_digits < 2) {
        cents = cents * 10 + (c - '0');
        ++cent_digits;
      }
    }
  }
  if (cent_digits == 1) cents *= 10;
  const std::int64_t amount = whole * 100 + cents;
  return negative ? -amount : amount;
}

}  // namespace tdwl::portal
