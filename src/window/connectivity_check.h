#pragma once

namespace tdwl {

// A local yes-or-no answer to "does this machine have a network connection?"; sends nothing.
class ConnectivityCheck {
 public:
  virtual ~ConnectivityCheck() = default;
  // loopback_counts: the portal is on this machine, so the loopback interface is enough.
  virtual bool Connected(bool loopback_counts) = 0;
};

// The platform's own answer: on Windows the system's connection state (InternetGetConnectedState),
// elsewhere any interface that is up and has an address (loopback only when it counts).
class SystemConnectivity : public ConnectivityCheck {
 public:
  bool Connected(bool loopback_counts) override;
};

}  // namespace tdwl
