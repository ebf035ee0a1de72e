#include "refdata/reference_database.h"

#include <system_error>

#include "refdata/file_kind.h"
#include "refdata/jet_database.h"
#include "refdata/sqlite_database.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

bool NothingAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

std::string Shown(const fs::path& path) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  return (error ? path : full).string();
}

// e.g. "/home/u/tdwl.mdb: no such file, nor /usr/share/tdwl/tdwl.mdb"
std::string NowhereText(const std::vector<fs::path>& searched) {
  std::string text = Shown(searched.front()) + ": no such file";
  for (std::size_t i = 1; i < searched.size(); ++i) text += ", nor " + Shown(searched[i]);
  return text;
}

}  // namespace

std::unique_ptr<ReferenceDatabase> ReferenceDatabase::Open(const fs::path& path,
                                                           const JetReaderSettings& jet,
                                                           const LookupLimits& limits) {
  if (limits.Due()) limits.Throw(path.string());
  const FileProbe probe = ProbeFile(path);
  switch (probe.kind) {
    case FileKind::kSqlite:
      return OpenSqliteDatabase(path, limits);
    case FileKind::kJet4:
      return OpenJetDatabase(path, jet, limits);
    case FileKind::kOther:
      break;
  }
  throw DatabaseError(path.string() + ": not a database this program can read (" + probe.found +
                      ")");
}

std::unique_ptr<ReferenceDatabase> ReferenceDatabase::Open(const DatabasePlace& place,
                                                           const JetReaderSettings& jet,
                                                           const LookupLimits& limits) {
  if (place.searched.size() > 1 && NothingAt(place.path)) {
    throw DatabaseError(NowhereText(place.searched));
  }
  return Open(place.path, jet, limits);
}

CompanyNameLookup::CompanyNameLookup(fs::path file, JetReaderSettings jet, LookupLimits limits)
    : CompanyNameLookup(DatabasePlace{file, {file}}, std::move(jet), std::move(limits)) {}

CompanyNameLookup::CompanyNameLookup(DatabasePlace place, JetReaderSettings jet,
                                     LookupLimits limits)
    : place_(std::move(place)), jet_(std::move(jet)), limits_(std::move(limits)) {}

CompanyNameLookup::~CompanyNameLookup() = default;

void CompanyNameLookup::OpenNow() {
  if (!db_) db_ = ReferenceDatabase::Open(place_, jet_, limits_);
}

std::string CompanyNameLookup::EnglishName(const std::string& symbol) {
  OpenNow();
  return db_->EnglishName(symbol);
}

void CompanyNameLookup::AppendEnglishName(std::string_view symbol, std::string& out) {
  OpenNow();
  db_->AppendEnglishName(symbol, out);
}

void CompanyNameLookup::LookupsDone() {
  if (db_) db_->LookupsDone();
}

}  // namespace tdwl::refdata
