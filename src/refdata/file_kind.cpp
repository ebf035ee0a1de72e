#include "refdata/file_kind.h"

#include "refdata/file_start.h"

namespace tdwl::refdata {
namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr std::string_view kJetMagic = "Standard Jet DB";
constexpr std::string_view kAceMagic = "Standard ACE DB";
constexpr std::size_t kMagicAt = 4;
constexpr std::size_t kVersionAt = 0x14;
constexpr std::size_t kHeaderBytes = 32;

struct Version {
  unsigned char number;
  const char* found;
};

constexpr Version kJetVersions[] = {
    {0, "an Access 97 (Jet 3) file"},
};

constexpr Version kAceVersions[] = {
    {2, "an Access 2007 file"}, {3, "an Access 2010 file"}, {4, "an Access 2013 file"},
    {5, "an Access 2016 file"}, {6, "an Access 2019 file"},
};

template <std::size_t N>
std::string NameVersion(const Version (&table)[N], unsigned char number, const char* otherwise) {
  for (const Version& v : table) {
    if (v.number == number) return v.found;
  }
  return otherwise;
}

bool HasAt(std::string_view bytes, std::size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

}  // namespace

FileProbe ClassifyHeader(std::string_view first_bytes) {
  if (first_bytes.empty()) return {FileKind::kOther, "an empty file"};
  if (first_bytes.starts_with(kSqliteMagic)) return {FileKind::kSqlite, {}};
  const bool jet = HasAt(first_bytes, kMagicAt, kJetMagic);
  const bool ace = HasAt(first_bytes, kMagicAt, kAceMagic);
  if ((jet || ace) && first_bytes.size() > kVersionAt) {
    const auto version = static_cast<unsigned char>(first_bytes[kVersionAt]);
    if (jet && version == 1) return {FileKind::kJet4, {}};
    if (jet)
      return {FileKind::kOther,
              NameVersion(kJetVersions, version, "a Jet file of unknown version")};
    return {FileKind::kOther, NameVersion(kAceVersions, version, "an Access 2007 or later file")};
  }
  return {FileKind::kOther, "an unknown format"};
}

FileProbe ProbeFile(const std::filesystem::path& path) {
  return ClassifyHeader(ReadFileStart(path, kHeaderBytes));
}

}  // namespace tdwl::refdata
