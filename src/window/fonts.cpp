#include "window/fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace tdwl {

namespace {

constexpr const char* kBundledFaces[] = {":/fonts/Amiri-Regular.ttf", ":/fonts/Amiri-Bold.ttf"};

}  // namespace

bool LoadBundledFonts() {
  bool all = true;
  for (const char* face : kBundledFaces) {
    all = QFontDatabase::addApplicationFont(QString::fromLatin1(face)) >= 0 && all;
  }
  return all;
}

QFont MakeFont(FontKind kind) {
  QFont font;
  switch (kind) {
    case FontKind::Default:
      // The Windows default face has Arabic glyphs; here Amiri supplies them.
      font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Amiri")});
      font.setPixelSize(11);
      break;
    case FontKind::Caption:
      font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Amiri")});
      font.setPixelSize(13);
      font.setBold(true);
      break;
  }
  return font;
}

}  // namespace tdwl
