#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_data.h"

// The sample portal's pages in the portal's layouts, and their addresses.
namespace tdwl::portal {

// Page bodies. Pure functions of their arguments.
std::string GeneralIndexPage(const IndexValues& values);
std::string SectorPage(const IndexValues& values);
std::string CompaniesPage(const std::vector<CompanyRow>& rows);

// Request targets (path and query, as sent on the request line) of the ten pages.
// IndexPageTarget("") is the general index page.
std::string IndexPageTarget(std::string_view sector_code);
std::string CompaniesPageTarget();
// The page that the portal serves for a target, or nothing (404).
std::optional<std::string> SamplePage(const SampleData& data, std::string_view target);

}  // namespace tdwl::portal
