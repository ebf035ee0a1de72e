#pragma once

#include <string>
#include <string_view>

namespace tdwl::refdata {

// UTF-8 to the Windows Arabic code page (1256), the single-byte text of the quote file.
// ASCII passes unchanged; a character the code page lacks and every invalid UTF-8 sequence
// become "?".
std::string Utf8ToCp1256(std::string_view utf8);
// The same text appended to `out`.
void AppendCp1256(std::string& out, std::string_view utf8);

}  // namespace tdwl::refdata
