#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Clients for tests against a server on 127.0.0.1: libcurl for what a client reports, a raw
// socket for what really crosses the wire.
namespace tdwl::probe {

struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;         // the response head as received, CR LF included
  std::string body;            // at most CurlOptions::kept_body bytes of it
  std::size_t body_bytes = 0;  // all of it
  std::chrono::milliseconds elapsed{0};
};

// Far beyond any reply a test waits for, so that a server that hangs fails the test instead.
inline constexpr std::chrono::seconds kCurlLimit{60};

struct CurlOptions {
  std::vector<std::string> headers;         // extra request headers, "Name: value"
  std::size_t kept_body = std::size_t(-1);  // a huge body is counted, not kept
};

// One GET, no redirects followed, given up after kCurlLimit.
CurlReply CurlGet(const std::string& url, const CurlOptions& options = {});

// GETs on one handle with its cookie engine on, so cookies and the connection carry over.
std::vector<CurlReply> CurlGetAll(const std::vector<std::string>& urls);

struct RawReply {
  std::string bytes;   // everything received before the end
  bool reset = false;  // the end was ECONNRESET rather than an orderly close
  int error = 0;       // errno of a failed receive, else 0
};

// Sends `request` as is to 127.0.0.1:port and reads until the peer closes or resets.
RawReply RawExchange(int port, std::string_view request);

// "GET target HTTP/1.1" with a Host header and Connection: close.
std::string SimpleGet(std::string_view target);

}  // namespace tdwl::probe
