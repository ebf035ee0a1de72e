#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "refdata/reference_database.h"
#include "window/alsa_sound_player.h"
#include "window/fonts.h"
#include "window/tform1.h"

namespace {

// "--screenshot PATH": saves the shown window as an image and quits (used by tools/screenshot.sh).
QString ScreenshotPath(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
  return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tdwl::LoadBundledFonts();

  tdwl::AlsaSoundPlayer sounds;
  tdwl::TForm1Services services;
  services.open_database = [] {
    return tdwl::refdata::ReferenceDatabase::Open(tdwl::refdata::kReferenceDatabaseFile);
  };
  services.sounds = &sounds;

  tdwl::TForm1 window(std::move(services));
  window.show();

  const QString screenshot = ScreenshotPath(QApplication::arguments());
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(500, &window, [&window, screenshot] {
      const bool saved = window.grab().toImage().save(screenshot);
      if (!saved) std::fprintf(stderr, "tdwl: cannot write %s\n", qPrintable(screenshot));
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return app.exec();
}
