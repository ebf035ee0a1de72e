#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace tdwl {

// Opens the folder that holds a file in the system's file manager, the file selected where the
// system can. Window thread; returns at once.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  virtual void Reveal(const std::filesystem::path& file) = 0;
};

// The system's own: Explorer with /select on Windows; elsewhere the desktop's file manager
// through its org.freedesktop.FileManager1 service, or the folder opened as a URL without it.
std::unique_ptr<FileRevealer> MakeSystemFileRevealer();

// Explorer's command line for a file: /select,"path" with the path in Windows' own form.
QString ExplorerSelectArguments(const std::filesystem::path& file);
// The folder that holds the file, as a URL, for a system that cannot select the file.
QUrl FolderUrl(const std::filesystem::path& file);

}  // namespace tdwl
