#include "app/user_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace tdwl::app {
namespace {

std::filesystem::path HomeFolder() {
#if defined(_WIN32)
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* account = getpwuid(getuid());
    home = account ? account->pw_dir : nullptr;
  }
#endif
  return home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
}

}  // namespace

std::filesystem::path UserFolder() { return HomeFolder() / "tdwl"; }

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
      std::fprintf(stderr, "tdwl: cannot work in %s; staying in the working directory\n",
                   error->c_str());
    }
    return;
  }
}

}  // namespace tdwl::app
