// Jet 4 (Access 2000/2003) reference databases on Windows, read through Microsoft's own Access
// ODBC driver: libmdb has no Windows build, and the driver is the one reader Windows offers.
// Only the 64-bit "Microsoft Access Driver (*.mdb, *.accdb)" of the Access Database Engine fits
// a 64-bit program; Windows itself ships the old Jet driver as 32-bit only.
#include <windows.h>
// After windows.h, which they need.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refdata/cp1256.h"
#include "refdata/jet_database.h"

namespace tdwl::refdata {
namespace {

constexpr std::wstring_view kDriverPrefix = L"Microsoft Access Driver";
// Every row whose id the driver takes for equal; the exact comparison is ours, as Jet compares
// text without case and without trailing blanks.
constexpr const wchar_t* kLookupSql = L"SELECT id, name_en FROM comp_inf WHERE id = ?";

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string text(std::size_t(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), bytes, nullptr,
                        nullptr);
  return text;
}

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int chars = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring text(std::size_t(chars), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), chars);
  return text;
}

// The driver's messages for the handle, joined.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  SQLWCHAR state[6];
  SQLWCHAR message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT record = 1;
       SQL_SUCCEEDED(::SQLGetDiagRecW(type, handle, record, state, &native, message,
                                      SQLSMALLINT(std::size(message)), &length));
       ++record) {
    if (!text.empty()) text += "; ";
    text += Utf8(std::wstring_view(
        reinterpret_cast<const wchar_t*>(message),
        std::size_t(std::min<SQLSMALLINT>(length, SQLSMALLINT(std::size(message) - 1)))));
  }
  return text.empty() ? "the ODBC driver gave no reason" : text;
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
  SQLSMALLINT type() const { return type_; }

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

class OdbcJetDatabase final : public ReferenceDatabase {
 public:
  explicit OdbcJetDatabase(const std::filesystem::path& path) : label_(path.string()) {
    // A driver manager that will not start (wine without unixODBC) has no driver either.
    const bool manager =
        env_.get() && SQL_SUCCEEDED(::SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                                                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    const std::wstring driver = manager ? FindAccessDriver(env_.get()) : std::wstring();
    if (driver.empty()) {
      throw DatabaseError(
          label_ +
          ": an Access (Jet 4) file, which this program reads on Windows only through "
          "Microsoft's 64-bit Access ODBC driver, and none is installed. Put the tdwl.mdb that "
          "comes with the program (an SQLite file) in its place, or convert this file to SQLite "
          "(comp_inf with the columns id and name_en), or install Microsoft's Access Database "
          "Engine (64-bit).");
    }
    connection_ = std::make_unique<Handle>(SQL_HANDLE_DBC, env_.get());
    const std::wstring text = L"Driver={" + driver + L"};Dbq=" +
                              Braced(std::filesystem::absolute(path).wstring()) +
                              L";ReadOnly=1;Exclusive=0;";
    std::vector<SQLWCHAR> in(text.begin(), text.end());
    in.push_back(0);
    SQLWCHAR out[1024];
    SQLSMALLINT out_length = 0;
    if (!connection_->get() ||
        !SQL_SUCCEEDED(::SQLDriverConnectW(connection_->get(), nullptr, in.data(), SQL_NTS, out,
                                           SQLSMALLINT(std::size(out)), &out_length,
                                           SQL_DRIVER_NOPROMPT))) {
      throw DatabaseError(label_ + ": cannot open the Jet database: " +
                          Diagnostics(SQL_HANDLE_DBC, connection_->get()));
    }
    connected_ = true;
  }

  ~OdbcJetDatabase() override {
    statement_.reset();
    if (connected_) ::SQLDisconnect(connection_->get());
  }

  std::string GetNsme(const std::string& symbol) override {
    if (!statement_) Prepare();
    SQLHSTMT statement = statement_->get();
    const std::wstring wide_symbol = Wide(symbol);
    std::vector<SQLWCHAR> parameter(wide_symbol.begin(), wide_symbol.end());
    parameter.push_back(0);
    SQLLEN parameter_length = SQL_NTS;
    Check(::SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                             SQLULEN(std::max<std::size_t>(parameter.size() - 1, 1)), 0,
                             parameter.data(), 0, &parameter_length));
    Check(::SQLExecute(statement));
    std::string found;
    bool matched = false;
    for (;;) {
      const SQLRETURN rc = ::SQLFetch(statement);
      if (rc == SQL_NO_DATA) break;
      Check(rc);
      if (!matched && Column(1).value_or(std::wstring()) == wide_symbol) {
        found = Utf8ToCp1256(Utf8(Column(2).value_or(std::wstring())));
        matched = true;
      }
    }
    ::SQLCloseCursor(statement);
    return found;
  }

 private:
  // At the first lookup, so a missing table or column is that lookup's error.
  void Prepare() {
    auto statement = std::make_unique<Handle>(SQL_HANDLE_STMT, connection_->get());
    if (!statement->get()) Fail(Diagnostics(SQL_HANDLE_DBC, connection_->get()));
    std::wstring sql = kLookupSql;
    std::vector<SQLWCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    if (!SQL_SUCCEEDED(::SQLPrepareW(statement->get(), text.data(), SQL_NTS))) {
      Fail(Diagnostics(SQL_HANDLE_STMT, statement->get()));
    }
    statement_ = std::move(statement);
  }

  // A text column of the current row; nothing for NULL.
  std::optional<std::wstring> Column(SQLUSMALLINT number) {
    std::wstring value;
    SQLWCHAR chunk[256];
    for (;;) {
      SQLLEN length = 0;
      const SQLRETURN rc =
          ::SQLGetData(statement_->get(), number, SQL_C_WCHAR, chunk, sizeof chunk, &length);
      if (rc == SQL_NO_DATA) break;
      Check(rc);
      if (length == SQL_NULL_DATA) return std::nullopt;
      const std::size_t room = std::size(chunk) - 1;
      const std::size_t got =
          (length == SQL_NO_TOTAL || std::size_t(length) / sizeof(SQLWCHAR) > room)
              ? room
              : std::size_t(length) / sizeof(SQLWCHAR);
      value.append(reinterpret_cast<const wchar_t*>(chunk), got);
      if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more of the text follows
    }
    return value;
  }

  void Check(SQLRETURN rc) const {
    if (!SQL_SUCCEEDED(rc)) Fail(Diagnostics(SQL_HANDLE_STMT, statement_->get()));
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw DatabaseError(label_ + ": " + message);
  }

  std::string label_;
  Handle env_{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::unique_ptr<Handle> connection_;
  bool connected_ = false;
  std::unique_ptr<Handle> statement_;
};

}  // namespace

std::unique_ptr<ReferenceDatabase> OpenJetDatabase(const std::filesystem::path& path) {
  return std::make_unique<OdbcJetDatabase>(path);
}

}  // namespace tdwl::refdata
