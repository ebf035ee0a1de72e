#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tdwl::cli {

// What is wrong with the quote file's folder: missing, not a folder, or not writable (tried by
// creating and removing a file in it). Nothing when a file can be written there.
std::optional<std::string> OutputFolderProblem(const std::filesystem::path& folder);

// What is wrong with a reference database named on the command line: missing or not a file.
std::optional<std::string> DatabaseFileProblem(const std::filesystem::path& file);

}  // namespace tdwl::cli
