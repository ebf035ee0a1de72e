#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

// File operations whose system calls differ between POSIX and Windows. Paths go to the system in
// its own form (wide characters on Windows), so names outside the ANSI code page work too.
namespace tdwl::platform {

// An existing file opened for reading bytes; nullptr with errno set when it cannot be opened
// (EISDIR for a folder where the system cannot open one).
std::FILE* OpenForReading(const std::filesystem::path& path);

// A new file opened for writing bytes. Fails with errno EEXIST when anything already has the name,
// a link included, so that nothing planted there is ever written through.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Flushes the stream, then the system's buffers for its file to the disk; false with errno set.
bool FlushToDisk(std::FILE* file);

// Renames `from` to `to` in one step, replacing a file that has the name `to`. Nothing when it
// worked, otherwise the system's reason.
std::optional<std::string> RenameOver(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

// Removes a file; false when it could not (or was not there).
bool RemoveFile(const std::filesystem::path& path);

// The number the system knows this process by, for names that must differ between processes.
unsigned long CurrentProcessId();

}  // namespace tdwl::platform
