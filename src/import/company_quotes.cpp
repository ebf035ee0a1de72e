#include "import/company_quotes.h"

#include <array>
#include <string>

#include "import/char_filter.h"
#include "import/markers.h"
#include "import/quote_fields.h"

namespace tdwl {

namespace {

// A company's 13 cells, counted by their markers; only these five are read.
constexpr int kCellsPerCompany = 13;
struct KeptCell {
  int number;
  std::string QuoteFields::*field;
};
constexpr std::array<KeptCell, 5> kKeptCells = {{
    {1, &QuoteFields::close},
    {6, &QuoteFields::vol},
    {11, &QuoteFields::open},
    {12, &QuoteFields::high},
    {13, &QuoteFields::low},
}};

const KeptCell* KeptCellNumbered(int number) {
  for (const KeptCell& cell : kKeptCells) {
    if (cell.number == number) return &cell;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> CompanyRows::Next() {
  if (stop_.IsRequested()) throw RunStopped();
  const ScanPosition symbol_at = scanner_.FindMarker(kSymbolMarker.text);
  if (symbol_at == 0) {
    // A page with cells and no company is a day without trading; text without a single cell is
    // an error or maintenance page.
    if (first_ && !scanner_.AtEnd() && !scanner_.Holds(kCellMarker.text)) {
      throw NotAQuotePage("not a quote page: no quote cell stands on it");
    }
    return std::nullopt;
  }
  // Links to companies without a single cell after them are no quote table; cells in the page's
  // head do not count.
  if (first_ && !scanner_.Holds(kCellMarker.text, symbol_at)) {
    throw NotAQuotePage("not a quote page: no quote cell follows its first company");
  }
  first_ = false;
  std::string symbol =
      StripNonNumeric(scanner_.CaptureUntil(kSymbolMarker.step, kSymbolMarker.terminator));
  // Everything up to the symbol's end goes, so cells in the page's head never count.
  scanner_.ConsumeScanned();
  return symbol;
}

void CompanyRows::ReadCells(QuoteFields& fields) {
  for (int number = 1; number <= kCellsPerCompany; ++number) {
    if (const KeptCell* kept = KeptCellNumbered(number)) {
      scanner_.ReadNumericField(fields.*(kept->field), kCellMarker.text, kCellMarker.step,
                                kCellMarker.terminator);
    } else {
      scanner_.SkipToMarker(kCellMarker.text);
    }
  }
}

}  // namespace tdwl
