#pragma once

class QPalette;

namespace tdwl {

// True when the user has asked the system for high contrast: Windows' high-contrast mode, or on
// any system a palette whose window colour is dark. The skin then gives way to the system palette.
bool HighContrastRequested(const QPalette& system);

// The system's own high-contrast switch; false where there is none.
bool SystemHighContrastMode();

}  // namespace tdwl
