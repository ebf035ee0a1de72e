#pragma once

#include <filesystem>
#include <functional>

class QLineEdit;

namespace tdwl {

class FileRevealer;

// A double-click on the field (or Return while it has the focus) opens the folder of the file
// that `file` names at that moment; nothing while it names none. `revealer` must outlive the field.
void OpenFolderFromField(QLineEdit* field, std::function<std::filesystem::path()> file,
                         FileRevealer& revealer);

}  // namespace tdwl
