#pragma once

#include <filesystem>
#include <memory>

#include "refdata/reference_database.h"

namespace tdwl::refdata {

// Opens an SQLite reference database read-only. Throws DatabaseError.
std::unique_ptr<ReferenceDatabase> OpenSqliteDatabase(const std::filesystem::path& path);

}  // namespace tdwl::refdata
