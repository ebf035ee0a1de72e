#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tdwl::app {

// Passed by the menu entry: the window then works in the user's own folder instead of the
// launcher's working directory (usually the home folder itself).
inline constexpr std::string_view kUserFolderOption = "--user-folder";

// ~/tdwl ($HOME, or the account's home folder when that is unset): the quote files of the window
// started from the menu go there, beside those of the scheduled runs. On Windows Documents\tdwl,
// where the installer's shortcut starts the window.
std::filesystem::path UserFolder();

// Creates `folder` when missing and makes it the working directory; the error's text when either
// fails, with the working directory unchanged.
std::optional<std::string> EnterFolder(const std::filesystem::path& folder);

// With kUserFolderOption among the arguments, enters UserFolder(). A failure is reported on
// standard error and the program goes on in the working directory it was given.
void ApplyUserFolderOption(int argc, char** argv);

}  // namespace tdwl::app
