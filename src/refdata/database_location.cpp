#include "refdata/database_location.h"

#include <exception>

#include "refdata/reference_database.h"

#ifndef TDWL_INSTALLED_DATA_DIR
#error "TDWL_INSTALLED_DATA_DIR names the folder of the installed tdwl.mdb"
#endif

namespace tdwl::refdata {
namespace {

bool Opens(const std::filesystem::path& path, const JetReaderSettings& jet) {
  try {
    ReferenceDatabase::Open(path, jet);
    return true;
  } catch (const std::exception&) {  // whatever the reason, this one is not usable
    return false;
  }
}

}  // namespace

#if !defined(_WIN32)  // Windows: beside the program (installed_database_windows.cpp)
std::filesystem::path InstalledReferenceDatabase() {
  return std::filesystem::path(TDWL_INSTALLED_DATA_DIR) / kReferenceDatabaseFile;
}
#endif

std::filesystem::path LocateReferenceDatabase(const std::filesystem::path& working_directory,
                                              const std::filesystem::path& installed,
                                              const JetReaderSettings& jet) {
  const std::filesystem::path local = working_directory / kReferenceDatabaseFile;
  if (Opens(local, jet)) return local;
  if (Opens(installed, jet)) return installed;
  return local;
}

}  // namespace tdwl::refdata
