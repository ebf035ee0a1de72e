#include <QProcess>

#include "window/file_reveal.h"

namespace tdwl {

namespace {

class ExplorerRevealer : public FileRevealer {
 public:
  void Reveal(const std::filesystem::path& file) override {
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(ExplorerSelectArguments(file));
    explorer.startDetached();
  }
};

}  // namespace

std::unique_ptr<FileRevealer> MakeSystemFileRevealer() {
  return std::make_unique<ExplorerRevealer>();
}

}  // namespace tdwl
