#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "import/company_names.h"
#include "refdata/database_error.h"
#include "refdata/jet_rows.h"

namespace tdwl::refdata {

// The reference database's file name, looked for in the working directory.
inline constexpr const char* kReferenceDatabaseFile = "tdwl.mdb";

// Thread rule: every run has a connection of its own, opened and used on the run's worker thread
// (a CompanyNameLookup is created per run and opens at its first lookup, on whichever thread
// makes it). A connection is used by one thread at a time, never by two at once; it may move
// from one thread to another between calls. SQLite connections are opened with
// SQLITE_OPEN_NOMUTEX for that reason; each Jet connection reads its file once, through a reader
// process of its own.

// An open, read-only reference database (SQLite or Jet 4, told apart by the file's first bytes).
// One thread at a time.
class ReferenceDatabase {
 public:
  virtual ~ReferenceDatabase() = default;

  // Throws DatabaseError; never creates or writes the file, and refuses at once anything that is
  // not a regular file. A file that opens but lacks the table or a column opens fine; the first
  // lookup then throws. `jet` says how a Jet file is read.
  static std::unique_ptr<ReferenceDatabase> Open(const std::filesystem::path& path,
                                                 const JetReaderSettings& jet = {});

  // The English name of the first row whose id equals the symbol, converted to code page 1256;
  // empty for no row and for NULL. Throws DatabaseError.
  virtual std::string EnglishName(const std::string& symbol) = 0;
};

// The lookup a run uses: opens the database at its first lookup, and retries the opening at each
// later lookup until it succeeds, so a file put in place later is found.
class CompanyNameLookup : public CompanyNames {
 public:
  explicit CompanyNameLookup(std::filesystem::path path, JetReaderSettings jet = {});
  ~CompanyNameLookup() override;
  std::string EnglishName(const std::string& symbol) override;

 private:
  std::filesystem::path path_;
  JetReaderSettings jet_;
  std::unique_ptr<ReferenceDatabase> db_;
};

}  // namespace tdwl::refdata
