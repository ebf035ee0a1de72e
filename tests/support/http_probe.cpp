#include "support/http_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace tdwl::probe {

namespace {

size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct BodySink {
  CurlReply* reply;
  std::size_t kept;
};

size_t Keep(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const std::size_t bytes = size * count;
  sink->reply->body_bytes += bytes;
  const std::size_t room = sink->kept - std::min(sink->kept, sink->reply->body.size());
  sink->reply->body.append(data, std::min(room, bytes));
  return bytes;
}

struct Easy {
  Easy() : handle(curl_easy_init()) {
    if (!handle) throw std::runtime_error("curl_easy_init failed");
  }
  ~Easy() { curl_easy_cleanup(handle); }
  CURL* handle;
};

CurlReply Perform(CURL* curl, const std::string& url, const CurlOptions& options) {
  CurlReply reply;
  BodySink sink{&reply, options.kept_body};
  curl_slist* headers = nullptr;
  for (const std::string& header : options.headers)
    headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::chrono::milliseconds(kCurlLimit).count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  const auto start = std::chrono::steady_clock::now();
  reply.code = curl_easy_perform(curl);
  reply.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return reply;
}

}  // namespace

CurlReply CurlGet(const std::string& url, const CurlOptions& options) {
  Easy easy;
  return Perform(easy.handle, url, options);
}

std::vector<CurlReply> CurlGetAll(const std::vector<std::string>& urls) {
  Easy easy;
  curl_easy_setopt(easy.handle, CURLOPT_COOKIEFILE, "");
  std::vector<CurlReply> replies;
  for (const std::string& url : urls) replies.push_back(Perform(easy.handle, url, {}));
  return replies;
}

RawReply RawExchange(int port, std::string_view request) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) throw std::runtime_error("socket failed");
  std::unique_ptr<int, void (*)(int*)> closer(new int(sock), [](int* s) {
    ::close(*s);
    delete s;
  });
  timeval limit{20, 0};  // a test that hangs fails instead
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + " failed");
  }
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += std::size_t(n);
  }
  RawReply reply;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::recv(sock, chunk, sizeof chunk, 0);
    if (n > 0) {
      reply.bytes.append(chunk, std::size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      reply.error = errno;
      reply.reset = errno == ECONNRESET;
      break;
    }
  }
  return reply;
}

std::string SimpleGet(std::string_view target) {
  return "GET " + std::string(target) +
         " HTTP/1.1\r\nHost: tadawul.com.sa\r\nConnection: close\r\n\r\n";
}

}  // namespace tdwl::probe
