// Reference databases that are damaged or busy: the lookup fails cleanly or works, never crashes
// and never hangs, and leaves the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "common/child_process.h"
#include "common/test_files.h"
#include "refdata/cp1256.h"
#include "refdata/reference_database.h"
#include "refdata/test_databases.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::NoChildProcessLeft;

// A way of damaging a file's bytes.
struct Corruption {
  std::string label;
  std::function<void(std::string&)> apply;
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.label; }

// The engine's signature and version stay, so that the damage reaches the engine's reader.
constexpr std::size_t kSignatureBytes = 32;

Corruption CutTo(std::string label, std::function<std::size_t(std::size_t)> size) {
  return {std::move(label), [size](std::string& bytes) { bytes.resize(size(bytes.size())); }};
}

Corruption ChangeBytes(int count, std::uint32_t random_start) {
  return {std::to_string(count) + "BytesChangedFrom" + std::to_string(random_start),
          [count, random_start](std::string& bytes) {
            test::ChangeRandomBytes(bytes, count, random_start, kSignatureBytes);
          }};
}

Corruption FillPage(std::size_t page, char value) {
  return {"Page" + std::to_string(page) + "FilledWith" + std::to_string(value & 0xFF),
          [page, value](std::string& bytes) {
            constexpr std::size_t kPage = 4096;
            const std::size_t from = std::max(page * kPage, kSignatureBytes);
            if (from < bytes.size()) {
              std::fill(bytes.begin() + from,
                        bytes.begin() + std::min(bytes.size(), (page + 1) * kPage), value);
            }
          }};
}

std::vector<Corruption> Corruptions() {
  std::vector<Corruption> all = {
      CutTo("CutToItsSignature", [](std::size_t) { return kSignatureBytes; }),
      CutTo("CutToOnePage", [](std::size_t) { return 4096; }),
      CutTo("CutToTwoPages", [](std::size_t) { return 8192; }),
      CutTo("CutInsideThePageOfRows", [](std::size_t) { return 20480 + 700; }),
      CutTo("CutByHalf", [](std::size_t size) { return size / 2; }),
      CutTo("LastByteCut", [](std::size_t size) { return size - 1; }),
  };
  for (std::uint32_t start = 1; start <= 6; ++start) all.push_back(ChangeBytes(10, start));
  for (std::uint32_t start = 1; start <= 12; ++start) all.push_back(ChangeBytes(40, start));
  for (std::uint32_t start = 1; start <= 6; ++start) all.push_back(ChangeBytes(1000, start));
  for (std::size_t page = 0; page <= 5; ++page) {
    all.push_back(FillPage(page, '\0'));
    all.push_back(FillPage(page, '\xff'));
  }
  return all;
}

struct Database {
  std::string label;
  std::string file;
};

void PrintTo(const Database& d, std::ostream* os) { *os << d.label; }

const Database kJetFile{"Jet", std::string(TDWL_REFDATA_TEST_DATA) + "/tdwl-jet4.mdb"};
const Database kSqliteFile{"Sqlite", TDWL_REFERENCE_DB};

class DamagedFileTest : public ::testing::TestWithParam<std::tuple<Database, Corruption>> {
 protected:
  void SetUp() override {
    std::string bytes = testing::ReadFile(std::get<0>(GetParam()).file);
    std::get<1>(GetParam()).apply(bytes);
    testing::WriteFile(path_, bytes);
  }

  // Two symbols through a run's lookup, with the engine's answers or its error.
  test::Outcome LookUp() {
    CompanyNameLookup lookup(path_, test::BuildJetReader());
    return test::Within(
        20s, [&] { return lookup.EnglishName("1120") + "|" + lookup.EnglishName("4190"); });
  }

  testing::TempDir dir_;
  fs::path path_ = dir_.path() / kReferenceDatabaseFile;
};

TEST_P(DamagedFileTest, LookupEndsWithNamesOrAnErrorNamingTheFileAndChangesNothing) {
  const auto before = testing::Snapshot(dir_.path());
  const test::Outcome outcome = LookUp();
  if (outcome.failed) {
    EXPECT_TRUE(outcome.text.starts_with(path_.string() + ": ")) << outcome;
  }
  EXPECT_EQ(LookUp(), outcome) << "a new lookup gives the same";
  EXPECT_EQ(testing::Snapshot(dir_.path()), before);
  EXPECT_TRUE(NoChildProcessLeft());
}

INSTANTIATE_TEST_SUITE_P(Corruptions, DamagedFileTest,
                         ::testing::Combine(::testing::Values(kJetFile, kSqliteFile),
                                            ::testing::ValuesIn(Corruptions())),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" +
                                  std::get<1>(info.param).label;
                         });

// What the per-name query gives in a connection of sqlite3's own: the name as the quote file has
// it, "" for no row, none for an error at any step.
std::optional<std::string> PerNameQuery(const fs::path& path, const std::string& symbol) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  std::optional<std::string> name;
  if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select id,name_en from comp_inf where id = :p1", -1, &statement,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, symbol.data(), int(symbol.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) name = "";
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      name = text ? Utf8ToCp1256(text) : "";
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return name;
}

// The table is read whole only where the file shows it intact: on a damaged file every lookup of
// a run still answers as the per-name query does, with the name, no row or an error.
class DamagedSqliteFileTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(DamagedSqliteFileTest, EachLookupAnswersAsThePerNameQuery) {
  testing::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  std::string bytes = testing::ReadFile(TDWL_REFERENCE_DB);
  GetParam().apply(bytes);
  testing::WriteFile(path, bytes);

  CompanyNameLookup lookup(path);
  for (const std::string symbol : {"1120", "2222", "4190", "7010", "9999"}) {
    const std::optional<std::string> expected = PerNameQuery(path, symbol);
    const test::Outcome outcome = test::Within(20s, [&] { return lookup.EnglishName(symbol); });
    EXPECT_EQ(outcome, expected ? test::Name(*expected) : test::Error(outcome.text)) << symbol;
  }
}

INSTANTIATE_TEST_SUITE_P(Corruptions, DamagedSqliteFileTest, ::testing::ValuesIn(Corruptions()),
                         [](const auto& info) { return info.param.label; });

// Damage on which libmdb itself dies (SIGSEGV in mdb_map_find_next and near it): the reader
// dies, the lookup reports the file as damaged.
class CrashingJetFileTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CrashingJetFileTest, IsReportedAsDamaged) {
  testing::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  std::string bytes = testing::ReadFile(kJetFile.file);
  GetParam().apply(bytes);
  testing::WriteFile(path, bytes);
  CompanyNameLookup lookup(path, test::BuildJetReader());
  const test::Outcome outcome = test::Within(20s, [&] { return lookup.EnglishName("1120"); });
  EXPECT_TRUE(outcome.failed) << outcome;
  EXPECT_TRUE(
      outcome.text.starts_with(path.string() + ": the reference database is damaged (reading it "))
      << outcome;
}

INSTANTIATE_TEST_SUITE_P(KnownCrashes, CrashingJetFileTest,
                         ::testing::Values(ChangeBytes(40, 65), ChangeBytes(200, 123),
                                           ChangeBytes(200, 232), FillPage(1, '\0')),
                         [](const auto& info) { return info.param.label; });

TEST(DamagedDatabase, TruncatedSqliteFileFailsTheLookupWithAnError) {
  testing::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  fs::copy_file(TDWL_REFERENCE_DB, path);
  fs::resize_file(path, 4096 + 100);  // the header survives, the table's pages do not
  const auto size = fs::file_size(path);
  CompanyNameLookup lookup(path);
  EXPECT_THROW(lookup.EnglishName("1120"), DatabaseError);
  EXPECT_EQ(fs::file_size(path), size);
}

TEST(DamagedDatabase, FileHeldByAnotherProcessWritingFailsCleanlyThenWorks) {
  testing::TempDir dir;
  const fs::path path = dir.path() / kReferenceDatabaseFile;
  fs::copy_file(TDWL_REFERENCE_DB, path);
  // Another process holds the file in a write transaction until its input ends.
  testing::ChildProcess writer([&path] {
    sqlite3* db = nullptr;
    char byte = 0;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "BEGIN EXCLUSIVE; UPDATE comp_inf SET name_en = 'changing' WHERE id = '1120';",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      return 1;
    if (write(STDOUT_FILENO, "ready\n", 6) != 6 || read(STDIN_FILENO, &byte, 1) != 0) return 2;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
  });
  ASSERT_EQ(writer.ReadLine(10s), "ready\n");

  CompanyNameLookup lookup(path);
  const auto started = std::chrono::steady_clock::now();
  try {
    EXPECT_EQ(lookup.EnglishName("1120"), "Al Rajhi Banking and Investment Corporation");
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  writer.CloseInput();
  EXPECT_EQ(writer.Wait(10s).status, 0);
  EXPECT_EQ(lookup.EnglishName("1120"), "Al Rajhi Banking and Investment Corporation");
}

}  // namespace
}  // namespace tdwl::refdata
