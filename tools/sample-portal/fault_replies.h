#pragma once

#include <string>

#include "http_reply.h"

// The faults that break a reply on the wire, each written straight to its connection, which then
// ends. `common` holds the header lines every reply carries; these add the framing and
// "Connection: close".
namespace tdwl::portal {

class Connection;
class StopSignal;
struct Fault;

// A head that promises the whole body, half of the body, then an orderly close; or a reset once
// the half has reached the peer.
void SendHalfBody(Connection& connection, const HeaderLines& common, const std::string& body,
                  bool reset);
// Status 200 and a body of fault.bytes framed as fault.framing, made as it is sent.
void SendHugeBody(Connection& connection, const HeaderLines& common, const Fault& fault);
// The whole reply, head included, fault.bytes at a time every fault.delay; the stop cuts it off.
void SendTrickle(Connection& connection, const HeaderLines& common, const std::string& body,
                 const Fault& fault, const StopSignal& stop);

}  // namespace tdwl::portal
