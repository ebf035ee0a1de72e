#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "import/page/quote_fields.h"

namespace tdwl {

enum class ColumnOrder { AmiBroker, MetaStock };

// The quote file's first line for the order.
std::string_view HeaderLine(ColumnOrder order);

// "Am" or "Me".
std::string_view FilePrefix(ColumnOrder order);

// One line of the quote file, fields joined by "," with nothing quoted. MetaStock lines carry the
// name and "d"; a "," or a control byte (below 0x20, and 0x7F) inside a name becomes a space, so
// that the line keeps its nine fields and holds only text.
std::string BuildQuoteLine(ColumnOrder order, const QuoteFields& fields, std::string_view date);
// The same line appended to `out`, without a line break.
void WriteQuoteLine(std::string& out, ColumnOrder order, const QuoteFields& fields,
                    std::string_view date);

// Turns the bytes that a name in a quote file may not carry (see BuildQuoteLine) into spaces.
void BlankName(char* name, std::size_t size);

// A MetaStock line built with an empty name, appended to `out` with the name that
// `append_name(out)` appends in its place, as WriteQuoteLine would have written it. The name
// goes straight into the line: no string of its own for each of a page's names.
template <class AppendName>
void WriteNamedLine(std::string& out, std::string_view unnamed_line, AppendName&& append_name) {
  const std::size_t ticker_end = unnamed_line.find(',') + 1;  // a ticker holds no ","
  out.append(unnamed_line.substr(0, ticker_end));
  const std::size_t name_at = out.size();
  append_name(out);
  BlankName(out.data() + name_at, out.size() - name_at);
  out.append(unnamed_line.substr(ticker_end));
}

}  // namespace tdwl
