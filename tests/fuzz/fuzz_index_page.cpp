// Reads the input as a general-index page and as a sector page and compares both with the layouts
// walked by the literal model of the scanning rules; the page set whole, and arriving one byte at
// a time and in pieces of sizes the input picks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/piece_source.h"
#include "fuzz_check.h"
#include "import/index_quotes.h"
#include "import/index_sources.h"
#include "import/page_scanner.h"
#include "reference_scanner.h"

namespace tdwl::fuzz {
namespace {

constexpr std::string_view kValueMarker = " height=\"18\" >";

// open, high, low, close, vol as the page layouts describe them; nullopt where a read fails.
std::optional<std::array<std::string, 5>> ExpectedValues(IndexLayout layout,
                                                         std::string_view page) {
  ReferenceScanner scan;
  scan.SetPage(page);
  std::array<std::optional<std::string>, 5> v;
  scan.SkipToMarker("table_back");
  if (layout == IndexLayout::GeneralIndex) {
    if (!(v[0] = scan.ReadNumericField(kValueMarker, 12, '<'))) return std::nullopt;
    if (!(v[1] = scan.ReadNumericField(kValueMarker, 12, '<'))) return std::nullopt;
    if (!(v[2] = scan.ReadNumericField(kValueMarker, 12, '<'))) return std::nullopt;
    if (!(v[3] = scan.ReadNumericField("<!--", 4, '<'))) return std::nullopt;
    scan.SkipToMarker("tasiChangePer");
    if (!(v[4] = scan.ReadNumericField(kValueMarker, 12, '<'))) return std::nullopt;
  } else {
    for (auto& value : v) {
      if (!(value = scan.ReadNumericField(kValueMarker, 12, '<'))) return std::nullopt;
    }
  }
  return std::array<std::string, 5>{*v[0], *v[1], *v[2], *v[3], *v[4]};
}

struct Expected {
  bool not_a_quote_page = false;
  std::optional<std::array<std::string, 5>> values;
};

Expected ExpectedOutcome(IndexLayout layout, std::string_view page) {
  // A page with text but without one value marker is refused before anything is read.
  if (!page.empty() && page.find(kValueMarker) == std::string_view::npos) return {true, {}};
  return {false, ExpectedValues(layout, page)};
}

// No sizes: the page set whole.
void CheckSource(const IndexSource& source, IndexLayout layout, std::string_view page,
                 const std::vector<std::size_t>& sizes = {}) {
  testing::PiecedPage pieced(page, sizes);
  PageScanner& scanner = pieced.scanner();
  std::optional<QuoteFields> quote;
  bool not_a_quote_page = false;
  try {
    quote = ReadIndexValues(source, scanner);
  } catch (const NotAQuotePage&) {
    // Refused before anything was read.
    not_a_quote_page = true;
    FUZZ_CHECK(scanner.Remaining() == page);
  } catch (const ScanError&) {
    // Otherwise a read fails only on a text that has run out.
    FUZZ_CHECK(scanner.Remaining().empty());
  }
  if (quote) {
    FUZZ_CHECK(quote->ticker == source.ticker);
    FUZZ_CHECK(quote->name == source.english_name);
    for (const std::string* value :
         {&quote->open, &quote->high, &quote->low, &quote->close, &quote->vol}) {
      FUZZ_CHECK(IsNumericText(*value));
      FUZZ_CHECK(value->size() <= page.size());
    }
  }
  const Expected expected = ExpectedOutcome(layout, page);
  FUZZ_CHECK(not_a_quote_page == expected.not_a_quote_page);
  FUZZ_CHECK(quote.has_value() == expected.values.has_value());
  if (quote) {
    const std::array<std::string, 5>& values = *expected.values;
    FUZZ_CHECK(quote->open == values[0]);
    FUZZ_CHECK(quote->high == values[1]);
    FUZZ_CHECK(quote->low == values[2]);
    FUZZ_CHECK(quote->close == values[3]);
    FUZZ_CHECK(quote->vol == values[4]);
  }
}

}  // namespace
}  // namespace tdwl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdwl;
  using namespace tdwl::fuzz;
  const std::string_view page = AsText(data, size);
  const std::size_t salt = std::hash<std::string_view>{}(page);
  for (const std::vector<std::size_t>& sizes :
       {std::vector<std::size_t>{}, std::vector<std::size_t>{1},
        std::vector<std::size_t>{1 + salt % 7, 1 + (salt >> 8) % 64, 1 + (salt >> 16) % 4099}}) {
    CheckSource(kIndexSources[0], IndexLayout::GeneralIndex, page, sizes);
    // The eight sectors share one layout; the input picks which table row it is checked against.
    CheckSource(kIndexSources[1 + size % 8], IndexLayout::Sector, page, sizes);
  }
  return 0;
}
