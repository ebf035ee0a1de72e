#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tdwl::app {

// What the window program is asked on its command line, read before the application object, which
// needs a display. Qt's own options (-platform, -style, ...) are left to Qt.
struct AppOptions {
  bool help = false;
  bool version = false;
  std::optional<std::string> problem;  // an unknown argument or a missing value, said in full
};

AppOptions ReadAppOptions(std::span<const std::string> arguments);

// The --help text, in lines of at most 80 columns, naming the places of the system it runs on.
std::string AppUsageText();

// The one line after a usage error that points to --help.
std::string AppUsageHint();

// A variable's value, or null when unset.
using Environment = std::function<const char*(const char*)>;

// Why no window can be shown, known before Qt is asked: on Linux, no display named and no Qt
// platform chosen. Nothing where a display may be there.
std::optional<std::string> MissingDisplay(std::span<const std::string> arguments,
                                          const Environment& environment);

}  // namespace tdwl::app
