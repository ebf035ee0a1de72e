#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tdwl::testing {

// An empty directory of the running test's own (named after the test and the process), created
// anew; the test removes it.
std::filesystem::path FreshTestDirectory(std::string_view prefix);

// A directory of its own (a unique name under the temporary directory), removed with everything
// in it when it goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tdwl-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file's bytes with `bytes`.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The names of a directory's entries, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& directory);
// Every entry of a directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& directory);

}  // namespace tdwl::testing
