#include "recorded_request.h"

#include <algorithm>
#include <cctype>

namespace tdwl::portal {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  return std::size_t(std::count_if(headers.begin(), headers.end(),
                                   [&](const auto& h) { return SameName(h.first, name); }));
}

RecordedRequest ParseRequestHead(std::string head) {
  RecordedRequest request;
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t space1 = line.find(' ');
      const std::size_t space2 = line.rfind(' ');
      request.method = std::string(line.substr(0, space1));
      if (space1 != std::string_view::npos && space2 > space1) {
        request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
        request.version = std::string(line.substr(space2 + 1));
      }
      continue;
    }
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(Trim(line.substr(colon + 1))));
  }
  const std::size_t question = request.target.find('?');
  request.has_query = question != std::string::npos;
  request.path = request.target.substr(0, question);
  if (request.has_query) request.query = request.target.substr(question + 1);
  request.head = std::move(head);
  return request;
}

}  // namespace tdwl::portal
