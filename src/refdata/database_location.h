#pragma once

#include <filesystem>

#include "refdata/reference_database.h"

namespace tdwl::refdata {

// The reference database the installed program ships, e.g. /usr/share/tdwl/tdwl.mdb.
std::filesystem::path InstalledReferenceDatabase();

// The reference database to use: tdwl.mdb in `working_directory` (empty: the process's working
// directory) whenever something of that name is there, readable or not, so that the user's own
// file is used or its error reported; the installed one only when the folder has none. Looks at
// names only: opens nothing and cannot wait on what it finds. When neither place has a file, the
// working directory's name, so that a file put there later is found.
DatabasePlace LocateReferenceDatabase(
    const std::filesystem::path& working_directory = {},
    const std::filesystem::path& installed = InstalledReferenceDatabase());

}  // namespace tdwl::refdata
