#pragma once

#include <filesystem>
#include <memory>

#include "refdata/lookup_limits.h"
#include "refdata/reference_database.h"

namespace tdwl::refdata {

// Opens an SQLite reference database read-only and reads its schema, so that a damaged file
// fails here. Throws DatabaseError; `limits` bound the opening and every lookup.
std::unique_ptr<ReferenceDatabase> OpenSqliteDatabase(const std::filesystem::path& path,
                                                      const LookupLimits& limits);

}  // namespace tdwl::refdata
