#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tdwl::refdata::test {

struct Row {
  std::string id;
  std::optional<std::string> name;  // nullopt = NULL
};

// The rows of comp_inf in the Jet fixture tdwl-jet4.mdb, in stored order (data/README.md).
const std::vector<Row>& FixtureRows();

// Writes an SQLite database with one table of two text columns holding the rows.
void WriteSqlite(const std::filesystem::path& path, const std::string& table,
                 const std::string& id_column, const std::string& name_column,
                 const std::vector<Row>& rows);

// Copies a file of tests/refdata/data to path.
void CopyFixture(const std::string& name, const std::filesystem::path& path);

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every file of a directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tdwl::refdata::test
