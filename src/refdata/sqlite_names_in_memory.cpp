#include "refdata/sqlite_names_in_memory.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "refdata/cp1256.h"

namespace tdwl::refdata {
namespace {

// Only a file this small is read whole: it bounds the memory the names take and the time the
// checks and the read add to the first lookup. The shipped file is 24 KB.
constexpr sqlite3_int64 kMaxFileBytes = 4 * 1024 * 1024;

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// An engine call that did not succeed; the message is taken at once, before finalizing other
// statements replaces it.
struct EngineError {
  int code;
  std::string message;
};

[[noreturn]] void ThrowEngineError(sqlite3* db, int rc) {
  throw EngineError{rc & 0xFF, sqlite3_errmsg(db)};
}

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  Statement owned(statement);
  if (rc != SQLITE_OK) ThrowEngineError(db, rc);
  return owned;
}

// True for a row, false at the end.
bool Step(sqlite3* db, sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) ThrowEngineError(db, rc);
  return false;
}

// The first column of the statement's only row as text; none for no row or several.
std::optional<std::string> OnlyText(sqlite3* db, const std::string& sql) {
  const Statement statement = Prepare(db, sql.c_str());
  if (!Step(db, statement.get())) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  std::string value = text ? text : "";
  if (Step(db, statement.get())) return std::nullopt;
  return value;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && lower(text[at + i]) == lower(word[i])) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

// SQLite's rule for a column's affinity from its declared type, as far as TEXT: "INT" anywhere
// makes it INTEGER, else "CHAR", "CLOB" or "TEXT" makes it TEXT.
bool HasTextAffinity(const char* declared) {
  if (!declared) return false;
  const std::string_view type = declared;
  if (ContainsIgnoringCase(type, "int")) return false;
  return ContainsIgnoringCase(type, "char") || ContainsIgnoringCase(type, "clob") ||
         ContainsIgnoringCase(type, "text");
}

// Reads the names when each condition below holds; each is one way in which the query
// `where id = :p1`, with the symbol bound as UTF-8 text, could answer otherwise than a search
// for the symbol's bytes among the stored ids.
bool ReadIfExact(sqlite3* db, NamesById& names) {
  // In a UTF-16 file the symbol is converted before comparing, and two different invalid UTF-8
  // sequences can become the same text; in a UTF-8 file its bytes are compared as given.
  if (OnlyText(db, "select * from pragma_encoding()") != "UTF-8") return false;
  const auto small_enough =
      OnlyText(db, "select page_count * page_size <= " + std::to_string(kMaxFileBytes) +
                       " from pragma_page_count(), pragma_page_size()");
  if (small_enough != "1") return false;

  // The query finds comp_inf in main: this connection makes no temporary objects and attaches
  // nothing. A view's rows, affinity and collation are its own query's, and a virtual table's
  // module decides what "=" finds; only an ordinary table is read whole ("virtual" also turns
  // away virtual generated columns, which are not needed).
  const Statement schema =
      Prepare(db,
              "select type, sql from main.sqlite_schema where type in ('table', 'view') and "
              "name = 'comp_inf' collate nocase");
  if (!Step(db, schema.get())) return false;
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
  const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1));
  if (!type || std::string_view(type) != "table" || !sql) return false;
  if (ContainsIgnoringCase(sql, "virtual")) return false;
  // "=" compares with the column's collating sequence: NOCASE finds "ABC" for "abc", RTRIM finds
  // "1010" for "1010 "; only BINARY compares bytes. SQLite names a column's collation only in
  // builds with column metadata (not the Windows one), so any COLLATE in the table keeps the
  // query.
  if (ContainsIgnoringCase(sql, "collate")) return false;

  const Statement rows = Prepare(db, "select id, name_en from comp_inf");
  // Under a numeric affinity a symbol that looks like a number is made one before comparing
  // ("01010" finds 1010); only TEXT leaves it as given. A column without affinity is not what
  // this program ships, and is not relied on.
  if (!HasTextAffinity(sqlite3_column_decltype(rows.get(), 0))) return false;
  // The query may search an index on id; where a damaged file's index disagrees with its table,
  // the query answers from the index and a read of the table from the table.
  if (OnlyText(db, "pragma integrity_check(comp_inf)") != "ok") return false;

  while (Step(db, rows.get())) {
    const int id_type = sqlite3_column_type(rows.get(), 0);
    if (id_type == SQLITE_NULL) continue;  // "=" never finds NULL
    // A column of TEXT affinity can still hold numbers and blobs (stored before its declared
    // type changed): "=" turns a stored 1010 into "1010" in a scan of the table but not in a
    // search of an index, and a blob equals no text. Not copied: the query stays.
    if (id_type != SQLITE_TEXT) return false;
    const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
    if (!id) ThrowEngineError(db, SQLITE_NOMEM);
    std::string key(id, static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 0)));
    // As the per-name lookup takes the name.
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1));
    std::string value =
        name ? Utf8ToCp1256({name, static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 1))})
             : std::string();
    // Which of two rows with the same id the query gives first depends on its plan.
    if (!names.emplace(std::move(key), std::move(value)).second) return false;
  }
  return true;
}

}  // namespace

NamesRead ReadNamesIfExact(sqlite3* db) {
  NamesRead read;
  try {
    read.outcome = ReadIfExact(db, read.names) ? NamesRead::kInMemory : NamesRead::kPerName;
  } catch (const EngineError& error) {
    // A lock, or the limits (which interrupt), would stop the per-name query just the same.
    // Anything else, a damaged page say, is left to the per-name query, which meets it or not
    // as it always has.
    const bool stops_any_query =
        error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED || error.code == SQLITE_INTERRUPT;
    read.outcome = stops_any_query ? NamesRead::kFailed : NamesRead::kPerName;
    read.error = error.message;
  }
  if (read.outcome != NamesRead::kInMemory) read.names.clear();
  return read;
}

}  // namespace tdwl::refdata
