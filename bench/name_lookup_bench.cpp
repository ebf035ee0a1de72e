// The company-name lookups of one MetaStock-order run, alone: a run's lookup object opened on a
// reference database, then one lookup per company in page order and the end of the lookups.
//
//   name_lookup_bench [--write-database FILE] [benchmark options]
//
// --write-database writes the database that names every company of the synthetic page (the one
// floor_bench and scale_run serve: symbols 1000 to 9999) and exits, for floor_bench --database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "refdata/reference_database.h"

namespace {

namespace fs = std::filesystem;
using namespace tdwl;

// The symbols of the synthetic page, in its order.
std::vector<std::string> SyntheticSymbols(int count) {
  std::vector<std::string> symbols;
  for (int i = 0; i < count; ++i) symbols.push_back(std::to_string(1000 + i % 9000));
  return symbols;
}

// The shipped company list's symbols, in its order, over and over: every lookup finds its row.
std::vector<std::string> ShippedSymbols(int count) {
  std::ifstream list(TDWL_COMPANY_LIST);
  std::string line;
  std::getline(list, line);  // header
  std::vector<std::string> listed;
  while (std::getline(list, line)) listed.push_back(line.substr(0, line.find(',')));
  std::vector<std::string> symbols;
  for (int i = 0; i < count; ++i) symbols.push_back(listed[std::size_t(i) % listed.size()]);
  return symbols;
}

// As the shipped file is made (an index on id), with a name for every symbol of the synthetic
// page.
void WriteNamingDatabase(const fs::path& path) {
  fs::remove(path);
  sqlite3* db = nullptr;
  std::string sql =
      "create table comp_inf(id TEXT, name_en TEXT); begin; insert into comp_inf values ";
  for (int symbol = 1000; symbol <= 9999; ++symbol) {
    if (symbol != 1000) sql += ',';
    sql += "('" + std::to_string(symbol) + "', 'Synthetic Company " + std::to_string(symbol) +
           " for Trade and Industry')";
  }
  sql += "; commit; create index comp_inf_id on comp_inf(id);";
  if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string error = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    throw std::runtime_error(path.string() + ": " + error);
  }
  sqlite3_close(db);
}

const fs::path& NamingDatabase() {
  static const fs::path path = [] {
    const fs::path file = fs::temp_directory_path() / "tdwl-name-lookup-bench.mdb";
    WriteNamingDatabase(file);
    return file;
  }();
  return path;
}

void Run(benchmark::State& state, const fs::path& database,
         const std::vector<std::string>& symbols) {
  std::size_t found = 0;
  std::string line;
  for (auto _ : state) {
    refdata::CompanyNameLookup names(database);
    found = 0;
    // As a run writes them: each name appended to its line.
    for (const std::string& symbol : symbols) {
      line.clear();
      names.AppendEnglishName(symbol, line);
      found += !line.empty();
    }
    names.LookupsDone();
    benchmark::DoNotOptimize(found);
  }
  state.counters["ns_per_lookup"] =
      benchmark::Counter(double(symbols.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["found"] = double(found);
}

// Every company of the page named: the case the run's targets are set for.
void BM_LookupNamedSynthetic(benchmark::State& state) {
  Run(state, NamingDatabase(), SyntheticSymbols(int(state.range(0))));
}
void BM_LookupShippedSymbols(benchmark::State& state) {
  Run(state, TDWL_REFERENCE_DB, ShippedSymbols(int(state.range(0))));
}
// The shipped file and the synthetic page: most symbols have no row.
void BM_LookupSyntheticInShipped(benchmark::State& state) {
  Run(state, TDWL_REFERENCE_DB, SyntheticSymbols(int(state.range(0))));
}

// The opening and one lookup: what a run pays before its second name.
void BM_OpenAndFirstLookup(benchmark::State& state) {
  for (auto _ : state) {
    refdata::CompanyNameLookup names(TDWL_REFERENCE_DB);
    benchmark::DoNotOptimize(names.EnglishName("1120"));
  }
}

BENCHMARK(BM_LookupNamedSynthetic)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupShippedSymbols)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupSyntheticInShipped)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndFirstLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-database") == 0) {
    WriteNamingDatabase(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
