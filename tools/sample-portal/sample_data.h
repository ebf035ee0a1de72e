#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The sample portal's made-up values. Pages and values come from a variant, so that a test can
// compute the lines an import must write.
namespace tdwl::portal {

inline constexpr unsigned kDefaultVariant = 1;

// The eight sector codes in the order in which a run visits them, from the import's own list.
std::vector<std::string_view> SectorCodes();

// The five values of an index page as the page writes them, e.g. "7,012.40".
struct IndexValues {
  std::string open;
  std::string high;
  std::string low;
  std::string close;
  std::string vol;
};

// One company row of the all-companies page. cells[0] is cell 1; the cells a reader keeps are
// 1 (close), 6 (volume), 11 (open), 12 (high) and 13 (low).
struct CompanyRow {
  std::string symbol;
  std::string name;  // plain text; the page writes it HTML-escaped
  std::array<std::string, 13> cells;

  const std::string& close() const { return cells[0]; }
  const std::string& vol() const { return cells[5]; }
  const std::string& open() const { return cells[10]; }
  const std::string& high() const { return cells[11]; }
  const std::string& low() const { return cells[12]; }
};

struct SampleData {
  unsigned variant = kDefaultVariant;
  // Keyed by sector code; "" is the general index. Nine entries.
  std::map<std::string, IndexValues, std::less<>> indices;
  // Every listed company, in the order of the company list.
  std::vector<CompanyRow> companies;
};

// Same variant, same data.
SampleData MakeSampleData(unsigned variant);
// The values of one index page for a variant; sector_code "" is the general index.
// Throws std::out_of_range for an unknown code.
IndexValues ExpectedIndexValues(unsigned variant, std::string_view sector_code);

// Only '.' and '0'-'9', in their order: what an import keeps of a page value.
std::string DigitsAndDots(std::string_view text);

}  // namespace tdwl::portal
