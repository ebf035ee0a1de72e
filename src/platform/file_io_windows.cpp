#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/windows_error.h"

namespace tdwl::platform {

std::FILE* OpenForReading(const std::filesystem::path& path) {
  std::FILE* file = ::_wfopen(path.c_str(), L"rb");
  if (!file && errno == EACCES) {
    // Windows refuses to open a folder as a file with "access denied"; say what it is.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
    }
  }
  return file;
}

// Not fopen's "x": the C runtime (and wine's) may ignore it and truncate an existing file.
std::FILE* CreateNewFile(const std::filesystem::path& path) {
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    ::_close(fd);
    ::_wunlink(path.c_str());
    errno = error;
  }
  return file;
}

bool FlushToDisk(std::FILE* file) {
  return std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
}

std::optional<std::string> RenameOver(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
  // WRITE_THROUGH: the call returns once the new name is on the disk.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::nullopt;
  }
  return WindowsErrorText(::GetLastError());
}

bool RemoveFile(const std::filesystem::path& path) { return ::_wunlink(path.c_str()) == 0; }

unsigned long CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace tdwl::platform
