#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "app/process_end.h"
#include "app/user_folder.h"
#include "import/portal_address.h"
#include "import/run_log.h"
#include "refdata/database_location.h"
#include "refdata/reference_database.h"
#include "window/fonts.h"
#include "window/system_sound_player.h"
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
    "  --screenshot PATH              save the shown window as an image and quit (with\n"
    "                                 --autostart-close-after-ms: just before the close)\n"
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

  tdwl::SystemSoundPlayer sounds;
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
  bool screenshot_failed = false;
  auto save_screenshot = [&window, &screenshot_failed, screenshot] {
    screenshot_failed = !window.grab().toImage().save(screenshot);
    if (screenshot_failed) std::fprintf(stderr, "tdwl: cannot write %s\n", qPrintable(screenshot));
  };

  const QString close_after = OptionValue(arguments, QStringLiteral("--autostart-close-after-ms"));
  if (!close_after.isEmpty()) {
    bool number = false;
    const int ms = close_after.toInt(&number);
    if (!number || ms < 0) {
      std::fprintf(stderr, "tdwl: --autostart-close-after-ms needs a number of milliseconds\n");
      return 2;
    }
    QTimer::singleShot(0, &window, [&window, ms, screenshot, save_screenshot] {
      window.Button1->click();
      QTimer::singleShot(ms, &window, [&window, screenshot, save_screenshot] {
        // The window as the run left it.
        if (!screenshot.isEmpty()) save_screenshot();
        window.close();
      });
    });
  } else if (!screenshot.isEmpty()) {
    QTimer::singleShot(500, &window, [save_screenshot] {
      save_screenshot();
      QApplication::exit(0);
    });
  }

  const int exec_status = app.exec();
  const int status = screenshot_failed ? 1 : exec_status;
  if (window.Imports().WorkersRunning()) {
    // A worker may still wait for the portal, or for this thread to carry out its report. The
    // program does not wait for it: nothing is torn down under its feet either, the process just
    // ends here. Its quote file is written under a temporary name and renamed, so none is partial.
    tdwl::EndProcessNow(status);
  }
  return status;
}
