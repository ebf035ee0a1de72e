// Reads the input as an all-companies page, builds each company's line in both column orders with
// company names taken from the input, and checks every line, the work done, and (for pages of
// ordinary size) the values against the literal model of the page walk. The page is read set
// whole, and arriving one byte at a time and in pieces of sizes the input picks: all three must
// read alike.
//
// Input: byte 0 is the length of a block of names separated by NUL bytes; the page follows it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/piece_source.h"
#include "fuzz_check.h"
#include "import/company_quotes.h"
#include "import/quote_line.h"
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
  // Text without a single cell, company or not: refused before anything is read.
  if (!page.empty() && !scan.Holds(kCell)) {
    out.failed = out.not_a_quote_page = true;
    return out;
  }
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

constexpr const char* kLineDate = "21/12/2024";
constexpr const char* kRunDate = "21122024";

// What the reader gave: each company's fields, with the next of the input's names in turn.
struct Reading {
  std::vector<QuoteFields> companies;
  bool failed = false;
  bool not_a_quote_page = false;
  bool operator==(const Reading&) const = default;
};

// No sizes: the page set whole.
Reading Read(std::string_view page, const std::vector<std::string>& names,
             const std::vector<std::size_t>& sizes = {}) {
  testing::PiecedPage pieced(page, sizes);
  PageScanner& scanner = pieced.scanner();
  const StopFlag stop;
  CompanyRows rows(scanner, stop);
  Reading out;
  try {
    while (auto symbol = rows.Next()) {
      QuoteFields company;
      company.ticker = *symbol;
      company.name = names[out.companies.size() % names.size()];
      rows.ReadCells(company);
      out.companies.push_back(company);
    }
  } catch (const NotAQuotePage&) {
    out.failed = out.not_a_quote_page = true;
    FUZZ_CHECK(scanner.Remaining() == page);
    FUZZ_CHECK(out.companies.empty());
  } catch (const ScanError&) {
    out.failed = true;
    FUZZ_CHECK(scanner.Remaining().empty());
  }
  return out;
}

void CheckLines(const std::vector<QuoteFields>& companies, ColumnOrder order,
                std::size_t page_size) {
  // Every company costs the page at least "symbol=" and the ">" that ends the symbol.
  FUZZ_CHECK(companies.size() * 8 <= page_size);
  for (const QuoteFields& company : companies) {
    const std::string line =
        BuildQuoteLine(order, company, order == ColumnOrder::AmiBroker ? kLineDate : kRunDate);
    FUZZ_CHECK(!HasLineBreak(line));
    FUZZ_CHECK(!HoldsControlByte(line));
    const std::vector<std::string_view> f = Split(line);
    if (order == ColumnOrder::AmiBroker) {
      FUZZ_CHECK(f.size() == 7);
      FUZZ_CHECK(f[0] == company.ticker);
      FUZZ_CHECK(f[1] == kLineDate);
      for (std::size_t k : {0, 2, 3, 4, 5, 6}) FUZZ_CHECK(IsNumericText(f[k]));
    } else {
      FUZZ_CHECK(f.size() == 9);
      FUZZ_CHECK(f[0] == company.ticker);
      FUZZ_CHECK(f[1] == NameAsWritten(company.name));
      FUZZ_CHECK(f[2] == "d");
      FUZZ_CHECK(f[3] == kRunDate);
      for (std::size_t k : {0, 4, 5, 6, 7, 8}) FUZZ_CHECK(IsNumericText(f[k]));
    }
  }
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

  const Reading reading = Read(page, names);
  const std::size_t salt = std::hash<std::string_view>{}(AsText(data, size));
  FUZZ_CHECK(Read(page, names, {1}) == reading);
  FUZZ_CHECK(Read(page, names, {1 + salt % 7, 1 + (salt >> 8) % 64, 1 + (salt >> 16) % 4099}) ==
             reading);
  CheckLines(reading.companies, ColumnOrder::AmiBroker, page.size());
  CheckLines(reading.companies, ColumnOrder::MetaStock, page.size());

  // The model searches from scratch every time, which is quadratic on hostile pages.
  if (page.size() <= 4096) {
    const Outcome expected = ExpectedCompanies(page);
    FUZZ_CHECK(expected.failed == reading.failed);
    FUZZ_CHECK(expected.not_a_quote_page == reading.not_a_quote_page);
    FUZZ_CHECK(expected.companies.size() == reading.companies.size());
    for (std::size_t i = 0; i < reading.companies.size(); ++i) {
      FUZZ_CHECK(expected.companies[i] == WithoutName(reading.companies[i]));
    }
  }
  return 0;
}
