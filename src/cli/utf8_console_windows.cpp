// tdwl-import's messages are UTF-8 (the failure texts are Arabic); a Windows console shows them
// only when its output code page is UTF-8. Set for the program's lifetime, before main runs, and
// given back at its end, so that the console is left as it was found.
#include <windows.h>

namespace {

class Utf8Console {
 public:
  Utf8Console() : earlier_(::GetConsoleOutputCP()) {
    if (earlier_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (earlier_ != 0) ::SetConsoleOutputCP(earlier_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT earlier_;  // 0 without a console (output to a file or a pipe): nothing to change
};

const Utf8Console utf8_console;

}  // namespace
