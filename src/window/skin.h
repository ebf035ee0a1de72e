#pragma once

class QWidget;

namespace tdwl {

// Switches the program's skin on for the window: marks each control of a skinned kind (push
// buttons, check boxes, radio buttons, edits, panels, group boxes; never labels or status bars)
// with the "skinned" property, then applies the stored style sheet, whose rules select that mark.
// When the system asks for high contrast, the window keeps the system's palette instead: no
// style sheet and none of the design's own colours.
void ApplySkin(QWidget* window);

}  // namespace tdwl
