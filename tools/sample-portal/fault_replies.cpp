#include "fault_replies.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "connection.h"
#include "fault.h"
#include "stop_signal.h"

namespace tdwl::portal {

namespace {

// A reset waits this long at most for the half body to reach the peer first.
constexpr std::chrono::milliseconds kDeliveryLimit{2000};

// A huge body is this line over and over, sent in pieces of this size.
constexpr std::string_view kHugeBodyLine =
    "<!-- a reply of many bytes from the sample portal -->\r\n";
constexpr std::size_t kHugeBodyPiece = 64 * 1024;

std::string Head(HeaderLines lines, std::optional<std::pair<std::string, std::string>> framing) {
  if (framing) lines.push_back(std::move(*framing));
  lines.emplace_back("Connection", "close");
  return ReplyHead(200, lines);
}

std::pair<std::string, std::string> ContentLength(std::size_t bytes) {
  return {"Content-Length", std::to_string(bytes)};
}

}  // namespace

void SendHalfBody(Connection& connection, const HeaderLines& common, const std::string& body,
                  bool reset) {
  const std::string reply =
      Head(common, ContentLength(body.size())) + body.substr(0, body.size() / 2);
  if (connection.Send(reply) && reset) connection.WaitUntilDelivered(kDeliveryLimit);
  if (reset) connection.ResetOnClose();
}

void SendHugeBody(Connection& connection, const HeaderLines& common, const Fault& fault) {
  // One piece, sent over and over: the portal holds no more of the body than that.
  static const std::string piece = [] {
    std::string text;
    while (text.size() < kHugeBodyPiece) text += kHugeBodyLine;
    return text.substr(0, kHugeBodyPiece);
  }();
  std::optional<std::pair<std::string, std::string>> framing;
  if (fault.framing == Fault::Framing::ContentLength) {
    framing = ContentLength(fault.bytes);
  } else if (fault.framing == Fault::Framing::Chunked) {
    framing = {"Transfer-Encoding", "chunked"};
  }
  const bool chunked = fault.framing == Fault::Framing::Chunked;
  bool sending = connection.Send(Head(common, framing));
  for (std::size_t left = fault.bytes; sending && left > 0;) {
    const std::string_view part(piece.data(), std::min(left, piece.size()));
    if (chunked) {
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
      sending = connection.Send(size_line) && connection.Send(part) && connection.Send("\r\n");
    } else {
      sending = connection.Send(part);
    }
    left -= part.size();
  }
  if (sending && chunked) connection.Send("0\r\n\r\n");
}

void SendTrickle(Connection& connection, const HeaderLines& common, const std::string& body,
                 const Fault& fault, const StopSignal& stop) {
  const std::string reply = Head(common, ContentLength(body.size())) + body;
  for (std::size_t at = 0; at < reply.size(); at += fault.bytes) {
    if (at > 0 && !stop.Sleep(fault.delay)) return;
    if (!connection.Send(std::string_view(reply).substr(at, fault.bytes))) return;
  }
}

}  // namespace tdwl::portal
