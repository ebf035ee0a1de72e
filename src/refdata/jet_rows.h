#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "refdata/database_error.h"
#include "refdata/lookup_limits.h"

namespace tdwl::refdata {

// How the rows of a Jet file are read where that takes a helper program (POSIX: libmdb runs in
// tdwl-jet-reader, a process of its own).
struct JetReaderSettings {
  // Empty: tdwl-jet-reader beside the running program, else in the installed libexec folder.
  std::filesystem::path program;
  // A reader still running after this long is stopped and the file taken for damaged.
  std::chrono::milliseconds time_limit{std::chrono::seconds(5)};
};

// One row of comp_inf as stored: UTF-8 text, NULL as empty.
struct JetRow {
  std::string id;
  std::string name;
};

// The file opens, but the table or one of its columns is missing: the lookups' error, not the
// opening's.
class JetTableError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Every row of comp_inf (columns id and name_en) of a Jet 4 file, in stored order. Throws
// JetTableError for a missing table or column and DatabaseError for anything else, e.g. "the
// reference database is damaged" when reading it crashed, hung or gave nonsense; past `limits`,
// as LookupLimits::Throw says. Each platform has its own definition.
std::vector<JetRow> ReadJetCompanyRows(const std::filesystem::path& file,
                                       const JetReaderSettings& settings,
                                       const LookupLimits& limits = {});

}  // namespace tdwl::refdata
