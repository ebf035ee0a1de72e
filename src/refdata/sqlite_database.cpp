#include "refdata/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "refdata/cp1256.h"

namespace tdwl::refdata {
namespace {

// The first row whose id equals the symbol. Only its name is taken: asking for the id too would
// have each lookup read it from the index for nothing.
constexpr const char* kLookupSql = "select name_en from comp_inf where id = :p1";
constexpr int kNameColumn = 0;
// Reads every page of the schema, as any statement's preparing would, so that a damaged file is
// the opening's error; names no table, so that a missing comp_inf stays the lookup's.
constexpr const char* kSchemaSql = "select count(*) from sqlite_schema";
// Another program may be writing the file; wait a little for its lock rather than fail, in short
// pauses between which the limits are looked at.
constexpr int kBusyTimeoutMs = 2000;
constexpr int kBusyPauseMs = 10;
// How many engine steps pass between two looks at the limits: a lookup takes about twenty, so
// this costs a lookup almost nothing, and with the bounds below no step takes more than a few
// milliseconds, so a stop or the time limit ends any statement well within a second.
constexpr int kStepsPerLimitCheck = 100;

// Bounds on what one statement may build or hold. A single step of the engine (one instr() or
// replace() call, say) is not interrupted, and its time grows with the square of its text: with
// no text longer than 16 KiB the slowest such step takes about 2 ms. A company's id and name are
// a few dozen bytes; a file that holds longer values, or a longer statement in its schema, fails
// with "string or blob too big".
constexpr int kLongestText = 16 * 1024;
struct Limit {
  int id;
  int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, kLongestText},
    {SQLITE_LIMIT_SQL_LENGTH, kLongestText},
};
// Functions that the length bound does not bound: printf('%.*c', n, 'x') repeats a character n
// times in one step, long after the text has passed the bound (2^31 times: many seconds).
constexpr std::string_view kRefusedFunctions[] = {"printf", "format"};

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// SQLite takes file names in UTF-8; on Windows a path's native form is wide.
std::string SqliteFileName(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.string();
#endif
}

// Leaves the statement ready for the next lookup however this one ends. Its binding is left as it
// is: every lookup binds its own symbol before the statement runs again.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetOnExit() { sqlite3_reset(statement_); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// SQLite counts every allocation under a global mutex by default; this program never asks for
// those counts, and a run makes a few allocations per lookup. Takes effect only before SQLite's
// first use in the process (later it is refused, harmlessly); every use of SQLite in this program
// opens its connection here, so none runs while it is set.
void ConfigureOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

class SqliteDatabase final : public ReferenceDatabase {
 public:
  SqliteDatabase(const std::filesystem::path& path, LookupLimits limits)
      : label_(path.string()), limits_(std::move(limits)) {
    ConfigureOnce();
    // A relative name starting "file:" would be taken for a URI where URIs are on by default.
    std::string name = SqliteFileName(path);
    if (path.is_relative() && name.starts_with("file:")) name = "./" + name;
    // NOMUTEX: a connection is only ever used by one thread at a time (see the header).
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) {
      throw DatabaseError(label_ + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
    for (const Limit& limit : kLimits) sqlite3_limit(db_.get(), limit.id, limit.value);
    sqlite3_set_authorizer(db_.get(), &SqliteDatabase::Authorize, nullptr);
    sqlite3_busy_handler(db_.get(), &SqliteDatabase::Busy, this);
    sqlite3_progress_handler(db_.get(), kStepsPerLimitCheck, &SqliteDatabase::Progress, this);
    Execute(kSchemaSql);
  }

  std::string EnglishName(const std::string& symbol) override {
    std::string name;
    AppendEnglishName(symbol, name);
    return name;
  }

  void AppendEnglishName(std::string_view symbol, std::string& out) override {
    if (!lookup_) Prepare();
    // No id that can be read is longer than the bound on texts: a longer symbol has no row.
    if (symbol.size() > std::size_t(kLongestText)) return;
    BeginReading();
    sqlite3_stmt* statement = lookup_.get();
    ResetOnExit reset(statement);
    if (sqlite3_bind_text(statement, parameter_, symbol.data(), static_cast<int>(symbol.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
      Fail(sqlite3_errmsg(db_.get()));
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return;
    if (rc != SQLITE_ROW) Failed();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, kNameColumn));
    if (!text) return;  // NULL
    AppendCp1256(out,
                 {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, kNameColumn))});
  }

  // The next lookup reads the file as it is then.
  void LookupsDone() override { EndReading(); }

 private:
  // Prepared at the first lookup, so a missing table or column is that lookup's error; kept for
  // every later lookup of this connection.
  void Prepare() {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), kLookupSql, -1, SQLITE_PREPARE_PERSISTENT,
                                      &statement, nullptr);
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> owned(statement);
    if (rc != SQLITE_OK) Failed();
    parameter_ = sqlite3_bind_parameter_index(statement, ":p1");
    lookup_ = std::move(owned);
  }

  // One read transaction for all lookups of the run: the file's shared lock is taken (and a hot
  // journal looked for) once, not per name, and every lookup sees the same state of the file. A
  // writer waits until LookupsDone, or the connection's end, lets go of it; the run looks its
  // names up after the page has come, so that wait is the lookups' alone.
  void BeginReading() {
    if (sqlite3_get_autocommit(db_.get())) Execute("begin");
  }

  // A read transaction's end cannot fail in a way that matters: the next lookup begins anew.
  void EndReading() {
    if (!sqlite3_get_autocommit(db_.get())) {
      sqlite3_exec(db_.get(), "commit", nullptr, nullptr, nullptr);
    }
  }

  void Execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Failed();
  }

  // After a call that did not succeed: the limits' error when they ended it, else the engine's.
  [[noreturn]] void Failed() const {
    if (limits_.Due()) limits_.Throw(label_);
    Fail(sqlite3_errmsg(db_.get()));
  }

  static int Authorize(void*, int action, const char*, const char* function, const char*,
                       const char*) {
    if (action != SQLITE_FUNCTION || !function) return SQLITE_OK;
    std::string name(function);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(kRefusedFunctions), std::end(kRefusedFunctions), name) ==
                   std::end(kRefusedFunctions)
               ? SQLITE_OK
               : SQLITE_DENY;
  }

  static int Progress(void* self) { return static_cast<SqliteDatabase*>(self)->limits_.Due(); }

  static int Busy(void* self, int attempts) {
    if (static_cast<SqliteDatabase*>(self)->limits_.Due()) return 0;
    if (attempts >= kBusyTimeoutMs / kBusyPauseMs) return 0;
    sqlite3_sleep(kBusyPauseMs);
    return 1;
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw DatabaseError(label_ + ": " + message);
  }

  std::string label_;
  LookupLimits limits_;
  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> lookup_;
  int parameter_ = 0;
};

}  // namespace

std::unique_ptr<ReferenceDatabase> OpenSqliteDatabase(const std::filesystem::path& path,
                                                      const LookupLimits& limits) {
  return std::make_unique<SqliteDatabase>(path, limits);
}

}  // namespace tdwl::refdata
