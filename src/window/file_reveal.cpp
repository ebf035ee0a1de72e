#include "window/file_reveal.h"

#include <QDir>

namespace tdwl {

namespace {

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.generic_u16string());
}

}  // namespace

QString ExplorerSelectArguments(const std::filesystem::path& file) {
  // Explorer reads its own command line: the path in quotes after the comma, not the whole
  // argument quoted as a C runtime would.
  return QStringLiteral("/select,\"") + QDir::toNativeSeparators(PathText(file)) + QLatin1Char('"');
}

QUrl FolderUrl(const std::filesystem::path& file) {
  return QUrl::fromLocalFile(PathText(file.parent_path()));
}

}  // namespace tdwl
