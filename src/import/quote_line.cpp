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

std::string NameField(std::string name) {
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ',' || c == '\r' || c == '\n'; }, ' ');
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
