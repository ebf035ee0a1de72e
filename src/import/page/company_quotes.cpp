#include "import/page/company_quotes.h"

#include <algorithm>
#include <array>
#include <string>

#include "import/page/cell_value.h"
#include "import/page/markers.h"
#include "import/page/price_fit.h"
#include "import/page/quote_fields.h"

namespace tdwl {

namespace {

// A company's 13 cells, counted by their markers; only these five are read, by their number.
constexpr int kCellsPerCompany = 13;
enum Kept : std::uint8_t { kNotKept, kClose, kVol, kOpen, kHigh, kLow, kKeptCount };
constexpr std::array<Kept, kCellsPerCompany + 1> kKeptCells = {
    kNotKept, kClose,   kNotKept, kNotKept, kNotKept, kNotKept, kVol,
    kNotKept, kNotKept, kNotKept, kNotKept, kOpen,    kHigh,    kLow};
constexpr std::array<std::string QuoteFields::*, kKeptCount> kKeptFields = {nullptr,
                                                                            &QuoteFields::close,
                                                                            &QuoteFields::vol,
                                                                            &QuoteFields::open,
                                                                            &QuoteFields::high,
                                                                            &QuoteFields::low};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a "symbol=" value at the front of `raw`: at most one quote, then digits and dots.
std::size_t SymbolValueSize(std::string_view raw) {
  std::size_t size = !raw.empty() && (raw[0] == '"' || raw[0] == '\'') ? 1 : 0;
  while (size < raw.size() && (IsDigit(raw[size]) || raw[size] == '.')) ++size;
  return size;
}

// "</html>" in any case.
bool HoldsPageEnd(std::string_view text) {
  constexpr std::string_view kEnd = "</html>";
  const auto same = [](char a, char b) {
    return a == b || (a >= 'A' && a <= 'Z' && char(a - 'A' + 'a') == b);
  };
  return std::search(text.begin(), text.end(), kEnd.begin(), kEnd.end(), same) != text.end();
}

}  // namespace

ScanPosition CompanyRows::RowEnd() {
  const ScanPosition end = scanner_.FindMarker(kSymbolMarker.text);
  // No further company: the page has ended and all of what follows the last "symbol=" is held,
  // before any of its cells are taken.
  if (end == 0 && !end_looked_at_) {
    ended_whole_ = HoldsPageEnd(scanner_.Remaining());
    end_looked_at_ = true;
  }
  return end;
}

std::optional<std::string> CompanyRows::TakeSymbol(std::string_view raw, std::size_t& size) {
  size = SymbolValueSize(raw);
  // The value is its quote, if any, then digits and dots: the symbol is what follows the quote.
  const std::size_t quote = size > 0 && (raw[0] == '"' || raw[0] == '\'') ? 1 : 0;
  std::string symbol(raw.substr(quote, size - quote));
  any_symbol_ = true;
  if (std::none_of(symbol.begin(), symbol.end(), IsDigit)) return std::nullopt;
  RowTally row;
  row.symbol_at = std::uint32_t(symbols_.size());
  row.symbol_size = std::uint8_t(std::min<std::size_t>(symbol.size(), 255));
  symbols_.append(symbol, 0, row.symbol_size);
  rows_.push_back(row);
  return symbol;
}

bool CompanyRows::StartBatch() {
  // Only rows that the next "symbol=" ends; the first row is checked alone.
  if (first_) return false;
  const PageScanner::Stretch found = scanner_.Found(kSymbolMarker.text);
  if (found.hits.size() < 2) return false;
  const auto last = ScanPosition(found.hits.back() - found.first + 1);
  batch_.cells = scanner_.StretchTo(kCellMarker.text, last);
  // The symbols' places again: they are valid until the scanner's next operation.
  batch_.symbols = scanner_.Found(kSymbolMarker.text).hits;
  batch_.next = 0;
  batch_.cell = batch_.cells.hits.begin();
  return true;
}

std::optional<std::string> CompanyRows::Next() {
  if (stop_.IsRequested()) throw RunStopped();
  for (;;) {
    if (batch_.Holds() || (batch_.symbols.empty() && StartBatch())) {
      const std::size_t first = batch_.cells.first;
      const std::size_t at = batch_.symbols[batch_.next] + kSymbolMarker.text.size() - first;
      const std::size_t end = batch_.symbols[++batch_.next] - first;
      std::size_t size = 0;
      std::optional<std::string> symbol = TakeSymbol(batch_.cells.text.substr(at, end - at), size);
      if (!symbol) continue;
      row_ = {true, first + at + size, first + end};
      return symbol;
    }
    if (!batch_.symbols.empty()) {
      // Every row of the batch read: the last "symbol=" found is the next one.
      scanner_.ConsumeThrough(ScanPosition(batch_.symbols.back() - batch_.cells.first));
      batch_ = {};
      continue;
    }
    const ScanPosition symbol_at = scanner_.FindMarker(kSymbolMarker.text);
    if (symbol_at == 0) {
      // Text without a single cell is an error or maintenance page.
      if (first_ && !scanner_.AtEnd() && !scanner_.Holds(kCellMarker.text)) {
        throw NotAQuotePage("not a quote page: no quote cell stands on it");
      }
      return std::nullopt;
    }
    // Links to companies without a single cell after them are no quote table; cells in the
    // page's head do not count.
    if (first_ && !scanner_.Holds(kCellMarker.text, symbol_at)) {
      throw NotAQuotePage("not a quote page: no quote cell follows its first company");
    }
    first_ = false;
    std::size_t size = 0;
    std::optional<std::string> symbol =
        TakeSymbol(scanner_.CaptureUntil(kSymbolMarker.step, '>'), size);
    // The row begins right after the value: everything up to there goes, so cells in the page's
    // head never count.
    scanner_.ConsumeThrough(symbol_at + kSymbolMarker.step - 1 + ScanPosition(size));
    end_looked_at_ = false;
    if (!symbol) {
      // No company, but the end of the row before it; the page's end may follow.
      (void)RowEnd();
      continue;
    }
    row_ = {};
    return symbol;
  }
}

bool CompanyRows::ReadCells(QuoteFields& fields) {
  if (row_.in_batch) {
    // The row's cell markers: those from its beginning to the next "symbol=".
    const auto hits_end = batch_.cells.hits.end();
    auto& cell = batch_.cell;
    while (cell != hits_end && *cell < row_.begin) ++cell;
    auto after = cell;
    while (after != hits_end && *after < row_.end) ++after;
    const std::size_t first = batch_.cells.first;
    const std::string_view text =
        batch_.cells.text.substr(row_.begin - first, row_.end - row_.begin);
    const bool written = ReadRow(text, {cell, after}, row_.begin, true, fields);
    cell = after;
    return written;
  }
  const ScanPosition end = RowEnd();
  // Once its end is known the row is held whole, and the scanner's pass has found its cell
  // markers: the cells are read from those places, without a search for each.
  const PageScanner::Stretch stretch = scanner_.StretchTo(kCellMarker.text, end);
  return ReadRow(stretch.text, stretch.hits, stretch.first, end != 0, fields);
}

bool CompanyRows::ReadRow(std::string_view text, std::span<const std::uint32_t> hits,
                          std::size_t first, bool ended_by_symbol, QuoteFields& fields) {
  RowTally& row = rows_.back();
  auto hit = hits.begin();
  // A marker counts from here on: past the last marker counted, and past a kept value's "<".
  std::size_t from = 0;
  const auto next_marker = [&] {
    while (hit != hits.end() && *hit - first < from) ++hit;
    return hit == hits.end() ? std::string_view::npos : std::size_t(*hit - first);
  };
  std::array<Decimal, kKeptCount> values;
  int markers = 0;
  for (int number = 1; number <= kCellsPerCompany; ++number) {
    const std::size_t at = next_marker();
    if (at == std::string_view::npos) break;
    ++markers;
    from = at + 1;
    const Kept kept = kKeptCells[std::size_t(number)];
    if (kept == kNotKept) continue;
    const std::size_t stop =
        ReadCellValue(text, at + std::size_t(kCellMarker.step), kCellMarker.terminator,
                      fields.*kKeptFields[kept], values[kept]);
    if (stop == std::string_view::npos) {
      row.cut_at = std::uint8_t(number);
      break;
    }
    from = stop + 1;
  }
  // The rest of the row's markers, for the page's usual count; the last row is held to 13 alone.
  if (markers == kCellsPerCompany && row.cut_at == 0 && ended_by_symbol) {
    (void)next_marker();
    markers += int(std::min<std::ptrdiff_t>(255 - markers, hits.end() - hit));
  }
  row.markers = std::uint8_t(markers);
  row.ended_by_symbol = ended_by_symbol;
  row.written = markers >= kCellsPerCompany && row.cut_at == 0;
  if (row.written) {
    const PriceFit fit =
        FitOf(values[kOpen], values[kHigh], values[kLow], values[kClose], values[kVol]);
    row.traded = fit != PriceFit::NotTraded;
    row.fits = fit != PriceFit::DoesNotFit;
  }
  return row.written;
}

std::vector<std::size_t> CompanyRows::Finish() {
  if (!any_symbol_) throw NotAQuotePage("no company's prices stand on the page: it names none");
  if (!ended_whole_) {
    throw NotAQuotePage("the page is cut short: no </html> after its last company");
  }
  // The count that most rows ended by the next "symbol=" hold: 13, or 14 where the next row's
  // name cell carries a marker before its link. The fewer markers win a tie.
  std::array<std::size_t, 256> tally{};
  for (const RowTally& row : rows_) {
    if (row.ended_by_symbol && row.cut_at == 0) ++tally[row.markers];
  }
  const int usual = int(std::max_element(tally.begin(), tally.end()) - tally.begin());
  const bool usual_known = tally[std::size_t(usual)] > 0;
  // What is the next row's, not this row's, in the count a user is told.
  const int borrowed = usual_known && usual > kCellsPerCompany ? usual - kCellsPerCompany : 0;

  std::vector<std::size_t> drop;
  std::size_t line = 0;
  std::size_t traded = 0;
  left_out_.clear();
  unfit_.clear();
  for (RowTally& row : rows_) {
    std::string symbol = symbols_.substr(row.symbol_at, row.symbol_size);
    if (row.written && row.ended_by_symbol && usual_known && row.markers != usual) {
      drop.push_back(line);
      row.written = false;
      ++line;
    } else if (row.written) {
      ++line;
      if (row.traded) ++traded;
      if (!row.fits) unfit_.push_back(std::move(symbol));
      continue;
    }
    std::string why;
    if (row.cut_at != 0) {
      why = "cell " + std::to_string(row.cut_at) + " has no end in the row";
    } else {
      why = std::to_string(row.ended_by_symbol ? std::max(0, row.markers - borrowed)
                                               : int(row.markers)) +
            " cells";
    }
    left_out_.push_back({std::move(symbol), std::move(why)});
  }
  if (line == drop.size()) {
    throw NotAQuotePage("no company's prices stand on the page: no row holds all its cells");
  }
  if (unfit_.size() * 2 > traded) {
    throw NotAQuotePage(
        "the company table's columns are not where they were: " + std::to_string(unfit_.size()) +
        " of " + std::to_string(traded) + " rows that traded hold prices that cannot be");
  }
  return drop;
}

}  // namespace tdwl
