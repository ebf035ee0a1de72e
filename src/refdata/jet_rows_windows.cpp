// The rows of a Jet 4 (Access 2000/2003) file on Windows, through Microsoft's own Access ODBC
// driver: libmdb has no Windows build, and the driver is the reader Windows offers. Only the
// 64-bit "Microsoft Access Driver (*.mdb, *.accdb)" of the Access Database Engine fits a 64-bit
// program; the Jet driver that comes with Windows is 32-bit only.
#include <windows.h>
// After windows.h, which they need.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/wide_text_windows.h"
#include "refdata/jet_rows.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view kDriverPrefix = L"Microsoft Access Driver";
// The driver's own order of a table scan is the stored order.
constexpr std::wstring_view kRowsSql = L"SELECT id, name_en FROM comp_inf";

using windows::Utf8;

std::vector<SQLWCHAR> Terminated(std::wstring_view text) {
  std::vector<SQLWCHAR> terminated(text.begin(), text.end());
  terminated.push_back(0);
  return terminated;
}

class Handle {
 public:
  Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(::SQLAllocHandle(type, parent, &handle_))) handle_ = SQL_NULL_HANDLE;
  }
  ~Handle() {
    if (handle_ != SQL_NULL_HANDLE) ::SQLFreeHandle(type_, handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const { return handle_; }

  // The driver's messages for this handle, joined.
  std::string Diagnostics() const {
    std::string text;
    SQLWCHAR state[6];
    SQLWCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQL_SUCCEEDED(::SQLGetDiagRecW(type_, handle_, record, state, &native, message,
                                        SQLSMALLINT(std::size(message)), &length));
         ++record) {
      if (!text.empty()) text += "; ";
      const auto shown = std::min<std::size_t>(std::size_t(length), std::size(message) - 1);
      text += Utf8({reinterpret_cast<const wchar_t*>(message), shown});
    }
    return text.empty() ? "the ODBC driver gave no reason" : text;
  }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The name of an installed Access driver, or nothing.
std::wstring FindAccessDriver(SQLHENV env) {
  SQLWCHAR name[256];
  SQLWCHAR attributes[1024];
  SQLSMALLINT name_length = 0, attributes_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(::SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)),
                                     &name_length, attributes, SQLSMALLINT(std::size(attributes)),
                                     &attributes_length))) {
    direction = SQL_FETCH_NEXT;
    const std::wstring driver(reinterpret_cast<const wchar_t*>(name));
    if (driver.starts_with(kDriverPrefix)) return driver;
  }
  return {};
}

// A connection-string value, braced when it holds characters that would end it.
std::wstring Braced(const std::wstring& value) {
  if (value.find_first_of(L";{}=") == std::wstring::npos) return value;
  std::wstring braced = L"{";
  for (wchar_t c : value) {
    braced += c;
    if (c == L'}') braced += L'}';
  }
  return braced + L"}";
}

// A text column of the current row; nothing for NULL.
std::optional<std::wstring> Column(const Handle& statement, SQLUSMALLINT number,
                                   const std::string& label) {
  std::wstring value;
  SQLWCHAR chunk[256];
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc =
        ::SQLGetData(statement.get(), number, SQL_C_WCHAR, chunk, sizeof chunk, &length);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) throw DatabaseError(label + ": " + statement.Diagnostics());
    if (length == SQL_NULL_DATA) return std::nullopt;
    const std::size_t room = std::size(chunk) - 1;
    const std::size_t got =
        length == SQL_NO_TOTAL ? room : std::min(room, std::size_t(length) / sizeof(SQLWCHAR));
    value.append(reinterpret_cast<const wchar_t*>(chunk), got);
    if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more of the text follows
  }
  return value;
}

}  // namespace

std::vector<JetRow> ReadJetCompanyRows(const fs::path& file, const JetReaderSettings&,
                                       const LookupLimits& limits) {
  const std::string label = file.string();
  // The driver's calls cannot be cut short; the limits are looked at between them.
  const auto check_limits = [&limits, &label] {
    if (limits.Due()) limits.Throw(label);
  };
  Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  // A driver manager that will not start (wine without unixODBC) has no driver either.
  const bool manager =
      env.get() && SQL_SUCCEEDED(::SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
  const std::wstring driver = manager ? FindAccessDriver(env.get()) : std::wstring();
  if (driver.empty()) {
    throw DatabaseError(
        label +
        ": an Access (Jet 4) file, which this program reads on Windows only through Microsoft's "
        "64-bit Access ODBC driver, and none is installed. Put the tdwl.mdb that comes with the "
        "program (an SQLite file) in its place, or convert this file to SQLite (table comp_inf "
        "with the columns id and name_en), or install Microsoft's Access Database Engine "
        "(64-bit).");
  }

  check_limits();
  Handle connection(SQL_HANDLE_DBC, env.get());
  std::vector<SQLWCHAR> connect =
      // DBQ in capitals: some drivers take no other spelling of the keyword.
      Terminated(L"Driver={" + driver + L"};DBQ=" + Braced(fs::absolute(file).wstring()) +
                 L";ReadOnly=1;Exclusive=0;");
  SQLWCHAR completed[1024];
  SQLSMALLINT completed_length = 0;
  if (!connection.get() ||
      !SQL_SUCCEEDED(::SQLDriverConnectW(connection.get(), nullptr, connect.data(), SQL_NTS,
                                         completed, SQLSMALLINT(std::size(completed)),
                                         &completed_length, SQL_DRIVER_NOPROMPT))) {
    throw DatabaseError(label + ": cannot open the Jet database: " + connection.Diagnostics());
  }
  struct Disconnect {
    SQLHDBC connection;
    ~Disconnect() { ::SQLDisconnect(connection); }
  } disconnect{connection.get()};

  std::vector<JetRow> rows;
  {
    Handle statement(SQL_HANDLE_STMT, connection.get());
    std::vector<SQLWCHAR> sql = Terminated(kRowsSql);
    if (!statement.get() ||
        !SQL_SUCCEEDED(::SQLExecDirectW(statement.get(), sql.data(), SQL_NTS))) {
      // The file opened: what is missing is the table or a column, the lookups' error.
      throw JetTableError(label + ": " + statement.Diagnostics());
    }
    for (;;) {
      check_limits();
      const SQLRETURN rc = ::SQLFetch(statement.get());
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) throw DatabaseError(label + ": " + statement.Diagnostics());
      rows.push_back({Utf8(Column(statement, 1, label).value_or(std::wstring())),
                      Utf8(Column(statement, 2, label).value_or(std::wstring()))});
    }
  }
  return rows;
}

}  // namespace tdwl::refdata
