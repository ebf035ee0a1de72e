#include <cstdio>
#include <cstdlib>

#include "app/process_end.h"

namespace tdwl {

void EndProcessNow(int status) {
  std::fflush(nullptr);
  std::quick_exit(status);
}

}  // namespace tdwl
