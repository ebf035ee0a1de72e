#include "window/last_file_folder.h"

#include <QEvent>
#include <QLineEdit>

#include "window/file_reveal.h"

namespace tdwl {

namespace {

class DoubleClickOpensFolder : public QObject {
 public:
  DoubleClickOpensFolder(QLineEdit* field, std::function<void()> open)
      : QObject(field), open_(std::move(open)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    open_();
    return true;  // the field's own double-click would select a word
  }

 private:
  std::function<void()> open_;
};

}  // namespace

void OpenFolderFromField(QLineEdit* field, std::function<std::filesystem::path()> file,
                         FileRevealer& revealer) {
  auto open = [file = std::move(file), &revealer] {
    const std::filesystem::path path = file();
    if (!path.empty()) revealer.Reveal(path);
  };
  field->installEventFilter(new DoubleClickOpensFolder(field, open));
  QObject::connect(field, &QLineEdit::returnPressed, field, open);
}

}  // namespace tdwl
