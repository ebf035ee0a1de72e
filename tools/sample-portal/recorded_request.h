#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tdwl::portal {

// A request as the sample portal received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as on the request line
  std::string path;    // target up to '?'
  std::string query;   // after '?', undecoded; empty when none
  bool has_query = false;
  std::string version;  // "HTTP/1.1"
  // Header lines as received, in order; names as sent, values without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string head;  // the request line and header lines, raw, through the empty line

  // The first value of a header, name compared without case.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

// Parses a raw request head ("GET /x HTTP/1.1\r\nName: value\r\n...\r\n\r\n").
RecordedRequest ParseRequestHead(std::string head);

}  // namespace tdwl::portal
