#pragma once

#include <string>
#include <string_view>

namespace tdwl {

// Symbol in, English name out as single-byte text (empty when the reference data has no row).
// Throws std::exception on any database error; the run then fails.
class CompanyNames {
 public:
  virtual ~CompanyNames() = default;
  // Makes the reference data ready now rather than at the first lookup, so that data that cannot
  // be read fails the run before it fetches anything. Throws as EnglishName does.
  virtual void OpenNow() {}
  // The run has looked up its last name: lets go of what the lookups held (a lock on the file that
  // a writer would wait for). A later lookup takes it again.
  virtual void LookupsDone() {}
  virtual std::string EnglishName(const std::string& symbol) = 0;
  // The same name appended to `out`, where a lookup can write it there without a string of its
  // own (a run looks up a name for every company). Throws as EnglishName does.
  virtual void AppendEnglishName(std::string_view symbol, std::string& out) {
    out += EnglishName(std::string(symbol));
  }
};

}  // namespace tdwl
