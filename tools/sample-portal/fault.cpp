#include "sample_portal.h"

namespace tdwl::portal {

namespace {

Fault Make(Fault::Kind kind) {
  Fault fault;
  fault.kind = kind;
  return fault;
}

}  // namespace

Fault Fault::Status(int code) {
  Fault fault = Make(Kind::Status);
  fault.code = code;
  return fault;
}

Fault Fault::Redirect(int code, std::string location) {
  Fault fault = Make(Kind::Redirect);
  fault.code = code;
  fault.location = std::move(location);
  return fault;
}

Fault Fault::LocationOn200(std::string location) {
  Fault fault = Make(Kind::LocationOn200);
  fault.code = 200;
  fault.location = std::move(location);
  return fault;
}

Fault Fault::EmptyBody() { return Make(Kind::EmptyBody); }
Fault Fault::CutBody() { return Make(Kind::CutBody); }
Fault Fault::ResetBeforeHeaders() { return Make(Kind::ResetBeforeHeaders); }
Fault Fault::ResetMidBody() { return Make(Kind::ResetMidBody); }

Fault Fault::LongHeaderLine(std::size_t bytes) {
  Fault fault = Make(Kind::LongHeaderLine);
  fault.bytes = bytes;
  return fault;
}

Fault Fault::Slow(std::chrono::milliseconds delay) {
  Fault fault = Make(Kind::Slow);
  fault.delay = delay;
  return fault;
}

Fault Fault::NeverReply() { return Make(Kind::NeverReply); }

Fault Fault::Trickle(std::chrono::milliseconds every, std::size_t bytes) {
  Fault fault = Make(Kind::Trickle);
  fault.delay = every;
  fault.bytes = bytes;
  return fault;
}

std::string Fault::Name() const {
  switch (kind) {
    case Kind::Status:
      return "Status" + std::to_string(code);
    case Kind::Redirect:
      return "Redirect" + std::to_string(code);
    case Kind::LocationOn200:
      return "LocationOn200";
    case Kind::EmptyBody:
      return "EmptyBody";
    case Kind::CutBody:
      return "CutBody";
    case Kind::ResetBeforeHeaders:
      return "ResetBeforeHeaders";
    case Kind::ResetMidBody:
      return "ResetMidBody";
    case Kind::LongHeaderLine:
      return "LongHeaderLine" + std::to_string(bytes);
    case Kind::Slow:
      return "Slow" + std::to_string(delay.count()) + "ms";
    case Kind::NeverReply:
      return "NeverReply";
    case Kind::Trickle:
      return "Trickle" + std::to_string(bytes) + "Every" + std::to_string(delay.count()) + "ms";
  }
  return "Unknown";
}

}  // namespace tdwl::portal
