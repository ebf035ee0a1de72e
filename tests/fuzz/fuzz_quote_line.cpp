// Builds quote lines from arbitrary fields: the line is the fields joined by ",", with the name's
// commas and control bytes (below 0x20, and 0x7F) turned into spaces; with fields as the page
// readers give them, a line always splits back into its 7 or 9 fields.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "import/output/quote_line.h"
#include "import/page/char_filter.h"
#include "quote_fields_split.h"

namespace tdwl::fuzz {
namespace {

std::string Joined(const std::vector<std::string_view>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line;
}

std::vector<std::string_view> Expected(ColumnOrder order, const QuoteFields& f,
                                       const std::string& name, std::string_view date) {
  if (order == ColumnOrder::AmiBroker)
    return {f.ticker, date, f.open, f.high, f.low, f.close, f.vol};
  return {f.ticker, name, "d", date, f.open, f.high, f.low, f.close, f.vol};
}

}  // namespace
}  // namespace tdwl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdwl;
  using namespace tdwl::fuzz;
  FuzzedDataProvider input(data, size);
  const ColumnOrder order = input.ConsumeBool() ? ColumnOrder::MetaStock : ColumnOrder::AmiBroker;
  QuoteFields raw;
  for (std::string* field :
       {&raw.ticker, &raw.name, &raw.open, &raw.high, &raw.low, &raw.close, &raw.vol}) {
    *field = input.ConsumeRandomLengthString(64);
  }
  const std::string date = input.ConsumeRandomLengthString(32);

  // Any fields: exactly the join, nothing quoted, the name's separators and control bytes made
  // spaces.
  const std::string written_name = NameAsWritten(raw.name);
  FUZZ_CHECK(written_name.size() == raw.name.size());
  FUZZ_CHECK(BuildQuoteLine(order, raw, date) == Joined(Expected(order, raw, written_name, date)));
  // Written after the lines before it in a block, the same bytes follow them.
  std::string block = date;
  WriteQuoteLine(block, order, raw, raw.vol);
  FUZZ_CHECK(block == date + Joined(Expected(order, raw, written_name, raw.vol)));

  // Fields as the readers give them: digits and dots, a date text without separators of lines
  // or fields.
  QuoteFields read = raw;
  for (std::string* field :
       {&read.ticker, &read.open, &read.high, &read.low, &read.close, &read.vol}) {
    *field = StripNonNumeric(*field);
  }
  std::string read_date;
  for (char c : date) {
    if (c != ',' && c != '\r' && c != '\n') read_date += c;
  }
  const std::string line = BuildQuoteLine(order, read, read_date);
  FUZZ_CHECK(!HasLineBreak(line));
  const std::vector<std::string_view> fields = Split(line);
  const std::vector<std::string_view> expected = Expected(order, read, written_name, read_date);
  FUZZ_CHECK(fields.size() == (order == ColumnOrder::AmiBroker ? 7u : 9u));
  FUZZ_CHECK(fields == expected);
  if (order == ColumnOrder::MetaStock) {
    FUZZ_CHECK(!HoldsControlByte(fields[1]));
    // The line made without its name and named afterwards, after the lines before it.
    QuoteFields unnamed = read;
    unnamed.name.clear();
    std::string named = date;
    WriteNamedLine(named, BuildQuoteLine(order, unnamed, read_date),
                   [&](std::string& out) { out += read.name; });
    FUZZ_CHECK(named == date + line);
  }
  return 0;
}
