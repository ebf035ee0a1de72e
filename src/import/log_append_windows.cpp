#include <windows.h>

#include <system_error>

#include "import/log_append.h"

namespace tdwl {

namespace {

std::string Cause(const char* what, const std::filesystem::path& path, DWORD error) {
  return std::string("cannot ") + what + " " + path.string() + ": " +
         std::system_category().message(int(error));
}

std::string NotAFile(const std::filesystem::path& path) {
  return "cannot write " + path.string() + ": not a regular file";
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, whoever else
// appends. The share flags let other writers, and a rotation, work while it is open. Reading
// tells whether the file ends mid-line.
HANDLE OpenForAppend(const std::filesystem::path& file) {
  return ::CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void Reset(HANDLE handle) {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A pipe, a console or another device would block or act on a write: only a disk file is a log.
bool IsDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

// A line cut short by a full disk stays without its line break: the next line then starts on a
// line of its own rather than being glued onto the fragment.
bool EndsMidLine(HANDLE handle, LONGLONG size) {
  if (size <= 0) return false;
  OVERLAPPED at{};
  at.Offset = DWORD(ULONGLONG(size - 1) & 0xffffffffu);
  at.OffsetHigh = DWORD(ULONGLONG(size - 1) >> 32);
  char last = '\n';
  DWORD read = 0;
  return ::ReadFile(handle, &last, 1, &read, &at) && read == 1 && last != '\n';
}

// The writers of the log take turns through a lock on one byte far past any end, so that what one
// finds at the end is still the end when it writes. A lock that someone holds for longer than a
// moment is not waited for: the line then goes out without it. Closing the handle releases it.
bool LockBriefly(HANDLE handle) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    OVERLAPPED beyond{};
    beyond.Offset = 0xfffffffeu;
    beyond.OffsetHigh = 0x7fffffffu;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &beyond)) {
      return true;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION) return false;
    ::Sleep(1);
  }
  return false;
}

}  // namespace

std::optional<std::string> AppendLogLine(const std::filesystem::path& file, std::string_view line,
                                         std::uintmax_t rotate_at) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  std::string text = std::string(line) + "\r\n";
  Handle handle(OpenForAppend(file));
  if (handle.get() == INVALID_HANDLE_VALUE) return Cause("open", file, ::GetLastError());
  if (!IsDiskFile(handle.get())) return NotAFile(file);
  LockBriefly(handle.get());

  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size)) return Cause("open", file, ::GetLastError());
  if (size.QuadPart > 0 && std::uintmax_t(size.QuadPart) + text.size() > rotate_at) {
    // Two writers that find the file full at the same moment may both rename; the second then
    // replaces the old copy with a file of a line or two. Rare, and it loses no current line.
    handle.Reset(INVALID_HANDLE_VALUE);
    const std::filesystem::path old_copy = file.native() + L".1";
    if (!::MoveFileExW(file.c_str(), old_copy.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD failure = ::GetLastError();
      if (failure != ERROR_FILE_NOT_FOUND) return Cause("rotate", file, failure);
    }
    handle.Reset(OpenForAppend(file));
    if (handle.get() == INVALID_HANDLE_VALUE) return Cause("open", file, ::GetLastError());
    if (!IsDiskFile(handle.get())) return NotAFile(file);
    LockBriefly(handle.get());
    if (!::GetFileSizeEx(handle.get(), &size)) return Cause("open", file, ::GetLastError());
  }
  if (EndsMidLine(handle.get(), size.QuadPart)) text.insert(0, "\r\n");

  DWORD written = 0;
  if (!::WriteFile(handle.get(), text.data(), DWORD(text.size()), &written, nullptr)) {
    return Cause("write", file, ::GetLastError());
  }
  if (written != text.size()) return Cause("write", file, ERROR_DISK_FULL);
  return std::nullopt;
}

}  // namespace tdwl
