#pragma once

namespace tdwl::portal {

// A port on 127.0.0.1 that nothing listens on (bound, read and closed), for refused connections.
int UnusedLoopbackPort();

}  // namespace tdwl::portal
