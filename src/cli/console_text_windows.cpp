#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <algorithm>

#include "cli/console_text.h"
#include "import/wide_text_windows.h"

namespace tdwl::console {
namespace {

using windows::Utf8;
using windows::Wide;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// A window program started from a console has no standard streams of its own: its --help and
// messages go to that console, which it joins once.
HANDLE ParentConsole() {
  static const HANDLE console = [] {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

bool WriteConsoleText(HANDLE console, std::string_view text) {
  const std::wstring wide = Wide(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    const DWORD piece = DWORD(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool Write(std::FILE* stream, std::string_view text) {
  const int fd = _fileno(stream);
  const intptr_t os_handle = fd >= 0 ? _get_osfhandle(fd) : -1;
  if (os_handle == -1 || os_handle == -2) {
    const HANDLE console = ParentConsole();
    return IsConsole(console) && WriteConsoleText(console, text);
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
  if (IsConsole(handle)) {
    std::fflush(stream);  // what went out through the stream first stays first
    return WriteConsoleText(handle, text);
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace tdwl::console
