// Files that are neither SQLite nor Jet 4 fail at open, name what they are, and stay unchanged;
// names that are no regular file fail at once, without waiting on what is there.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>

#include "common/test_files.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {
namespace fs = std::filesystem;

using test::AccessHeader;

struct UnreadableCase {
  std::string label;
  std::string bytes;
  std::string found;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFileTest, FailsAtOpenNamingWhatWasFound) {
  testing::TempDir dir;
  const auto path = dir.path() / kReferenceDatabaseFile;
  testing::WriteFile(path, GetParam().bytes);
  try {
    ReferenceDatabase::Open(path);
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              path.string() + ": not a database this program can read (" + GetParam().found + ")");
  }
  EXPECT_EQ(testing::Snapshot(dir.path()),
            (std::map<std::string, std::string>{{kReferenceDatabaseFile, GetParam().bytes}}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"Empty", "", "an empty file"},
        UnreadableCase{"Text", "id,name_en\n1120,Al Rajhi Bank\n", "an unknown format"},
        UnreadableCase{"CutSqliteHeader", "SQLite format", "an unknown format"},
        UnreadableCase{"Access2007", AccessHeader("Standard ACE DB", 2), "an Access 2007 file"},
        UnreadableCase{"Access2010", AccessHeader("Standard ACE DB", 3), "an Access 2010 file"},
        UnreadableCase{"Access97", AccessHeader("Standard Jet DB", 0), "an Access 97 (Jet 3) file"},
        UnreadableCase{"JetHeaderCutBeforeVersion",
                       AccessHeader("Standard Jet DB", 1).substr(0, 20), "an unknown format"}),
    [](const auto& info) { return info.param.label; });

// A Jet file of its header and little else has no list of tables: damaged, not a file that lacks
// the table.
class HeaderOnlyJetFileTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HeaderOnlyJetFileTest, IsReportedAsDamagedAtOpen) {
  testing::TempDir dir;
  const auto path = dir.path() / kReferenceDatabaseFile;
  const std::size_t pages = GetParam();
  testing::WriteFile(
      path, pages == 0 ? AccessHeader("Standard Jet DB", 1)
                       : testing::ReadFile(std::string(TDWL_REFDATA_TEST_DATA) + "/tdwl-jet4.mdb")
                             .substr(0, pages * 4096));
  EXPECT_EQ(test::Within(std::chrono::seconds(20),
                         [&] {
                           ReferenceDatabase::Open(path, test::BuildJetReader());
                           return std::string("opened");
                         }),
            test::Error(path.string() +
                        ": the reference database is damaged (its list of tables cannot be read)"));
}

// 0: a made-up header page; else the fixture's first pages.
INSTANTIATE_TEST_SUITE_P(Pages, HeaderOnlyJetFileTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::to_string(info.param); });

// Things that are not files, put where tdwl.mdb is looked for.
struct NotAFileCase {
  std::string label;
  std::function<void(const fs::path& where, const fs::path& dir)> make;
  std::string kind;
  fs::file_type type;  // what stays there afterwards
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.label; }

void MakeFifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category());
}

void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the socket's file stays
}

const NotAFileCase kNotAFileCases[] = {
    {"Fifo", [](const fs::path& p, const fs::path&) { MakeFifo(p); }, "a FIFO (named pipe)",
     fs::file_type::fifo},
    {"LinkToFifo",
     [](const fs::path& p, const fs::path& dir) {
       MakeFifo(dir / "pipe");
       fs::create_symlink(dir / "pipe", p);
     },
     "a FIFO (named pipe)", fs::file_type::fifo},
    {"Socket", [](const fs::path& p, const fs::path&) { MakeSocket(p); }, "a socket",
     fs::file_type::socket},
    {"Directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); },
     "a directory", fs::file_type::directory},
    {"CharacterDevice",
     [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/null", p); },
     "a character device", fs::file_type::character},
};

class NotAFileTest : public ::testing::TestWithParam<NotAFileCase> {
 protected:
  void SetUp() override { GetParam().make(path_, dir_.path()); }
  void TearDown() override { EXPECT_EQ(fs::status(path_).type(), GetParam().type); }
  std::string Expected() const {
    return path_.string() + ": not a regular file but " + GetParam().kind;
  }

  testing::TempDir dir_;
  fs::path path_ = dir_.path() / kReferenceDatabaseFile;
};

constexpr std::chrono::seconds kPrompt{2};

// The window opens the database at start-up: its error box must come at once.
TEST_P(NotAFileTest, OpeningFailsAtOnceNamingWhatIsThere) {
  EXPECT_EQ(test::Within(kPrompt,
                         [&] {
                           ReferenceDatabase::Open(path_, test::BuildJetReader());
                           return std::string("opened");
                         }),
            test::Error(Expected()));
}

// A run's lookup: fails at once, and again at the next lookup.
TEST_P(NotAFileTest, EveryLookupFailsAtOnce) {
  CompanyNameLookup lookup(path_, test::BuildJetReader());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(test::Within(kPrompt, [&] { return lookup.EnglishName("1120"); }),
              test::Error(Expected()));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tdwl::refdata
