#include "cli/console_text.h"

#ifndef TDWL_VERSION
#error "TDWL_VERSION names the version of the build"
#endif

namespace tdwl::console {

std::string_view ProgramVersion() { return TDWL_VERSION; }

void Complain(std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": ";
  line += message;
  line += '\n';
  Write(stderr, line);
}

}  // namespace tdwl::console
