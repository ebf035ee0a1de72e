#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/user_folder.h"
#include "import/portal_address.h"
#include "import/run_log.h"
#include "refdata/database_location.h"
#include "refdata/reference_database.h"
#include "window/alsa_sound_player.h"
#include "window/fonts.h"
#include "window/tform1.h"

namespace {

constexpr const char* kUsage =
    "Usage: tdwl [--user-folder]\n"
    "Opens the window that imports the day's prices of the Saudi stock exchange into a quote file\n"
    "for AmiBroker or MetaStock, written in the working directory. Company names come from\n"
    "tdwl.mdb there, or else from the installed one. Every run appends its outcome to the run\n"
    "log, $XDG_STATE_HOME/tdwl/tdwl.log (by default ~/.local/state/tdwl/tdwl.log).\n"
    "\n"
    "  --user-folder   work in ~/tdwl (created when missing), as the menu entry does\n"
    "\n"
    "Environment:\n"
    "  TDWL_PORTAL_URL   the portal to import from, http://host[:port] (default: the exchange's)\n"
    "\n"
    "Testing aids:\n"
    "  --screenshot PATH              save the shown window as an image and quit\n"
    "  --autostart-close-after-ms N   press Start once shown, then close the window N ms later\n"
    "  --help                         show this text\n";

// The value after `option`, or an empty text.
QString OptionValue(const QStringList& arguments, const QString& option) {
  const qsizetype at = arguments.indexOf(option);
  return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before the application object, which needs a display.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  tdwl::app::ApplyUserFolderOption(argc, argv);
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  tdwl::LoadBundledFonts();

  tdwl::AlsaSoundPlayer sounds;
  tdwl::TForm1Services services;
  services.open_database = [] {
    return tdwl::refdata::ReferenceDatabase::Open(tdwl::refdata::LocateReferenceDatabase());
  };
  services.sounds = &sounds;
  const tdwl::RunLog run_log(tdwl::DefaultRunLogPath(), "tdwl");
  services.run_log = &run_log;

  tdwl::TForm1 window(std::move(services));
  window.show();

  const QString screenshot = OptionValue(arguments, QStringLiteral("--screenshot"));
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(500, &window, [&window, screenshot] {
      const bool saved = window.grab().toImage().save(screenshot);
      if (!saved) std::fprintf(stderr, "tdwl: cannot write %s\n", qPrintable(screenshot));
      QApplication::exit(saved ? 0 : 1);
    });
  }

  const QString close_after = OptionValue(arguments, QStringLiteral("--autostart-close-after-ms"));
  if (!close_after.isEmpty()) {
    bool number = false;
    const int ms = close_after.toInt(&number);
    if (!number || ms < 0) {
      std::fprintf(stderr, "tdwl: --autostart-close-after-ms needs a number of milliseconds\n");
      return 2;
    }
    QTimer::singleShot(0, &window, [&window, ms] {
      window.Button1->click();
      QTimer::singleShot(ms, &window, &QWidget::close);
    });
  }

  const int status = app.exec();
  if (window.Imports().WorkersRunning()) {
    // A worker may still wait for the portal, or for this thread to carry out its report. The
    // program does not wait for it: nothing is torn down under its feet either, the process just
    // ends here. Its quote file is written under a temporary name and renamed, so none is partial.
    std::fflush(nullptr);
    std::quick_exit(status);
  }
  return status;
}
