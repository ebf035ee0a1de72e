#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tdwl {

enum class ControlKind {
  PushButton,
  GroupBox,
  RadioButton,
  CheckBox,
  Panel,
  Label,
  Edit,
  StatusBar
};

// Start-up state of a control; Default leaves the widget as constructed (enabled, unticked).
enum class DefaultState { Default, Disabled, Checked };

// Default: the window's font. Caption: the bold face of the buttons, boxes and labels.
enum class FontKind { Default, Caption };

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  std::string_view parent;  // empty: the window itself
  int left, top, width, height;
  std::string_view text;  // UTF-8
  DefaultState state;
  FontKind font;
  std::optional<Rgb> background;
  std::optional<Rgb> foreground;
  bool centred = false;    // text centred instead of right-aligned
  bool auto_size = false;  // a label that takes its text's size, right edge kept
};

// Every control of the main window in creation order; parents come before their children.
std::span<const ControlSpec> MainWindowControls();

// The control's row, or nullptr.
const ControlSpec* FindControl(std::string_view name);

inline constexpr std::string_view kWindowCaption = "استيراد البيانات من موقع تداول";
inline constexpr int kClientWidth = 513;
inline constexpr int kClientHeight = 230;

}  // namespace tdwl
