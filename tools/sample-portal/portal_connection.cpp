#include "portal_connection.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QByteArray>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace tdwl::portal {

namespace {

using std::chrono::milliseconds;

// Keep-alive: how long an idle connection is kept, and how many requests it may carry.
constexpr milliseconds kIdleConnection{5000};
constexpr int kRequestsPerConnection = 100;
// A client that stops sending within a request, or stops reading a reply, is given up after this.
constexpr milliseconds kStalled{10'000};
// Far beyond any client's request head; a longer one ends the connection.
constexpr std::size_t kLongestHead = 64 * 1024;
// At most this much of a reply waits in the socket's buffer; the rest is handed over as it drains.
constexpr std::size_t kBacklog = 256 * 1024;
// A reset waits this long at most for the bytes before it to reach the peer.
constexpr milliseconds kDeliveryCheck{2};
constexpr int kDeliveryChecks = 1000;

// A huge body is this line over and over, sent in pieces of this size.
constexpr std::string_view kHugeBodyLine =
    "<!-- a reply of many bytes from the sample portal -->\r\n";
constexpr std::size_t kHugeBodyPiece = 64 * 1024;

// A piece of the huge body, framed as a chunk or not. Written as the same shared QByteArray every
// time, so that sending a gibibyte allocates nothing per piece.
QByteArray HugePiece(std::size_t bytes, bool chunked) {
  QByteArray text;
  while (std::size_t(text.size()) < bytes) {
    text.append(kHugeBodyLine.data(), qsizetype(kHugeBodyLine.size()));
  }
  text.truncate(qsizetype(bytes));
  if (!chunked) return text;
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", bytes);
  return size_line + text + "\r\n";
}

const QByteArray& FullPiece(bool chunked) {
  static const QByteArray plain = HugePiece(kHugeBodyPiece, false);
  static const QByteArray chunk = HugePiece(kHugeBodyPiece, true);
  return chunked ? chunk : plain;
}

// Where the head ends: after its empty line, CR LF or bare LF.
std::optional<std::size_t> HeadEnd(const std::string& received) {
  const std::size_t crlf = received.find("\r\n\r\n");
  const std::size_t lf = received.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::nullopt;
  return std::min(crlf == std::string::npos ? std::string::npos : crlf + 4,
                  lf == std::string::npos ? std::string::npos : lf + 2);
}

}  // namespace

PortalConnection::PortalConnection(QTcpSocket* socket, Answer answer, QObject* parent)
    : QObject(parent), socket_(socket), answer_(std::move(answer)) {
  socket_->setParent(this);
  // A reply goes out in several writes; without this each later one waits for the client's
  // delayed acknowledgement (about 40 ms).
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  deadline_.setSingleShot(true);
  // A slow reply is never early: a coarse timer may fire 5 % before its time.
  pause_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] { socket_->abort(); });
  connect(&pause_, &QTimer::timeout, this, [this] {
    if (plan_.trickle > 0) {
      TrickleNext();
    } else if (plan_.end == ReplyPlan::End::ResetWhenDelivered) {
      WaitUntilDelivered();
    } else {
      pause_.stop();
      Write();
    }
  });
  connect(socket_, &QTcpSocket::readyRead, this, &PortalConnection::Received);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (socket_->bytesToWrite() > 0) {
      deadline_.start(kStalled);
    } else {
      deadline_.stop();
    }
    if (replying_ && plan_.trickle == 0 && !pause_.isActive()) Write();
  });
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    // Nothing more for a socket that is gone, whoever closed it.
    replying_ = false;
    pause_.stop();
    deadline_.stop();
    deleteLater();
  });
  WaitForRequest();
}

void PortalConnection::WaitForRequest() {
  deadline_.start(received_.empty() ? kIdleConnection : kStalled);
}

void PortalConnection::Received() {
  const QByteArray bytes = socket_->readAll();
  received_.append(bytes.constData(), std::size_t(bytes.size()));
  if (replying_) {
    // Pipelined requests wait for the reply in progress; a flood does not.
    if (received_.size() > kLongestHead) socket_->abort();
    return;
  }
  TakeNextHead();
}

void PortalConnection::TakeNextHead() {
  const std::optional<std::size_t> end = HeadEnd(received_);
  if (!end) {
    if (received_.size() > kLongestHead) {
      socket_->abort();
    } else {
      WaitForRequest();
    }
    return;
  }
  RecordedRequest request = ParseRequestHead(received_.substr(0, *end));
  received_.erase(0, *end);
  ++served_;
  Begin(answer_(std::move(request), served_ >= kRequestsPerConnection));
}

void PortalConnection::Begin(ReplyPlan plan) {
  plan_ = std::move(plan);
  replying_ = true;
  sent_ = 0;
  huge_left_ = plan_.huge_bytes;
  last_chunk_sent_ = !plan_.chunked;
  deadline_.stop();
  if (plan_.end == ReplyPlan::End::Never) return;
  if (plan_.trickle > 0) {
    TrickleNext();
    pause_.start(plan_.every);
  } else if (plan_.delay.count() > 0) {
    pause_.start(plan_.delay);
  } else {
    Write();
  }
}

void PortalConnection::TrickleNext() {
  if (sent_ >= plan_.bytes.size()) {
    pause_.stop();
    if (socket_->bytesToWrite() == 0) Finish();
    return;
  }
  const std::size_t piece = std::min(plan_.trickle, plan_.bytes.size() - sent_);
  socket_->write(plan_.bytes.data() + sent_, qint64(piece));
  sent_ += piece;
  if (sent_ >= plan_.bytes.size()) plan_.trickle = 0;  // the rest is the ordinary end
}

// Hands the socket what comes next, no more than kBacklog ahead of the peer.
void PortalConnection::Write() {
  while (std::size_t(socket_->bytesToWrite()) < kBacklog) {
    if (sent_ < plan_.bytes.size()) {
      const std::size_t piece = std::min(kBacklog, plan_.bytes.size() - sent_);
      socket_->write(plan_.bytes.data() + sent_, qint64(piece));
      sent_ += piece;
    } else if (huge_left_ >= kHugeBodyPiece) {
      socket_->write(FullPiece(plan_.chunked));
      huge_left_ -= kHugeBodyPiece;
    } else if (huge_left_ > 0) {
      socket_->write(HugePiece(huge_left_, plan_.chunked));
      huge_left_ = 0;
    } else if (!last_chunk_sent_) {
      socket_->write("0\r\n\r\n");
      last_chunk_sent_ = true;
    } else {
      break;
    }
  }
  if (socket_->bytesToWrite() > 0) {
    if (!deadline_.isActive()) deadline_.start(kStalled);
  } else if (sent_ >= plan_.bytes.size() && huge_left_ == 0 && last_chunk_sent_) {
    Finish();
  }
}

void PortalConnection::Finish() {
  switch (plan_.end) {
    case ReplyPlan::End::KeepAlive:
      replying_ = false;
      plan_ = {};
      TakeNextHead();
      return;
    case ReplyPlan::End::Close:
      // FIN first, so that a request body left unread does not turn the close into a reset.
      ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
      socket_->disconnectFromHost();
      return;
    case ReplyPlan::End::ResetWhenDelivered:
      delivery_checks_ = 0;
      pause_.start(kDeliveryCheck);
      return;
    case ReplyPlan::End::ResetAtOnce:
      Reset();
      return;
    case ReplyPlan::End::Never:
      return;
  }
}

void PortalConnection::WaitUntilDelivered() {
  int unacknowledged = 0;
  if (++delivery_checks_ < kDeliveryChecks &&
      ::ioctl(int(socket_->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 &&
      unacknowledged > 0) {
    return;
  }
  pause_.stop();
  Reset();
}

// Closing with a zero linger time sends a reset instead of a FIN.
void PortalConnection::Reset() {
  const linger abort_on_close{1, 0};
  ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abort_on_close,
               sizeof abort_on_close);
  socket_->abort();
}

}  // namespace tdwl::portal
