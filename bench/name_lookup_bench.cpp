// The company-name lookups of one MetaStock-order run, alone: a run's lookup object opened on the
// shipped tdwl.mdb, then one lookup per company in page order.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "refdata/reference_database.h"

namespace {

using namespace tdwl;

constexpr int kLookups = 200'000;

// The shipped company list's symbols, in its order, over and over: every lookup finds its row.
std::vector<std::string> ShippedSymbols() {
  std::ifstream list(TDWL_COMPANY_LIST);
  std::string line;
  std::getline(list, line);  // header
  std::vector<std::string> listed;
  while (std::getline(list, line)) listed.push_back(line.substr(0, line.find(',')));
  std::vector<std::string> symbols;
  for (int i = 0; i < kLookups; ++i) symbols.push_back(listed[std::size_t(i) % listed.size()]);
  return symbols;
}

// The symbols of the scale run's synthetic page: most have no row.
std::vector<std::string> SyntheticSymbols() {
  std::vector<std::string> symbols;
  for (int i = 0; i < kLookups; ++i) symbols.push_back(std::to_string(1000 + i % 9000));
  return symbols;
}

void Run(benchmark::State& state, const std::vector<std::string>& symbols) {
  std::size_t found = 0;
  for (auto _ : state) {
    refdata::CompanyNameLookup names(TDWL_REFERENCE_DB);
    found = 0;
    for (const std::string& symbol : symbols) found += !names.EnglishName(symbol).empty();
    benchmark::DoNotOptimize(found);
  }
  state.counters["ns_per_lookup"] =
      benchmark::Counter(double(symbols.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["found"] = double(found);
}

// The opening and one lookup: what a run pays before its second name (with the table read whole,
// its reading).
void BM_OpenAndFirstLookup(benchmark::State& state) {
  for (auto _ : state) {
    refdata::CompanyNameLookup names(TDWL_REFERENCE_DB);
    benchmark::DoNotOptimize(names.EnglishName("1120"));
  }
}

void BM_LookupShippedSymbols(benchmark::State& state) { Run(state, ShippedSymbols()); }
void BM_LookupSyntheticSymbols(benchmark::State& state) { Run(state, SyntheticSymbols()); }

BENCHMARK(BM_LookupShippedSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupSyntheticSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndFirstLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
