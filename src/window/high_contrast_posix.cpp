#include "window/high_contrast.h"

namespace tdwl {

// The desktops say it through the palette they give the program.
bool SystemHighContrastMode() { return false; }

}  // namespace tdwl
