// On Windows the program's folder (Program Files\tdwl, or the unpacked folder) holds the shipped
// tdwl.mdb beside the two programs.
#include <windows.h>

#include <string>

#include "refdata/database_location.h"
#include "refdata/reference_database.h"

namespace tdwl::refdata {

std::filesystem::path InstalledReferenceDatabase() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);  // a long path: try again with room for it
  }
  return std::filesystem::path(name).parent_path() / kReferenceDatabaseFile;
}

}  // namespace tdwl::refdata
