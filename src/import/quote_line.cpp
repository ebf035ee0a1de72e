#include "import/quote_line.h"

#include <algorithm>
#include <initializer_list>

namespace tdwl {

namespace {

std::string Join(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += ',';
    line += field;
    first = false;
  }
  return line;
}

// A comma would add a field and CR or LF a line; NUL, Ctrl-Z (the old end-of-file mark), TAB, ESC
// and DEL are no text that a name in a quote file may carry.
bool BlankedInName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == ',' || byte < 0x20 || byte == 0x7F;
}

std::string NameField(std::string name) {
  std::replace_if(name.begin(), name.end(), BlankedInName, ' ');
  return name;
}

}  // namespace

std::string_view HeaderLine(ColumnOrder order) {
  return order == ColumnOrder::AmiBroker
             ? "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>"
             : "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>";
}

std::string_view FilePrefix(ColumnOrder order) {
  return order == ColumnOrder::AmiBroker ? "Am" : "Me";
}

std::string BuildQuoteLine(ColumnOrder order, const QuoteFields& f, std::string_view date) {
  if (order == ColumnOrder::AmiBroker) {
    return Join({f.ticker, date, f.open, f.high, f.low, f.close, f.vol});
  }
  return Join({f.ticker, NameField(f.name), "d", date, f.open, f.high, f.low, f.close, f.vol});
}

}  // namespace tdwl
