#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/page/page_scanner.h"
#include "import/page/quote_fields.h"
#include "import/run/row_report.h"
#include "import/run/stop_flag.h"

namespace tdwl {

// The companies of an all-companies page, pulled one at a time in page order, in one pass over
// the page in the scanner:
//
//   while (auto symbol = rows.Next()) { ...; if (rows.ReadCells(fields)) write a line; }
//   rows.Finish() -> the lines to take back; then LeftOut() and Unfit().
//
// A row is the text from its "symbol=" to the next "symbol=" or the page's end. It gives a line
// only when its first 13 cell markers and every kept value's "<" stand inside it, so that a row
// that lost a cell never takes its neighbour's.
class CompanyRows {
 public:
  // Both must outlive the reader.
  CompanyRows(PageScanner& scanner, const StopFlag& stop) : scanner_(scanner), stop_(stop) {}

  // Checks the stop request (throws RunStopped), then reads the next company's symbol: the
  // digits and dots of the "symbol=" value; nullopt after the last. A "symbol=" whose value has
  // no digit is no company and is passed over. Throws NotAQuotePage, before anything is taken,
  // for a page of text without one cell, and when no cell follows the page's first "symbol=".
  std::optional<std::string> Next();

  // Reads the cells of the row Next() gave and keeps close, vol, open, high and low in `fields`.
  // False when the row is left out: it writes no line. Call once for each symbol.
  bool ReadCells(QuoteFields& fields);

  // After Next() gave nullopt: the lines to take back, as 0-based numbers among the lines that
  // ReadCells let through, in page order. Those are rows read whole that lost or gained a cell
  // against the page's usual count, which only the whole page tells. Throws NotAQuotePage when
  // the page holds no company or none that stands whole, when it is cut short (no "</html>"
  // after its last "symbol="), and when most of the rows that traded hold prices that cannot be
  // (the columns moved).
  std::vector<std::size_t> Finish();

  // In page order, once Finish() has run.
  const std::vector<LeftOutRow>& LeftOut() const { return left_out_; }
  // The tickers of the lines written whose prices do not fit their day (low above the open, ...).
  const std::vector<std::string>& Unfit() const { return unfit_; }

 private:
  // A few bytes per row: all that the page's end needs to decide; the rows themselves are gone.
  struct RowTally {
    std::uint32_t symbol_at = 0;  // in symbols_
    std::uint8_t symbol_size = 0;
    std::uint8_t markers = 0;  // cell markers inside the row, at most 255
    std::uint8_t cut_at = 0;   // the kept cell whose "<" is not in the row; 0: none
    bool ended_by_symbol = false;
    bool written = false;  // ReadCells let its line through
    bool traded = false;
    bool fits = true;
  };

  // The rows that the pass has found the next "symbol=" of, held whole: read one after the other
  // from the places found, without asking the scanner for each. The last "symbol=" found starts
  // the next batch.
  struct Batch {
    PageScanner::Stretch cells;                     // the held text, with the cell markers in it
    std::span<const std::uint32_t> symbols;         // each row's "symbol=", and the next row's
    std::size_t next = 0;                           // in symbols
    std::span<const std::uint32_t>::iterator cell;  // the first cell marker not passed yet
    bool Holds() const { return next + 1 < symbols.size(); }
  };
  // The row Next() gave: where its text begins and ends (absolute; the end is known in a batch).
  struct Row {
    bool in_batch = false;
    std::size_t begin = 0, end = 0;
  };

  // Looks for rows to read in a batch; false where the next row is read alone.
  bool StartBatch();
  // Takes the symbol at the front of `raw` (the text after "symbol="); its size in `size`.
  // Nullopt for a value without a digit, which is no company.
  std::optional<std::string> TakeSymbol(std::string_view raw, std::size_t& size);
  // The start of the next "symbol=" in the remaining text; 0 at the page's end, which is then
  // looked at for its "</html>".
  ScanPosition RowEnd();
  // Reads the cells of a row: its text, the cell markers that start in it (absolute, text[0]
  // standing at `first`), and whether another "symbol=" ends it.
  bool ReadRow(std::string_view text, std::span<const std::uint32_t> hits, std::size_t first,
               bool ended_by_symbol, QuoteFields& fields);

  PageScanner& scanner_;
  const StopFlag& stop_;
  bool first_ = true;
  bool any_symbol_ = false;
  bool ended_whole_ = false;    // "</html>" after the last "symbol="
  bool end_looked_at_ = false;  // for the "symbol=" read last
  Batch batch_;
  Row row_;
  std::string symbols_;  // every row's symbol, one after another
  std::vector<RowTally> rows_;
  std::vector<LeftOutRow> left_out_;
  std::vector<std::string> unfit_;
};

}  // namespace tdwl
