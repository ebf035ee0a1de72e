#include "app/app_options.h"

#include <algorithm>
#include <array>

namespace tdwl::app {
namespace {

struct Option {
  std::string_view name;
  bool takes_value;
};

// The window program's own options.
constexpr std::array kOwnOptions{
    Option{"--help", false},
    Option{"--version", false},
    Option{"--user-folder", false},
    Option{"--screenshot", true},
    Option{"--autostart-close-after-ms", true},
};

// Qt's generic options, which QApplication takes out of the command line itself; Qt also accepts
// them with two dashes.
constexpr std::array kQtOptions{
    Option{"-platform", true},      Option{"-platformpluginpath", true},
    Option{"-platformtheme", true}, Option{"-plugin", true},
    Option{"-qmljsdebugger", true}, Option{"-qwindowgeometry", true},
    Option{"-qwindowicon", true},   Option{"-qwindowtitle", true},
    Option{"-reverse", false},      Option{"-session", true},
    Option{"-display", true},       Option{"-geometry", true},
    Option{"-style", true},         Option{"-stylesheet", true},
    Option{"-widgetcount", false},  Option{"-nograb", false},
    Option{"-dograb", false},       Option{"-sync", false},
};

std::optional<Option> Find(std::string_view argument) {
  for (const Option& option : kOwnOptions) {
    if (argument == option.name) return option;
  }
  if (argument.starts_with("--")) argument.remove_prefix(1);
  // -style=fusion, -stylesheet=FILE: the value in the same argument.
  if (const auto equals = argument.find('='); equals != argument.npos) {
    const std::string_view name = argument.substr(0, equals);
    if (name == "-style" || name == "-stylesheet") return Option{name, false};
  }
  for (const Option& option : kQtOptions) {
    if (argument == option.name) return option;
  }
  return std::nullopt;
}

}  // namespace

AppOptions ReadAppOptions(std::span<const std::string> arguments) {
  AppOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::optional<Option> option = Find(argument);
    if (!option) {
      if (!options.problem) options.problem = "unknown argument \"" + argument + "\"";
      continue;
    }
    if (option->takes_value) {
      if (i + 1 >= arguments.size()) {
        if (!options.problem) options.problem = argument + " needs a value";
        continue;
      }
      ++i;
      continue;
    }
    if (argument == "--help") options.help = true;
    if (argument == "--version") options.version = true;
  }
  return options;
}

std::string AppUsageText() {
#if defined(_WIN32)
  constexpr std::string_view kPlaces = R"(
Company names come from tdwl.mdb there, or else from the one beside the program.
Every run appends its outcome to the run log, %LOCALAPPDATA%\tdwl\tdwl.log.

  --user-folder   work in Documents\tdwl (created when missing), the folder
                  that the Start-menu shortcut starts in)";
#else
  constexpr std::string_view kPlaces = R"(
Company names come from tdwl.mdb there, or else from the installed one. Every
run appends its outcome to the run log, $XDG_STATE_HOME/tdwl/tdwl.log (by
default ~/.local/state/tdwl/tdwl.log).

  --user-folder   work in ~/tdwl (created when missing), as the menu entry does)";
#endif
  return std::string(R"(Usage: tdwl [--user-folder]
       tdwl --help | --version
Opens the window that imports the day's prices of the Saudi stock exchange into
a quote file for AmiBroker or MetaStock, written in the working directory.)") +
         std::string(kPlaces) + R"(
  --help          show this text
  --version       show the program's version

Environment:
  TDWL_PORTAL_URL   the portal to import from, http://host[:port] (default: the
                    exchange's)

Testing aids:
  --screenshot PATH              save the shown window as an image and quit
                                 (with --autostart-close-after-ms: just before
                                 the close)
  --autostart-close-after-ms N   press Start once shown, then close the window
                                 N ms later
)";
}

std::string AppUsageHint() { return "Try \"tdwl --help\" for the options."; }

std::optional<std::string> MissingDisplay(std::span<const std::string> arguments,
                                          const Environment& environment) {
#if defined(_WIN32)
  (void)arguments;
  (void)environment;
  return std::nullopt;
#else
  const auto set = [&](const char* name) {
    const char* value = environment(name);
    return value && *value;
  };
  // A chosen platform (offscreen, vnc, ...) may need no display: Qt decides.
  const bool platform_chosen =
      set("QT_QPA_PLATFORM") ||
      std::any_of(arguments.begin(), arguments.end(),
                  [](const std::string& a) { return a == "-platform" || a == "--platform"; });
  if (platform_chosen || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)";
#endif
}

}  // namespace tdwl::app
