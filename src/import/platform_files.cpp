#include "import/platform_files.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h makes ReplaceFile a macro for ReplaceFileW, which would rename ours below.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace tdwl::platform {

#if defined(_WIN32)

namespace {

std::error_code LastError() { return {int(GetLastError()), std::system_category()}; }

}  // namespace

long CurrentProcessId() { return long(GetCurrentProcessId()); }

bool ProcessIsGone(long pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  // No such process; access denied means that one runs, under another user.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool exited = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return exited;
}

NewFile::NewFile(const std::filesystem::path& path, std::error_code& error)
    : handle_(INVALID_HANDLE_VALUE) {
  handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  error = handle_ == INVALID_HANDLE_VALUE ? LastError() : std::error_code();
}

NewFile::~NewFile() { (void)Close(); }

bool NewFile::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

std::error_code NewFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = DWORD(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), piece, &written, nullptr)) return LastError();
    bytes.remove_prefix(written);
  }
  return {};
}

std::error_code NewFile::Sync() {
  return FlushFileBuffers(handle_) ? std::error_code() : LastError();
}

std::error_code NewFile::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return {};
  const bool closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return closed ? std::error_code() : LastError();
}

std::error_code ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? std::error_code()
             : LastError();
}

#else

namespace {

std::error_code Errno() { return {errno, std::generic_category()}; }

}  // namespace

long CurrentProcessId() { return long(getpid()); }

bool ProcessIsGone(long pid) {
  // 0 and negative ids name process groups, never one process.
  if (pid <= 0 || pid != long(pid_t(pid))) return false;
  return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

NewFile::NewFile(const std::filesystem::path& path, std::error_code& error) {
  do {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  error = fd_ < 0 ? Errno() : std::error_code();
}

NewFile::~NewFile() { (void)Close(); }

bool NewFile::is_open() const { return fd_ >= 0; }

std::error_code NewFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    bytes.remove_prefix(std::size_t(written));
  }
  return {};
}

std::error_code NewFile::Sync() { return fsync(fd_) == 0 ? std::error_code() : Errno(); }

std::error_code NewFile::Close() {
  if (fd_ < 0) return {};
  // No retry on EINTR: the descriptor is gone either way on Linux.
  const int rc = close(fd_);
  fd_ = -1;
  return rc == 0 ? std::error_code() : Errno();
}

std::error_code ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Errno();
  // The rename itself reaches the disk with its folder. Best effort: the file is in place anyway.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)fsync(fd);
    close(fd);
  }
  return {};
}

#endif

}  // namespace tdwl::platform
