#include "refdata/database_location.h"

#include <exception>

#include "refdata/reference_database.h"

#ifndef TDWL_INSTALLED_DATA_DIR
#error "TDWL_INSTALLED_DATA_DIR names the folder of the installed tdwl.mdb"
#endif

namespace tdwl::refdata {
namespace {

bool Opens(const std::filesystem::path& path) {
  try {
    ReferenceDatabase::Open(path);
    return true;
  } catch (const std::exception&) {  // whatever the reason, this one is not usable
    return false;
  }
}

}  // namespace

std::filesystem::path InstalledReferenceDatabase() {
  return std::filesystem::path(TDWL_INSTALLED_DATA_DIR) / kReferenceDatabaseFile;
}

std::filesystem::path LocateReferenceDatabase(const std::filesystem::path& working_directory,
                                              const std::filesystem::path& installed) {
  const std::filesystem::path local = working_directory / kReferenceDatabaseFile;
  if (Opens(local)) return local;
  if (Opens(installed)) return installed;
  return local;
}

}  // namespace tdwl::refdata
