#pragma once

#include <filesystem>
#include <memory>

#include "refdata/jet_rows.h"
#include "refdata/lookup_limits.h"
#include "refdata/reference_database.h"

namespace tdwl::refdata {

// Opens a Jet 4 (Access 2000/2003) reference database read-only: reads the whole of comp_inf at
// once, within `limits`. Throws DatabaseError.
std::unique_ptr<ReferenceDatabase> OpenJetDatabase(const std::filesystem::path& path,
                                                   const JetReaderSettings& settings,
                                                   const LookupLimits& limits);

}  // namespace tdwl::refdata
