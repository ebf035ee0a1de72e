// The README's two commands in either order: the main command builds in a folder of its own, the
// test command configures its folders with tests, and no ctest call passes on an empty suite.
// What the scripts say, not how they are written: shellcheck (tools/check-scripts.sh) checks that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct BuildCall {
  std::string folder;
  std::vector<std::string> arguments;
};

// The lines of a script without comments, with its simple variables ("name=value", and arrays
// "name=(a b)") put in where they are used, and the quotes dropped.
class Script {
 public:
  explicit Script(const fs::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    for (std::string line; std::getline(in, line);) {
      if (const std::size_t hash = line.find(" #"); hash != std::string::npos) line.resize(hash);
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      line = Expand(line.substr(first));
      Assign(line);
      lines_.push_back(line);
    }
  }

  const std::vector<std::string>& lines() const { return lines_; }

  std::vector<BuildCall> BuildCalls() const {
    std::vector<BuildCall> calls;
    for (const std::string& line : lines_) {
      const std::size_t at = line.find("tools/build.sh ");
      if (at == std::string::npos) continue;
      std::istringstream words(line.substr(at + 15));
      BuildCall call;
      words >> call.folder;
      call.folder = fs::path(call.folder).filename().string();
      for (std::string word; words >> word;) call.arguments.push_back(word);
      calls.push_back(call);
    }
    return calls;
  }

 private:
  static bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  // "name=word" or "name=(words)", quotes already gone; a blank outside the parentheses makes it
  // a command rather than a plain assignment.
  void Assign(const std::string& line) {
    const std::size_t equals = line.find('=');
    if (equals == 0 || equals == std::string::npos ||
        !std::all_of(line.begin(), line.begin() + std::ptrdiff_t(equals), IsNameCharacter)) {
      return;
    }
    std::string value = line.substr(equals + 1);
    if (value.starts_with('(') && value.ends_with(')')) {
      value = value.substr(1, value.size() - 2);
    } else if (value.find_first_of(" \t") != std::string::npos) {
      return;
    }
    variables_[line.substr(0, equals)] = value;
  }

  std::string Expand(std::string line) const {
    for (const auto& [name, value] : variables_) {
      for (const std::string& use : {"${" + name + "[@]}", "${" + name + "}", "$" + name}) {
        for (std::size_t at; (at = line.find(use)) != std::string::npos;) {
          line.replace(at, use.size(), value);
        }
      }
    }
    std::erase(line, '"');
    return line;
  }

  std::map<std::string, std::string, std::greater<>> variables_;  // longer names first
  std::vector<std::string> lines_;
};

const fs::path kTools = TDWL_TOOLS_DIR;

TEST(Scripts, TheMainCommandBuildsInAFolderTheTestsDoNotUse) {
  const std::vector<BuildCall> main_builds = Script(kTools / "run-main.sh").BuildCalls();
  const std::vector<BuildCall> test_builds = Script(kTools / "run-tests.sh").BuildCalls();
  ASSERT_FALSE(main_builds.empty());
  ASSERT_GE(test_builds.size(), 3u);
  std::set<std::string> test_folders;
  for (const BuildCall& call : test_builds) test_folders.insert(call.folder);
  for (const BuildCall& call : main_builds) {
    EXPECT_FALSE(test_folders.count(call.folder)) << call.folder << " is shared";
  }
}

TEST(Scripts, TheTestCommandConfiguresEveryFolderWithItsTests) {
  for (const BuildCall& call : Script(kTools / "run-tests.sh").BuildCalls()) {
    EXPECT_NE(std::find(call.arguments.begin(), call.arguments.end(), "-DBUILD_TESTING=ON"),
              call.arguments.end())
        << call.folder << ": a folder configured without tests by another command stays so";
  }
}

TEST(Scripts, EveryCtestCallFailsOnAnEmptySuite) {
  // "ctest " as a command of its own, not the end of another word ("run_ctest").
  const auto calls_ctest = [](const std::string& line) {
    for (std::size_t at = line.find("ctest "); at != std::string::npos;
         at = line.find("ctest ", at + 1)) {
      if (at == 0 || std::string_view(" \t;(|&").find(line[at - 1]) != std::string_view::npos) {
        return true;
      }
    }
    return false;
  };
  int calls = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kTools)) {
    if (entry.path().extension() != ".sh") continue;
    const Script script(entry.path());
    for (const std::string& line : script.lines()) {
      if (!calls_ctest(line)) continue;
      ++calls;
      EXPECT_NE(line.find("--no-tests=error"), std::string::npos)
          << entry.path().filename() << ": " << line;
    }
  }
  EXPECT_GE(calls, 1);
}

}  // namespace
