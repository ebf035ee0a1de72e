#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tdwl::refdata {

// The first `count` bytes of a regular file (fewer when it is shorter), read-only. Anything else
// of that name (a directory, FIFO, socket or device) is refused at once and never opened in a way
// that could wait. Throws DatabaseError naming the file.
std::string ReadFileStart(const std::filesystem::path& path, std::size_t count);

}  // namespace tdwl::refdata
