#include "window/sound_resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tdwl {

QByteArray FindSoundResource(std::string_view name) {
  const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
  const QDir sounds(QStringLiteral(":/sounds"));
  for (const QFileInfo& entry : sounds.entryInfoList(QDir::Files)) {
    if (entry.completeBaseName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    QFile file(entry.filePath());
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  return {};
}

}  // namespace tdwl
