#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tdwl::portal {

// Header lines in the order they go out: name, value.
using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// "HTTP/1.1 404 Not Found", the header lines and the empty line, each ending in CR LF.
std::string ReplyHead(int status, const HeaderLines& headers);

// The standard reason phrase of a status, e.g. "Not Found"; "Unknown" for one without.
std::string_view ReasonPhrase(int status);

// A small HTML page that names the status, e.g. "Error 404".
std::string ErrorPage(int status);

}  // namespace tdwl::portal
