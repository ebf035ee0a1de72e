// --user-folder: the window started from the menu works in ~/tdwl, created on first use.
#include "app/user_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace tdwl::app {
namespace {
namespace fs = std::filesystem;

// A fresh home folder in $HOME, and the working directory and $HOME restored afterwards.
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = testing::FreshTestDirectory("tdwl-home");
    start_ = fs::current_path();
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(start_);
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    fs::remove_all(home_);
  }

  // Runs the option handling on these arguments after the program's name.
  std::string Apply(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tdwl");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    ::testing::internal::CaptureStderr();
    ApplyUserFolderOption(int(argv.size()), argv.data());
    return ::testing::internal::GetCapturedStderr();
  }

  fs::path home_;
  fs::path start_;
  std::optional<std::string> saved_home_;
};

TEST_F(UserFolderTest, IsTdwlInTheHomeFolder) { EXPECT_EQ(UserFolder(), home_ / "tdwl"); }

TEST_F(UserFolderTest, WithoutHomeIsTdwlInTheAccountsHomeFolder) {
  unsetenv("HOME");
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(UserFolder(), fs::path(account->pw_dir) / "tdwl");
}

TEST_F(UserFolderTest, OptionCreatesTheFolderAndWorksThere) {
  const std::string errors = Apply({"--screenshot", "w.png", std::string(kUserFolderOption)});
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(fs::is_directory(home_ / "tdwl"));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), home_ / "tdwl"));
}

TEST_F(UserFolderTest, OptionKeepsWhatTheFolderHolds) {
  fs::create_directories(home_ / "tdwl");
  testing::WriteFile(home_ / "tdwl" / "tdwl.mdb", "mine");
  EXPECT_EQ(Apply({std::string(kUserFolderOption)}), "");
  EXPECT_TRUE(fs::equivalent(fs::current_path(), home_ / "tdwl"));
  EXPECT_EQ(testing::ReadFile("tdwl.mdb"), "mine");
}

TEST_F(UserFolderTest, WithoutTheOptionTheWorkingDirectoryStays) {
  EXPECT_EQ(Apply({"--screenshot", "w.png"}), "");
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_EQ(testing::FileNames(home_), std::vector<std::string>{});
}

TEST_F(UserFolderTest, AFileInTheFoldersPlaceLeavesTheWorkingDirectoryAndSaysSo) {
  testing::WriteFile(home_ / "tdwl", "not a folder");
  const std::string errors = Apply({std::string(kUserFolderOption)});
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_NE(errors.find("tdwl: cannot work in " + (home_ / "tdwl").string()), std::string::npos)
      << errors;
  EXPECT_EQ(testing::ReadFile(home_ / "tdwl"), "not a folder");
}

TEST(EnterFolderTest, NamesTheFolderInItsError) {
  const fs::path start = fs::current_path();
  const fs::path dir = testing::FreshTestDirectory("tdwl-enter");
  testing::WriteFile(dir / "file", "x");
  const auto error = EnterFolder(dir / "file" / "below");
  EXPECT_EQ(fs::current_path(), start);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with((dir / "file" / "below").string() + ": ")) << *error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tdwl::app
