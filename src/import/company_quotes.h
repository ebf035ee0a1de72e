#pragma once

#include <optional>
#include <string>

#include "import/page_scanner.h"
#include "import/quote_fields.h"
#include "import/stop_flag.h"

namespace tdwl {

// The companies of an all-companies page, pulled one at a time in page order, in one pass over
// the page in the scanner:
//
//   while (auto symbol = rows.Next()) { ...; rows.ReadCells(fields); ... }
class CompanyRows {
 public:
  // Both must outlive the reader.
  CompanyRows(PageScanner& scanner, const StopFlag& stop) : scanner_(scanner), stop_(stop) {}

  // Checks the stop request (throws RunStopped), then reads the next company's symbol, its digits
  // only; nullopt after the last. Throws NotAQuotePage, before anything is taken, for a page of
  // text without one cell, and when no cell follows the page's first "symbol=".
  std::optional<std::string> Next();

  // Reads the 13 cells of the company Next() gave and keeps close, vol, open, high and low in
  // `fields`. Call once for each symbol, before the next Next().
  void ReadCells(QuoteFields& fields);

 private:
  PageScanner& scanner_;
  const StopFlag& stop_;
  bool first_ = true;
};

}  // namespace tdwl
