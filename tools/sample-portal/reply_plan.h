#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tdwl::portal {

// How one reply goes out on the wire: made by the portal for a request, carried out by the
// connection.
struct ReplyPlan {
  enum class End {
    KeepAlive,           // the connection waits for the next request
    Close,               // an orderly close
    ResetWhenDelivered,  // a reset once the peer has acknowledged every byte (at most 2 s)
    ResetAtOnce,         // a reset, nothing more sent
    Never,               // nothing more until the client goes or the portal stops
  };

  std::string bytes;                   // head and body as they go out
  std::size_t huge_bytes = 0;          // then a body of this many bytes, made as it is sent
  bool chunked = false;                // ... in chunks, with the last chunk after it
  std::chrono::milliseconds delay{0};  // before the first byte
  std::size_t trickle = 0;             // if not 0: this many bytes at a time, `every` apart
  std::chrono::milliseconds every{0};
  End end = End::KeepAlive;
};

}  // namespace tdwl::portal
