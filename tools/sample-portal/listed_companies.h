#pragma once

#include <span>
#include <string_view>

namespace tdwl::portal {

struct ListedCompany {
  std::string_view symbol;
  std::string_view name;
};

// The listed companies in the order of data/tadawul-companies.csv, compiled in at build time.
std::span<const ListedCompany> ListedCompanies();

}  // namespace tdwl::portal
