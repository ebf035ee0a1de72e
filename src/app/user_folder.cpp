#include "app/user_folder.h"

#include <cstdlib>
#include <system_error>

#include "cli/console_text.h"

#if defined(_WIN32)
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tdwl::app {
namespace {

#if defined(_WIN32)
// Documents, as the shell names it (it may be moved, and is often named in Arabic).
std::filesystem::path DocumentsFolder() {
  wchar_t* folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder))) path = folder;
  ::CoTaskMemFree(folder);
  return path.empty() ? std::filesystem::current_path() : path;
}
#else
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* account = getpwuid(getuid());
    home = account ? account->pw_dir : nullptr;
  }
  return home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
}
#endif

}  // namespace

#if defined(_WIN32)
std::filesystem::path UserFolder() { return DocumentsFolder() / "tdwl"; }
#else
std::filesystem::path UserFolder() { return HomeFolder() / "tdwl"; }
#endif

std::optional<std::string> EnterFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) std::filesystem::current_path(folder, error);
  if (error) return folder.string() + ": " + error.message();
  return std::nullopt;
}

void ApplyUserFolderOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != kUserFolderOption) continue;
    if (const auto error = EnterFolder(UserFolder())) {
      console::Complain("tdwl", "cannot work in " + *error + "; staying in the working directory");
    }
    return;
  }
}

}  // namespace tdwl::app
