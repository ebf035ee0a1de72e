// tdwl-jet-reader FILE: writes the id and name_en of every row of table comp_inf of a Jet 4 file
// to standard output (reader_protocol.h). libmdb can crash or loop on a damaged file, so it runs
// here, in a process of its own that the program can time and kill, never in the program.

// glib first: mdbtools.h includes it inside extern "C", where its C++ parts cannot stand.
#include <glib.h>

#include <fcntl.h>
#include <mdbtools.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/jet-reader/reader_protocol.h"

namespace {

using namespace tdwl::refdata::jet_reader;

#if !defined(TDWL_SANITIZED)
// Far above what libmdb needs for a table of names; stops a damaged length from taking the
// machine's memory. Sanitized builds reserve huge address ranges up front, so not there.
constexpr rlim_t kMostMemory = rlim_t{1} << 30;
#endif

struct CloseMdb {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Refuses anything but a regular file without waiting: a FIFO would hold fopen for ever.
int CheckRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kCannotOpen;
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  return regular ? kRowsWritten : kNotRegularFile;
}

struct BoundColumn {
  std::vector<char> text;
  int length = 0;
};

bool Bind(MdbTableDef* table, const char* column, BoundColumn& bound, std::size_t size) {
  std::string name = column;  // libmdb takes names as non-const gchar*
  bound.text.assign(size, '\0');
  return mdb_bind_column_by_name(table, name.data(), bound.text.data(), &bound.length) >= 0;
}

std::string_view Text(const BoundColumn& bound) {
  const auto length = static_cast<std::size_t>(bound.length < 0 ? 0 : bound.length);
  return {bound.text.data(), std::min(length, bound.text.size())};
}

int WriteRows(const char* path) {
  if (const int status = CheckRegularFile(path); status != kRowsWritten) return status;
  // Text in UTF-8 whatever the environment says, so that the program converts it right.
  ::unsetenv("MDBICONV");
  ::unsetenv("MDBOPTS");
  // MDB_NOFLAGS opens read-only and never creates the file.
  const std::unique_ptr<MdbHandle, CloseMdb> mdb(mdb_open(path, MDB_NOFLAGS));
  if (!mdb) return kCannotOpen;
  // Without its catalogue the file is damaged; libmdb would only say that the table is missing.
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) return kNoCatalog;
  std::string table_name = kTable;
  const std::unique_ptr<MdbTableDef, FreeTable> table(
      mdb_read_table_by_name(mdb.get(), table_name.data(), MDB_TABLE));
  if (!table) return kNoTable;
  if (!mdb_read_columns(table.get())) return kCannotReadColumns;
  BoundColumn id;
  BoundColumn name;
  if (!Bind(table.get(), kIdColumn, id, mdb->bind_size)) return kNoIdColumn;
  if (!Bind(table.get(), kNameColumn, name, mdb->bind_size)) return kNoNameColumn;

  mdb_rewind_table(table.get());
  std::uint64_t rows = 0;
  std::string record;
  while (mdb_fetch_row(table.get())) {
    record.clear();
    AppendRow(record, Text(id), Text(name));
    if (std::fwrite(record.data(), 1, record.size(), stdout) != record.size()) return kCannotWrite;
    ++rows;
  }
  record.clear();
  AppendEnd(record, rows);
  if (std::fwrite(record.data(), 1, record.size(), stdout) != record.size() ||
      std::fflush(stdout) != 0) {
    return kCannotWrite;
  }
  return kRowsWritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FILE\n", kProgramName);
    return kUsage;
  }
  ::alarm(kSelfLimitSeconds);
#if !defined(TDWL_SANITIZED)
  const rlimit memory{kMostMemory, kMostMemory};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  return WriteRows(argv[1]);
}
