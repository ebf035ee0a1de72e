// The window program's command line as a user meets it: the real program, no window needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace tdwl::testing {
namespace {

constexpr std::chrono::seconds kLimit{30};

// The program with `environment` set and `unset` taken out; a window would need a display, so a
// program that opened one here would run until the limit.
ChildExit RunTdwl(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {"QT_QPA_PLATFORM=offscreen"},
                  const std::vector<std::string>& unset = {}) {
  std::vector<std::string> command{TDWL_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ChildProcess(command, {.environment = environment, .unset = unset}).Wait(kLimit);
}

std::size_t Lines(const std::string& text) {
  return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(TdwlProgram, VersionAndHelpAnswerWithoutAWindow) {
  const ChildExit version = RunTdwl({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "tdwl " TDWL_VERSION "\n");
  // Qt's own options are Qt's: no unknown argument.
  EXPECT_EQ(RunTdwl({"-style", "fusion", "--version"}).out, version.out);

  const ChildExit help = RunTdwl({"--help"}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("Usage: tdwl [--user-folder]\n")) << help.out;
  EXPECT_NE(help.out.find("$XDG_STATE_HOME/tdwl/tdwl.log"), std::string::npos);
  std::size_t begin = 0;
  for (std::size_t end; (end = help.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
    EXPECT_LE(end - begin, 80u) << help.out.substr(begin, end - begin);
  }
}

TEST(TdwlProgram, UnknownArgumentSaysSoAndExitsTwo) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frobnicate"}, {"--screenshot"}, {"extra"}}) {
    const ChildExit o = RunTdwl(arguments);
    ASSERT_TRUE(o.ended) << arguments[0] << ": it opened the window";
    EXPECT_EQ(o.status, 2) << arguments[0];
    EXPECT_TRUE(o.err.starts_with("tdwl: ")) << o.err;
    EXPECT_TRUE(o.err.ends_with("\nTry \"tdwl --help\" for the options.\n")) << o.err;
    EXPECT_EQ(Lines(o.err), 2u) << o.err;
  }
}

TEST(TdwlProgram, NoDisplayIsOneLineAndExitOne) {
  // None named, and one named that cannot be reached.
  const ChildExit none = RunTdwl({}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  const ChildExit unreachable =
      RunTdwl({}, {"DISPLAY=:9999", "QT_QPA_PLATFORM=xcb"}, {"WAYLAND_DISPLAY"});
  for (const ChildExit& o : {none, unreachable}) {
    EXPECT_EQ(o.status, 1) << o.err;  // not Qt's abort
    EXPECT_EQ(o.signal, 0);
    EXPECT_TRUE(o.err.starts_with("tdwl: cannot open the window: ")) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
  }
  EXPECT_NE(unreachable.err.find(":9999"), std::string::npos) << unreachable.err;
}

}  // namespace
}  // namespace tdwl::testing
