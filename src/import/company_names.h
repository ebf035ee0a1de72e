#pragma once

#include <string>

namespace tdwl {

// Symbol in, English name out as single-byte text (empty when the reference data has no row).
// Throws std::exception on any database error; the run then fails.
class CompanyNames {
 public:
  virtual ~CompanyNames() = default;
  virtual std::string EnglishName(const std::string& symbol) = 0;
};

}  // namespace tdwl
