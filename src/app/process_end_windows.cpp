#include <windows.h>

#include <cstdio>

#include "app/process_end.h"

namespace tdwl {

// ExitProcess would still run every DLL's clean-up (Qt's among them) after stopping the other
// threads in whatever state they were; mingw's runtime has no quick_exit either.
void EndProcessNow(int status) {
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) ::Sleep(INFINITE);  // TerminateProcess of the own process does not return
}

}  // namespace tdwl
