#include "window/connectivity_check.h"

#if defined(_WIN32)
#include <windows.h>
#include <wininet.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#endif

namespace tdwl {

#if defined(_WIN32)

bool SystemConnectivity::Connected(bool loopback_counts) {
  (void)loopback_counts;  // the system's answer already covers a local portal
  DWORD kinds = 0;
  return InternetGetConnectedState(&kinds, 0) != FALSE;
}

#else

bool SystemConnectivity::Connected(bool loopback_counts) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
    // An interface shows up once per address; the link-layer entry has no IP address.
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING)) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) && !loopback_counts) continue;
    connected = true;
  }
  freeifaddrs(list);
  return connected;
}

#endif

}  // namespace tdwl
