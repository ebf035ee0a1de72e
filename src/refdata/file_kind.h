#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tdwl::refdata {

enum class FileKind { kSqlite, kJet4, kOther };

struct FileProbe {
  FileKind kind = FileKind::kOther;
  std::string found;  // for kOther: what the file is, e.g. "an Access 2007 file"
};

// Tells the engine from a file's first bytes (at least the first 32 when the file has them).
FileProbe ClassifyHeader(std::string_view first_bytes);

// Reads the first bytes of a regular file, read-only. Throws DatabaseError when the file cannot
// be read or is not a regular file.
FileProbe ProbeFile(const std::filesystem::path& path);

}  // namespace tdwl::refdata
