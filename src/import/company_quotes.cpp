#include "import/company_quotes.h"

#include <array>
#include <string>

#include "import/char_filter.h"
#include "import/markers.h"
#include "import/portal_address.h"
#include "import/quote_fields.h"
#include "import/run_context.h"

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

void ReadCompanyRows(RunContext& run) {
  PageScanner& scanner = run.Scanner();
  for (bool first = true;; first = false) {
    run.CheckStop();
    const ScanPosition symbol_at = scanner.FindMarker(kSymbolMarker.text);
    if (symbol_at == 0) return;
    // Links to companies without a single cell after them are no quote table; cells in the
    // page's head do not count.
    if (first && !scanner.Holds(kCellMarker.text, symbol_at)) {
      throw NotAQuotePage("not a quote page: no quote cell follows its first company");
    }
    QuoteFields company;
    company.ticker =
        StripNonNumeric(scanner.CaptureUntil(kSymbolMarker.step, kSymbolMarker.terminator));
    if (run.Order() == ColumnOrder::MetaStock) {
      company.name = run.EnglishName(company.ticker);
    } else {
      run.TakeLineDate();
    }
    // Everything up to the symbol's end goes, so cells in the page's head never count.
    scanner.ConsumeScanned();
    for (int number = 1; number <= kCellsPerCompany; ++number) {
      if (const KeptCell* kept = KeptCellNumbered(number)) {
        company.*(kept->field) =
            scanner.ReadNumericField(kCellMarker.text, kCellMarker.step, kCellMarker.terminator);
      } else {
        scanner.SkipToMarker(kCellMarker.text);
      }
    }
    run.AppendQuoteLine(company);
  }
}

void ReadCompanyQuotes(RunContext& run) {
  run.FetchPage(CompaniesPageUrl(run.Portal()));
  // A page without companies is a quiet day; an empty reply is a page that did not come.
  if (run.Scanner().Remaining().empty()) throw ScanError("the all-companies page is empty");
  ReadCompanyRows(run);
}

}  // namespace tdwl
