#include "refdata/jet_database.h"

#include <mdbtools.h>

#include <string>
#include <vector>

#include "refdata/cp1256.h"

namespace tdwl::refdata {
namespace {

constexpr const char* kTable = "comp_inf";
constexpr const char* kIdColumn = "id";
constexpr const char* kNameColumn = "name_en";

struct CloseMdb {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// libmdb has no statements: a lookup scans comp_inf in stored order and compares the bound id
// with the symbol, so the symbol never becomes query text.
class JetDatabase final : public ReferenceDatabase {
 public:
  explicit JetDatabase(const std::filesystem::path& path) : label_(path.string()) {
    // MDB_NOFLAGS opens the file with fopen(…, "r"): read-only, never created. The caller has
    // already read the file's header, so libmdb's $MDBPATH search and its messages on stderr for
    // a missing file do not come into play. Text comes back as UTF-8 unless $MDBICONV says
    // otherwise.
    mdb_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb_) throw DatabaseError(label_ + ": cannot open the Jet database");
  }

  std::string GetNsme(const std::string& symbol) override {
    if (!table_) BindTable();
    MdbTableDef* table = table_.get();
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
      if (std::string_view(id_.data(), static_cast<std::size_t>(id_length_)) == symbol) {
        // libmdb gives UTF-8, and NULL as empty text.
        return Utf8ToCp1256({name_.data(), static_cast<std::size_t>(name_length_)});
      }
    }
    return {};
  }

 private:
  // Done at the first lookup, so a missing table or column is that lookup's error.
  void BindTable() {
    // libmdb takes names as non-const gchar*, hence the copies.
    std::string table_name = kTable;
    std::unique_ptr<MdbTableDef, FreeTable> table(
        mdb_read_table_by_name(mdb_.get(), table_name.data(), MDB_TABLE));
    if (!table) Fail("no table " + table_name + " in the database");
    if (!mdb_read_columns(table.get())) Fail("cannot read the columns of table " + table_name);
    id_.assign(mdb_->bind_size, '\0');
    name_.assign(mdb_->bind_size, '\0');
    Bind(table.get(), kIdColumn, id_, id_length_);
    Bind(table.get(), kNameColumn, name_, name_length_);
    table_ = std::move(table);
  }

  void Bind(MdbTableDef* table, std::string column, std::vector<char>& buffer, int& length) {
    if (mdb_bind_column_by_name(table, column.data(), buffer.data(), &length) < 0) {
      Fail("no column " + column + " in table " + kTable);
    }
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw DatabaseError(label_ + ": " + message);
  }

  std::string label_;
  std::unique_ptr<MdbHandle, CloseMdb> mdb_;
  std::unique_ptr<MdbTableDef, FreeTable> table_;
  // The row buffers libmdb fills on every fetch; bind_size bytes each.
  std::vector<char> id_;
  std::vector<char> name_;
  int id_length_ = 0;
  int name_length_ = 0;
};

}  // namespace

std::unique_ptr<ReferenceDatabase> OpenJetDatabase(const std::filesystem::path& path) {
  return std::make_unique<JetDatabase>(path);
}

}  // namespace tdwl::refdata
