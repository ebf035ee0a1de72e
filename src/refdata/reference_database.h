#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/run/company_names.h"
#include "refdata/database_error.h"
#include "refdata/jet_rows.h"
#include "refdata/lookup_limits.h"

namespace tdwl::refdata {

// The reference database's file name, looked for in the working directory.
inline constexpr const char* kReferenceDatabaseFile = "tdwl.mdb";

// Thread rule: every run has a connection of its own, opened and used on the run's worker thread
// (a CompanyNameLookup is created per run and opens on whichever thread first needs it). A
// connection is used by one thread at a time, never by two at once; it may move from one thread
// to another between calls. SQLite connections are opened with SQLITE_OPEN_NOMUTEX for that
// reason; each Jet connection reads its file once, through a reader process of its own.

// Where a run's reference database was found (database_location.h), or the one file named.
struct DatabasePlace {
  std::filesystem::path path;  // the file to open, named in the log
  // Every place looked at, in order, `path` among them; when nothing is at any of them, the
  // opening's error names them all.
  std::vector<std::filesystem::path> searched;
};

// An open, read-only reference database (SQLite or Jet 4, told apart by the file's first bytes).
// One thread at a time.
class ReferenceDatabase {
 public:
  virtual ~ReferenceDatabase() = default;

  // Throws DatabaseError; never creates or writes the file, and refuses at once anything that is
  // not a regular file. A damaged file fails here; a file that opens but lacks the table or a
  // column opens fine, and the first lookup then throws. `jet` says how a Jet file is read.
  // `limits` bound the opening and every lookup: past them they throw as LookupLimits says.
  static std::unique_ptr<ReferenceDatabase> Open(const std::filesystem::path& path,
                                                 const JetReaderSettings& jet = {},
                                                 const LookupLimits& limits = {});
  static std::unique_ptr<ReferenceDatabase> Open(const DatabasePlace& place,
                                                 const JetReaderSettings& jet = {},
                                                 const LookupLimits& limits = {});

  // The English name of the first row whose id equals the symbol, converted to code page 1256;
  // empty for no row and for NULL. Throws DatabaseError, or RunStopped on a stop request.
  virtual std::string EnglishName(const std::string& symbol) = 0;
  // The same name appended to `out`; throws as EnglishName does.
  virtual void AppendEnglishName(std::string_view symbol, std::string& out) {
    out += EnglishName(std::string(symbol));
  }
  // Ends what the lookups so far held open (SQLite: their read transaction, or the names read
  // whole), so that the next lookup sees the file as it is then. Never throws.
  virtual void LookupsDone() {}
};

// The lookup a run uses: opens the database when the run asks (OpenNow) or at its first lookup,
// and retries the opening at each later call until it succeeds, so a file put in place later is
// found.
class CompanyNameLookup : public CompanyNames {
 public:
  explicit CompanyNameLookup(std::filesystem::path file, JetReaderSettings jet = {},
                             LookupLimits limits = {});
  explicit CompanyNameLookup(DatabasePlace place, JetReaderSettings jet = {},
                             LookupLimits limits = {});
  ~CompanyNameLookup() override;
  void OpenNow() override;
  std::string EnglishName(const std::string& symbol) override;
  void AppendEnglishName(std::string_view symbol, std::string& out) override;
  void LookupsDone() override;

 private:
  DatabasePlace place_;
  JetReaderSettings jet_;
  LookupLimits limits_;
  std::unique_ptr<ReferenceDatabase> db_;
};

}  // namespace tdwl::refdata
