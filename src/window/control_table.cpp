#include "window/control_table.h"

#include <algorithm>
#include <array>

namespace tdwl {

namespace {

using K = ControlKind;
using S = DefaultState;
using F = FontKind;

constexpr Rgb kMoneyGreen{192, 220, 192};
constexpr Rgb kStatusGreen{216, 233, 216};
constexpr Rgb kTitleRed{204, 0, 0};
constexpr Rgb kWindowColour{255, 255, 255};  // the system's window colour on a default desktop

// The credit line: the program and its licence.
constexpr std::string_view kCreditLine = "tdwl — free software, MIT licence";

// clang-format off
constexpr auto kControls = std::to_array<ControlSpec>({
    // name, kind, parent, left, top, width, height, text, default state, font, background,
    // foreground, centred, auto-size
    {"Button4", K::PushButton, "", 9, 9, 75, 23, "إنهاء البرنامج", S::Default, F::Caption, {}, {}},
    {"GroupBox2", K::GroupBox, "", 114, 0, 386, 66, "", S::Default, F::Default, {}, {}},
    {"RadioButton2", K::RadioButton, "GroupBox2", 162, 12, 216, 17, "استيراد الأسعار بترتيب برنامج أمي بروكر", S::Checked, F::Default, {}, {}},
    {"RadioButton1", K::RadioButton, "GroupBox2", 159, 35, 219, 17, "استيراد الأسعار بترتيب برنامج ميتا ستوك", S::Default, F::Default, {}, {}},
    {"Button1", K::PushButton, "GroupBox2", 6, 11, 147, 23, "إستيراد الأسعار من موقع تداول", S::Default, F::Caption, {}, {}},
    {"Button6", K::PushButton, "GroupBox2", 5, 37, 148, 23, "إيقاف إستيراد الأسعار", S::Disabled, F::Caption, {}, {}},
    {"Panel1", K::Panel, "", 9, 71, 262, 116, "", S::Default, F::Default, {}, {}},
    {"Label2", K::Label, "Panel1", 156, 10, 97, 15, "اختار السهم أو المؤشر", S::Default, F::Caption, kMoneyGreen, {}, false, true},
    {"Button5", K::PushButton, "Panel1", 70, 6, 65, 19, "اختيار الكل", S::Default, F::Caption, {}, {}},
    {"Button7", K::PushButton, "Panel1", 4, 6, 65, 19, "إلغاء الكل", S::Default, F::Caption, {}, {}},
    {"chall", K::CheckBox, "Panel1", 135, 32, 120, 17, "كل الشركات", S::Checked, F::Caption, {}, {}},
    {"chgenral", K::CheckBox, "Panel1", 135, 47, 120, 17, "المؤشر العام", S::Checked, F::Caption, {}, {}},
    {"chbank", K::CheckBox, "Panel1", 135, 63, 120, 17, "مؤشر قطاع البنوك", S::Checked, F::Caption, {}, {}},
    {"chsenaah", K::CheckBox, "Panel1", 135, 81, 120, 17, "مؤشر قطاع الصناعة", S::Checked, F::Caption, {}, {}},
    {"chisment", K::CheckBox, "Panel1", 135, 98, 120, 17, "مؤشر قطاع الاسمنت", S::Checked, F::Caption, {}, {}},
    {"chservice", K::CheckBox, "Panel1", 6, 33, 120, 17, "مؤشر قطاع الخدمات", S::Checked, F::Caption, {}, {}},
    {"chel", K::CheckBox, "Panel1", 6, 48, 120, 17, "مؤشر قطاع الكهرباء", S::Checked, F::Caption, {}, {}},
    {"chfarm", K::CheckBox, "Panel1", 6, 64, 120, 17, "مؤشر قطاع الزراعة", S::Checked, F::Caption, {}, {}},
    {"chz", K::CheckBox, "Panel1", 6, 80, 120, 17, "مؤشر قطاع التأمين", S::Checked, F::Caption, {}, {}},
    {"cht", K::CheckBox, "Panel1", 6, 96, 120, 17, "مؤشر قطاع الاتصالات", S::Checked, F::Caption, {}, {}},
    {"GroupBox1", K::GroupBox, "", 286, 78, 211, 97, "", S::Default, F::Default, {}, {}},
    {"Label5", K::Label, "GroupBox1", 114, 10, 88, 18, "بيانات آخر ملف ", S::Default, F::Caption, kTitleRed, kWindowColour, true},
    {"Label1", K::Label, "GroupBox1", 104, 33, 53, 15, "اسم الملف : ", S::Default, F::Caption, {}, {}, false, true},
    {"Edit1", K::Edit, "GroupBox1", 5, 31, 99, 21, "", S::Default, F::Default, {}, {}},
    {"Label3", K::Label, "GroupBox1", 108, 53, 85, 15, "تاريخ إنشاء الملف :", S::Default, F::Caption, {}, {}, false, true},
    {"Edit2", K::Edit, "GroupBox1", 5, 51, 99, 21, "", S::Default, F::Default, {}, {}},
    {"Label4", K::Label, "GroupBox1", 108, 73, 36, 15, "الساعة :", S::Default, F::Caption, {}, {}, false, true},
    {"Edit3", K::Edit, "GroupBox1", 5, 71, 99, 21, "", S::Default, F::Default, {}, {}},
    {"StatusBar1", K::StatusBar, "", 0, 189, 513, 22, "", S::Default, F::Default, kStatusGreen, {}, true},
    {"StatusBar2", K::StatusBar, "", 0, 211, 513, 19, kCreditLine, S::Default, F::Default, kMoneyGreen, {}},
});
// clang-format on

}  // namespace

std::span<const ControlSpec> MainWindowControls() { return kControls; }

const ControlSpec* FindControl(std::string_view name) {
  auto it = std::find_if(kControls.begin(), kControls.end(),
                         [name](const ControlSpec& c) { return c.name == name; });
  return it == kControls.end() ? nullptr : &*it;
}

}  // namespace tdwl
