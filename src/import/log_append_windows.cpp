#include <windows.h>

#include <system_error>

#include "import/log_append.h"

namespace tdwl {

namespace {

std::string Cause(const char* what, const std::filesystem::path& path, DWORD error) {
  return std::string("cannot ") + what + " " + path.string() + ": " +
         std::system_category().message(int(error));
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, whoever else
// appends. The share flags let other writers, and a rotation, work while it is open.
HANDLE OpenForAppend(const std::filesystem::path& file) {
  return ::CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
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

}  // namespace

std::optional<std::string> AppendLogLine(const std::filesystem::path& file, std::string_view line,
                                         std::uintmax_t rotate_at) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  const std::string text = std::string(line) + "\r\n";
  Handle handle(OpenForAppend(file));
  if (handle.get() == INVALID_HANDLE_VALUE) return Cause("open", file, ::GetLastError());

  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle.get(), &size) && size.QuadPart > 0 &&
      std::uintmax_t(size.QuadPart) + text.size() > rotate_at) {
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
  }

  DWORD written = 0;
  if (!::WriteFile(handle.get(), text.data(), DWORD(text.size()), &written, nullptr)) {
    return Cause("write", file, ::GetLastError());
  }
  if (written != text.size()) return Cause("write", file, ERROR_DISK_FULL);
  return std::nullopt;
}

}  // namespace tdwl
