// Reads the input as an all-companies page in both column orders, with company names taken from
// the input, and checks every line, the work done, and (for pages of ordinary size) the values
// against the literal model of the page walk.
//
// Input: byte 0 is the length of a block of names separated by NUL bytes; the page follows it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_run.h"
#include "import/company_quotes.h"
#include "quote_fields_split.h"
#include "reference_scanner.h"

namespace tdwl::fuzz {
namespace {

struct Outcome {
  std::vector<QuoteFields> companies;  // names left empty
  bool failed = false;
  bool not_a_quote_page = false;
};

// The company loop as the page layout describes it.
Outcome ExpectedCompanies(std::string_view page) {
  constexpr std::string_view kCell = "height=\"18\">";
  ReferenceScanner scan;
  scan.SetPage(page);
  Outcome out;
  for (bool first = true; scan.FindMarker("symbol=") != 0; first = false) {
    // Company links without one cell after the first of them: refused before anything is read.
    if (first && !scan.Holds(kCell, scan.Position())) {
      out.failed = out.not_a_quote_page = true;
      return out;
    }
    QuoteFields company;
    const auto symbol = scan.CaptureUntil(7, '>');
    if (!symbol) return out.failed = true, out;
    company.ticker = ReferenceScanner::Digits(*symbol);
    scan.ConsumeScanned();
    for (int cell = 1; cell <= 13; ++cell) {
      std::string* kept = cell == 1    ? &company.close
                          : cell == 6  ? &company.vol
                          : cell == 11 ? &company.open
                          : cell == 12 ? &company.high
                          : cell == 13 ? &company.low
                                       : nullptr;
      if (!kept) {
        scan.SkipToMarker(kCell);
        continue;
      }
      const auto value = scan.ReadNumericField(kCell, 12, '<');
      if (!value) return out.failed = true, out;
      *kept = *value;
    }
    out.companies.push_back(company);
  }
  return out;
}

void Read(FuzzRun& run, bool& failed, bool& not_a_quote_page, std::string_view page) {
  try {
    ReadCompanyRows(run);
  } catch (const NotAQuotePage&) {
    failed = not_a_quote_page = true;
    FUZZ_CHECK(run.Scanner().Remaining() == page);
    FUZZ_CHECK(run.lines.empty());
    FUZZ_CHECK(run.looked_up.empty());
    FUZZ_CHECK(run.dates_taken == 0);
  } catch (const ScanError&) {
    failed = true;
    FUZZ_CHECK(run.Scanner().Remaining().empty());
  }
}

void CheckLines(const FuzzRun& run, ColumnOrder order, std::size_t page_size) {
  // Every line costs the page at least "symbol=" and the ">" that ends the symbol.
  FUZZ_CHECK(run.lines.size() * 8 <= page_size);
  FUZZ_CHECK(run.calls <= 4 * long(page_size + 1));
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const std::string& line = run.lines[i];
    FUZZ_CHECK(!HasLineBreak(line));
    FUZZ_CHECK(!HoldsControlByte(line));
    const std::vector<std::string_view> f = Split(line);
    if (order == ColumnOrder::AmiBroker) {
      FUZZ_CHECK(f.size() == 7);
      FUZZ_CHECK(f[1] == kLineDate);
      // The date is taken once per company, before its line.
      FUZZ_CHECK(run.dates_taken_at_append[i] == int(i) + 1);
      for (std::size_t k : {0, 2, 3, 4, 5, 6}) FUZZ_CHECK(IsNumericText(f[k]));
    } else {
      FUZZ_CHECK(f.size() == 9);
      // The name is looked up by the symbol exactly as the line carries it.
      FUZZ_CHECK(run.looked_up[i] == f[0]);
      FUZZ_CHECK(f[1] == NameAsWritten(run.names_given[i]));
      FUZZ_CHECK(f[2] == "d");
      FUZZ_CHECK(f[3] == kRunDate);
      for (std::size_t k : {0, 4, 5, 6, 7, 8}) FUZZ_CHECK(IsNumericText(f[k]));
    }
  }
  if (order == ColumnOrder::AmiBroker) FUZZ_CHECK(run.looked_up.empty());
  if (order == ColumnOrder::MetaStock) FUZZ_CHECK(run.dates_taken == 0);
}

QuoteFields WithoutName(QuoteFields fields) {
  fields.name.clear();
  return fields;
}

}  // namespace
}  // namespace tdwl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdwl;
  using namespace tdwl::fuzz;
  if (size == 0) return 0;
  const std::size_t names_size = std::min<std::size_t>(data[0], size - 1);
  std::vector<std::string> names;
  std::string_view block = AsText(data + 1, names_size);
  for (;;) {
    const std::size_t end = block.find('\0');
    names.emplace_back(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  const std::string_view page = AsText(data + 1 + names_size, size - 1 - names_size);

  FuzzRun ami(ColumnOrder::AmiBroker, std::string(page), names);
  FuzzRun meta(ColumnOrder::MetaStock, std::string(page), names);
  bool ami_failed = false;
  bool meta_failed = false;
  bool ami_refused = false;
  bool meta_refused = false;
  Read(ami, ami_failed, ami_refused, page);
  Read(meta, meta_failed, meta_refused, page);
  CheckLines(ami, ColumnOrder::AmiBroker, page.size());
  CheckLines(meta, ColumnOrder::MetaStock, page.size());

  // The order changes the lines built, never what is read.
  FUZZ_CHECK(ami_failed == meta_failed);
  FUZZ_CHECK(ami_refused == meta_refused);
  FUZZ_CHECK(ami.fields_appended.size() == meta.fields_appended.size());
  for (std::size_t i = 0; i < ami.fields_appended.size(); ++i) {
    FUZZ_CHECK(ami.fields_appended[i] == WithoutName(meta.fields_appended[i]));
    FUZZ_CHECK(meta.fields_appended[i].name == meta.names_given[i]);
  }

  // The model searches from scratch every time, which is quadratic on hostile pages.
  if (page.size() <= 4096) {
    const Outcome expected = ExpectedCompanies(page);
    FUZZ_CHECK(expected.failed == ami_failed);
    FUZZ_CHECK(expected.not_a_quote_page == ami_refused);
    FUZZ_CHECK(expected.companies == ami.fields_appended);
  }
  return 0;
}
