#include "import/output/quote_line.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tdwl {

namespace {

// The fields with a comma between each two, the line grown once: this runs for every line of
// every page, where an append a field and a comma cost more than the copying.
void Join(std::string& out, std::initializer_list<std::string_view> fields) {
  std::size_t size = fields.size() - 1;
  for (std::string_view field : fields) size += field.size();
  const std::size_t at = out.size();
  out.resize(at + size);
  char* to = out.data() + at;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) *to++ = ',';
    std::memcpy(to, field.data(), field.size());
    to += field.size();
    first = false;
  }
}

// A comma would add a field and CR or LF a line; NUL, Ctrl-Z (the old end-of-file mark), TAB, ESC
// and DEL are no text that a name in a quote file may carry.
bool BlankedInName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == ',' || byte < 0x20 || byte == 0x7F;
}

// Whether any of eight bytes is one that BlankedInName blanks, without looking at each: names
// rarely hold one, and every company line of a MetaStock file carries a name.
bool HoldsBlanked(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // A byte below n (n at most 0x80) leaves its high bit set in (x - n) & ~x.
  const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x; };
  return ((below(bytes, 0x20) | below(bytes ^ (kOnes * ','), 1) |
           below(bytes ^ (kOnes * 0x7F), 1)) &
          kHighBits) != 0;
}

}  // namespace

void BlankName(char* name, std::size_t size) {
  std::size_t i = 0;
  for (std::uint64_t bytes; i + sizeof bytes <= size; i += sizeof bytes) {
    std::memcpy(&bytes, name + i, sizeof bytes);
    if (!HoldsBlanked(bytes)) continue;
    for (std::size_t k = i; k < i + sizeof bytes; ++k) {
      if (BlankedInName(name[k])) name[k] = ' ';
    }
  }
  for (; i < size; ++i) {
    if (BlankedInName(name[i])) name[i] = ' ';
  }
}

std::string_view HeaderLine(ColumnOrder order) {
  return order == ColumnOrder::AmiBroker
             ? "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>"
             : "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>";
}

std::string_view FilePrefix(ColumnOrder order) {
  return order == ColumnOrder::AmiBroker ? "Am" : "Me";
}

void WriteQuoteLine(std::string& out, ColumnOrder order, const QuoteFields& f,
                    std::string_view date) {
  if (order == ColumnOrder::AmiBroker) {
    Join(out, {f.ticker, date, f.open, f.high, f.low, f.close, f.vol});
    return;
  }
  const std::size_t name_at = out.size() + f.ticker.size() + 1;
  Join(out, {f.ticker, f.name, "d", date, f.open, f.high, f.low, f.close, f.vol});
  BlankName(out.data() + name_at, f.name.size());
}

std::string BuildQuoteLine(ColumnOrder order, const QuoteFields& fields, std::string_view date) {
  std::string line;
  WriteQuoteLine(line, order, fields, date);
  return line;
}

}  // namespace tdwl
