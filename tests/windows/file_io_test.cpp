// The file layer on Windows: a name that is taken is never written through, a rename replaces
// the earlier file, and a folder named outside the ANSI code page works wherever a path meets
// the system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/test_files.h"
#include "import/quote_file.h"
#include "platform/file_io.h"

namespace tdwl::testing {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = FreshTestDirectory("tdwl-file-io"); }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(FileIo, CreateNewFileRefusesATakenNameAndLeavesThatFileAlone) {
  const fs::path taken = dir_ / "taken.txt";
  Write(taken, "earlier");
  errno = 0;
  std::FILE* file = platform::CreateNewFile(taken);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(errno, EEXIST);
  if (file) std::fclose(file);
  EXPECT_EQ(ReadFile(taken), "earlier");
}

TEST_F(FileIo, CreateNewFileWritesBytesUnchanged) {
  const fs::path path = dir_ / "new.txt";
  std::FILE* file = platform::CreateNewFile(path);
  ASSERT_NE(file, nullptr);
  // Binary: a lone LF stays one byte, CR LF stays two.
  ASSERT_EQ(std::fwrite("a\nb\r\n\x1a", 1, 6, file), 6u);
  EXPECT_TRUE(platform::FlushToDisk(file));
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(ReadFile(path), "a\nb\r\n\x1a");
}

TEST_F(FileIo, RenameOverReplacesTheTargetOrSaysWhyNot) {
  Write(dir_ / "new", "new");
  Write(dir_ / "old", "old");
  EXPECT_EQ(platform::RenameOver(dir_ / "new", dir_ / "old"), std::nullopt);
  EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"old"});
  EXPECT_EQ(ReadFile(dir_ / "old"), "new");

  const auto failure = platform::RenameOver(dir_ / "missing", dir_ / "old");
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
  EXPECT_EQ(failure->find("error "), std::string::npos) << "the system's own text: " << *failure;
  EXPECT_EQ(ReadFile(dir_ / "old"), "new");
}

TEST_F(FileIo, QuoteFileInAFolderNamedInArabic) {
  const fs::path folder = dir_ / fs::path(u8"أسعار تداول");
  fs::create_directories(folder);
  WriteQuoteFile(folder, "Am21122024.txt", {"earlier"});
  WriteQuoteFile(folder, "Am21122024.txt", {"<ticker>", "9999,21/12/2024"});
  EXPECT_EQ(FileNames(folder), std::vector<std::string>{"Am21122024.txt"});
  EXPECT_EQ(ReadFile(folder / "Am21122024.txt"), "<ticker>\r\n9999,21/12/2024\r\n");

  std::FILE* file = platform::OpenForReading(folder / "Am21122024.txt");
  ASSERT_NE(file, nullptr);
  char first[8] = {};
  EXPECT_EQ(std::fread(first, 1, 8, file), 8u);
  std::fclose(file);
  EXPECT_EQ(std::string(first, 8), "<ticker>");
  // The narrow text of a path, used in messages and given to SQLite, is UTF-8.
  EXPECT_EQ(folder.filename().string(),
            "\xd8\xa3\xd8\xb3\xd8\xb9\xd8\xa7\xd8\xb1 "
            "\xd8\xaa\xd8\xaf\xd8\xa7\xd9\x88\xd9\x84");
}

TEST_F(FileIo, QuoteFileInAMissingFolderFailsNamingTheFile) {
  try {
    WriteQuoteFile(dir_ / "gone", "Me1.txt", {"x"});
    ADD_FAILURE() << "written";
  } catch (const QuoteFileError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot create"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Me1.txt"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

}  // namespace
}  // namespace tdwl::testing
