#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tdwl::testing {

// An empty directory of the running test's own (named after the test and the process), created
// anew; the test removes it.
std::filesystem::path FreshTestDirectory(std::string_view prefix);

std::string ReadFile(const std::filesystem::path& path);

// The names of a directory's entries, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& directory);

}  // namespace tdwl::testing
