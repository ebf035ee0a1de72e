#pragma once

#include <filesystem>
#include <memory>

#include "refdata/reference_database.h"

namespace tdwl::refdata {

// Opens a Jet 4 (Access 2000/2003) reference database read-only through libmdb.
// Throws DatabaseError.
std::unique_ptr<ReferenceDatabase> OpenJetDatabase(const std::filesystem::path& path);

}  // namespace tdwl::refdata
