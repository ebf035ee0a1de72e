#pragma once

#include <QDBusConnection>
#include <functional>

#include "window/file_reveal.h"

namespace tdwl {

// Asks the file manager on `bus` to show the file (org.freedesktop.FileManager1.ShowItems); when
// no file manager answers, opens the folder with `open_folder`.
std::unique_ptr<FileRevealer> MakeDesktopFileRevealer(QDBusConnection bus,
                                                      std::function<void(const QUrl&)> open_folder);

}  // namespace tdwl
