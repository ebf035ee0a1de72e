#pragma once

#include <filesystem>

#include "refdata/jet_rows.h"

namespace tdwl::refdata {

// The reference database the installed program ships, e.g. /usr/share/tdwl/tdwl.mdb.
std::filesystem::path InstalledReferenceDatabase();

// The reference database to use: tdwl.mdb in `working_directory` (empty: the process's working
// directory) when it opens, else the installed one when that opens, else the working directory's
// again, so that its error is the one reported and a file put there later is found. Callers log
// the returned path to say which one a run used. `jet` reads Jet files while trying them.
std::filesystem::path LocateReferenceDatabase(
    const std::filesystem::path& working_directory = {},
    const std::filesystem::path& installed = InstalledReferenceDatabase(),
    const JetReaderSettings& jet = {});

}  // namespace tdwl::refdata
