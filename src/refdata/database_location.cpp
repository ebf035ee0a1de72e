#include "refdata/database_location.h"

#include <system_error>

#ifndef TDWL_INSTALLED_DATA_DIR
#error "TDWL_INSTALLED_DATA_DIR names the folder of the installed tdwl.mdb"
#endif

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

// Anything of that name, a dangling link or a FIFO too; a name that cannot even be looked at
// counts as there, so that its error is the one reported.
bool SomethingAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

#if !defined(_WIN32)  // Windows: beside the program (installed_database_windows.cpp)
fs::path InstalledReferenceDatabase() {
  return fs::path(TDWL_INSTALLED_DATA_DIR) / kReferenceDatabaseFile;
}
#endif

DatabasePlace LocateReferenceDatabase(const fs::path& working_directory,
                                      const fs::path& installed) {
  const fs::path local = working_directory / kReferenceDatabaseFile;
  if (SomethingAt(local)) return {local, {local}};
  if (installed.empty() || installed == local) return {local, {local}};
  if (SomethingAt(installed)) return {installed, {local, installed}};
  return {local, {local, installed}};
}

}  // namespace tdwl::refdata
