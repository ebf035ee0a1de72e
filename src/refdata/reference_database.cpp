#include "refdata/reference_database.h"

#include "refdata/file_kind.h"
#include "refdata/jet_database.h"
#include "refdata/sqlite_database.h"

namespace tdwl::refdata {

std::unique_ptr<ReferenceDatabase> ReferenceDatabase::Open(const std::filesystem::path& path,
                                                           const JetReaderSettings& jet) {
  const FileProbe probe = ProbeFile(path);
  switch (probe.kind) {
    case FileKind::kSqlite:
      return OpenSqliteDatabase(path);
    case FileKind::kJet4:
      return OpenJetDatabase(path, jet);
    case FileKind::kOther:
      break;
  }
  throw DatabaseError(path.string() + ": not a database this program can read (" + probe.found +
                      ")");
}

CompanyNameLookup::CompanyNameLookup(std::filesystem::path path, JetReaderSettings jet)
    : path_(std::move(path)), jet_(std::move(jet)) {}

CompanyNameLookup::~CompanyNameLookup() = default;

std::string CompanyNameLookup::EnglishName(const std::string& symbol) {
  if (!db_) db_ = ReferenceDatabase::Open(path_, jet_);
  return db_->EnglishName(symbol);
}

}  // namespace tdwl::refdata
