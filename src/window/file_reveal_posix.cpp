#include "window/file_reveal_posix.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QStringList>

namespace tdwl {

namespace {

class DesktopRevealer : public FileRevealer {
 public:
  DesktopRevealer(QDBusConnection bus, std::function<void(const QUrl&)> open_folder)
      : bus_(std::move(bus)), open_folder_(std::move(open_folder)) {}

  void Reveal(const std::filesystem::path& file) override {
    const QUrl folder = FolderUrl(file);
    if (!bus_.isConnected()) {
      open_folder_(folder);
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.native())))
            .toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    // Asynchronous: the window never waits for a file manager to start. The application owns
    // the call until its answer has come, also when the revealer goes first.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [open = open_folder_, folder](QDBusPendingCallWatcher* w) {
                       if (QDBusPendingReply<>(*w).isError()) open(folder);
                       w->deleteLater();
                     });
  }

 private:
  QDBusConnection bus_;
  std::function<void(const QUrl&)> open_folder_;
};

// Reaches the session bus at the first use: connecting starts Qt's D-Bus thread, which a window
// that never opens a folder does without.
class SessionBusRevealer : public FileRevealer {
 public:
  void Reveal(const std::filesystem::path& file) override {
    if (!desktop_) {
      desktop_ = MakeDesktopFileRevealer(QDBusConnection::sessionBus(), [](const QUrl& folder) {
        QDesktopServices::openUrl(folder);
      });
    }
    desktop_->Reveal(file);
  }

 private:
  std::unique_ptr<FileRevealer> desktop_;
};

}  // namespace

std::unique_ptr<FileRevealer> MakeDesktopFileRevealer(
    QDBusConnection bus, std::function<void(const QUrl&)> open_folder) {
  return std::make_unique<DesktopRevealer>(std::move(bus), std::move(open_folder));
}

std::unique_ptr<FileRevealer> MakeSystemFileRevealer() {
  return std::make_unique<SessionBusRevealer>();
}

}  // namespace tdwl
