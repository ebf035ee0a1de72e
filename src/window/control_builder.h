#pragma once

class QWidget;

namespace tdwl {

// Creates every control of the main window's table as a child of the window (or of its table
// parent), in table order, with its name, geometry, text, font, colours and start-up state.
void BuildControls(QWidget* window);

}  // namespace tdwl
