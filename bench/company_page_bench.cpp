// Reading the all-companies page against a baseline that only finds the markers with memmem.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "import/company_quotes.h"
#include "import/markers.h"
#include "import/quote_line.h"
#include "import/run_context.h"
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

class BenchRun : public RunContext {
 public:
  BenchRun(ColumnOrder order, CompanyNames* names) : order_(order), names_(names) {}
  void FetchPage(const std::string&) override {}
  PageScanner& Scanner() override { return scanner; }
  const PortalAddress& Portal() const override { return portal_; }
  ColumnOrder Order() const override { return order_; }
  void CheckStop() override {}
  std::string EnglishName(const std::string& symbol) override {
    return names_->EnglishName(symbol);
  }
  void TakeLineDate() override {}
  void AppendQuoteLine(const QuoteFields& fields) override {
    lines.push_back(BuildQuoteLine(order_, fields, "22122026"));
  }
  PageScanner scanner;
  std::vector<std::string> lines;

 private:
  ColumnOrder order_;
  CompanyNames* names_;
  PortalAddress portal_ = DefaultPortal();
};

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
  for (auto _ : state) {
    std::size_t count = 0;
    for (std::string_view marker : {kSymbolMarker.text, kCellMarker.text}) {
      const char* at = page.data();
      const char* end = page.data() + page.size();
      while (const void* hit = memmem(at, std::size_t(end - at), marker.data(), marker.size())) {
        ++count;
        at = static_cast<const char*>(hit) + 1;
      }
    }
    benchmark::DoNotOptimize(count);
  }
  Report(state, page, companies);
}

void BM_ReadCompanyRows(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  for (auto _ : state) {
    state.PauseTiming();
    BenchRun run(ColumnOrder::AmiBroker, nullptr);
    run.lines.reserve(std::size_t(companies));
    run.scanner.SetPage(page);
    state.ResumeTiming();
    ReadCompanyRows(run);
    if (run.lines.size() != std::size_t(companies)) state.SkipWithError("wrong line count");
  }
  Report(state, page, companies);
}

void BM_ReadCompanyRowsMetaStock(benchmark::State& state) {
  const int companies = int(state.range(0));
  const std::string page = SyntheticPage(companies);
  refdata::CompanyNameLookup names(TDWL_REFERENCE_DB);
  for (auto _ : state) {
    state.PauseTiming();
    BenchRun run(ColumnOrder::MetaStock, &names);
    run.lines.reserve(std::size_t(companies));
    run.scanner.SetPage(page);
    state.ResumeTiming();
    ReadCompanyRows(run);
  }
  Report(state, page, companies);
}

BENCHMARK(BM_MarkerBaseline)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompanyRows)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompanyRowsMetaStock)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
