#pragma once

#include <QFont>

#include "window/control_table.h"

namespace tdwl {

// Registers the bundled Arabic faces with the application; call once after QApplication exists.
// Returns false when a face could not be loaded (the program still runs, with system fallbacks).
bool LoadBundledFonts();

// The font of a font kind: the named Windows family first, then a face that carries Arabic,
// sized in pixels so the captions measure the same at any screen resolution.
QFont MakeFont(FontKind kind);

}  // namespace tdwl
