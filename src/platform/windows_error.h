#pragma once

#include <string>

namespace tdwl::platform {

// The system's text for a Windows error code (GetLastError()), in UTF-8, without the trailing
// line break; "error N" when the system has none.
std::string WindowsErrorText(unsigned long code);

}  // namespace tdwl::platform
