#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <string>

#include "recorded_request.h"
#include "reply_plan.h"

class QTcpSocket;

namespace tdwl::portal {

// One accepted connection on the portal's event loop: request heads exactly as received, replies
// exactly as planned, written as the socket drains. Deletes itself once the socket is closed,
// whichever side closed it.
class PortalConnection : public QObject {
 public:
  // Records a request and plans its reply; `last` when the connection may carry no more.
  using Answer = std::function<ReplyPlan(RecordedRequest request, bool last)>;

  PortalConnection(QTcpSocket* socket, Answer answer, QObject* parent);

 private:
  void Received();
  void TakeNextHead();
  void Begin(ReplyPlan plan);
  void Write();
  void TrickleNext();
  void Finish();
  void WaitUntilDelivered();
  void Reset();
  void WaitForRequest();

  QTcpSocket* socket_;
  const Answer answer_;
  std::string received_;  // not yet taken as a head
  int served_ = 0;
  bool replying_ = false;
  ReplyPlan plan_;
  std::size_t sent_ = 0;       // of plan_.bytes, handed to the socket
  std::size_t huge_left_ = 0;  // of the huge body, not yet made
  bool last_chunk_sent_ = false;
  QTimer deadline_;  // a silent client or a reader that stopped reading is given up
  QTimer pause_;     // a slow reply's delay, a trickle's pace, the wait for delivery
  int delivery_checks_ = 0;
};

}  // namespace tdwl::portal
