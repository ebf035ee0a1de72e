// Reading the all-companies page against a baseline that only finds its two markers, in the
// scanner's one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "import/net/page_source.h"
#include "import/output/quote_line.h"
#include "import/page/company_quotes.h"
#include "import/page/marker_pass.h"
#include "import/page/markers.h"
#include "refdata/reference_database.h"

namespace {

using namespace tdwl;

std::string SyntheticPage(int companies) {
  std::string page = "<html><body><table class=\"quotes\">\n";
  for (int i = 0; i < companies; ++i) {
    const std::string symbol = std::to_string(1000 + i % 9000);
    page += "<tr><td><a href=\"/quote?symbol=" + symbol + "\">Company " + symbol + "</a></td>";
    for (int cell = 1; cell <= 13; ++cell) {
      page += "<td height=\"18\">" + std::to_string(cell * 7 + i % 100) + ",1" +
              std::to_string(cell) + ".25</td>";
    }
    page += "</tr>\n";
  }
  return page + "</table></body></html>\n";
}

// The company loop of a run: each company's line built as it is read, with its name looked up
// first in MetaStock order.
std::vector<std::string> ReadLines(PageScanner& scanner, ColumnOrder order, CompanyNames* names,
                                   std::size_t companies) {
  std::vector<std::string> lines;
  lines.reserve(companies);
  const StopFlag stop;
  CompanyRows rows(scanner, stop);
  while (auto symbol = rows.Next()) {
    QuoteFields company;
    company.ticker = std::move(*symbol);
    if (names) company.name = names->EnglishName(company.ticker);
    rows.ReadCells(company);
    lines.push_back(BuildQuoteLine(order, company, "22122026"));
  }
  return lines;
}

void Report(benchmark::State& state, const std::string& page, int companies) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
  state.counters["ns_per_company"] =
      benchmark::Counter(double(companies), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
  state.counters["page_MB"] = double(page.size()) / 1e6;
}

void BM_MarkerBaseline(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  std::vector<std::uint32_t> symbols, cells;
  const PassTarget targets[] = {{kSymbolMarker.text, &symbols}, {kCellMarker.text, &cells}};
  for (auto _ : state) {
    symbols.clear();
    cells.clear();
    FindInOnePass(page, 0, page.size(), targets, 0);
    benchmark::DoNotOptimize(cells.data());
  }
  if (symbols.size() != std::size_t(companies)) state.SkipWithError("wrong symbol count");
  Report(state, page, companies);
}

void BM_ReadCompanyRows(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  PageScanner scanner;
  for (auto _ : state) {
    state.PauseTiming();
    scanner.SetPage(page);
    state.ResumeTiming();
    const auto lines = ReadLines(scanner, ColumnOrder::AmiBroker, nullptr, std::size_t(companies));
    if (lines.size() != std::size_t(companies)) state.SkipWithError("wrong line count");
  }
  Report(state, page, companies);
}

// A page handed on in blocks of 256 KB, as the fetch hands on a body.
class BlockSource : public PageSource {
 public:
  explicit BlockSource(std::string_view page) : page_(page) {}
  bool ReadMore(std::string& to) override {
    if (handed_ == page_.size()) return false;
    const std::size_t piece = std::min(page_.size() - handed_, std::size_t(256) << 10);
    to.append(page_.substr(handed_, piece));
    handed_ += piece;
    return true;
  }

 private:
  std::string_view page_;
  std::size_t handed_ = 0;
};

// The reading thread's work in a run, AmiBroker order: the page as it arrives, each line into
// the block that goes to the file when full.
void BM_RunReading(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  const StopFlag stop;
  std::string block;
  block.reserve((std::size_t(1) << 20) + 4096);
  for (auto _ : state) {
    BlockSource source(page);
    PageScanner scanner;
    scanner.SetPage(source);
    CompanyRows rows(scanner, stop);
    QuoteFields company;
    std::size_t lines = 0;
    while (auto symbol = rows.Next()) {
      company.ticker = std::move(*symbol);
      if (!rows.ReadCells(company)) continue;
      WriteQuoteLine(block, ColumnOrder::AmiBroker, company, "22/12/2026");
      block += "\r\n";
      ++lines;
      if (block.size() >= std::size_t(1) << 20) block.clear();
    }
    benchmark::DoNotOptimize(block.data());
    if (lines != std::size_t(companies)) state.SkipWithError("wrong line count");
  }
  Report(state, page, companies);
}

void BM_ReadCompanyRowsMetaStock(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  refdata::CompanyNameLookup names(TDWL_REFERENCE_DB);
  PageScanner scanner;
  for (auto _ : state) {
    state.PauseTiming();
    scanner.SetPage(page);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        ReadLines(scanner, ColumnOrder::MetaStock, &names, std::size_t(companies)));
  }
  Report(state, page, companies);
}

BENCHMARK(BM_MarkerBaseline)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunReading)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompanyRows)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompanyRowsMetaStock)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
