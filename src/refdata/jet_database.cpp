#include "refdata/jet_database.h"

#include <string>
#include <unordered_map>

#include "refdata/cp1256.h"
#include "refdata/jet_rows.h"

namespace tdwl::refdata {
namespace {

// The whole of comp_inf is read once, when the database opens (a Jet file has no statements, and
// its reader runs as a process of its own); each lookup then finds the symbol in memory. So a
// change to the file shows at the next opening, i.e. the next run, not the next lookup.
class JetDatabase final : public ReferenceDatabase {
 public:
  JetDatabase(const std::filesystem::path& path, const JetReaderSettings& settings,
              const LookupLimits& limits) {
    try {
      for (JetRow& row : ReadJetCompanyRows(path, settings, limits)) {
        // emplace keeps the first row of an id, as a query's first result would be.
        names_.emplace(std::move(row.id), Utf8ToCp1256(row.name));
      }
    } catch (const JetTableError& error) {
      // The file opens; every lookup fails with this.
      table_error_ = error.what();
    }
  }

  std::string EnglishName(const std::string& symbol) override {
    if (!table_error_.empty()) throw DatabaseError(table_error_);
    const auto found = names_.find(symbol);
    return found == names_.end() ? std::string() : found->second;
  }

 private:
  std::unordered_map<std::string, std::string> names_;
  std::string table_error_;
};

}  // namespace

std::unique_ptr<ReferenceDatabase> OpenJetDatabase(const std::filesystem::path& path,
                                                   const JetReaderSettings& settings,
                                                   const LookupLimits& limits) {
  return std::make_unique<JetDatabase>(path, settings, limits);
}

}  // namespace tdwl::refdata
