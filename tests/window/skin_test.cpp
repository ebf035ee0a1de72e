// The skin marks the skinned kinds only and leaves labels and status bars alone.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <QStyle>

#include "window/control_table.h"
#include "window/window_fixture.h"

namespace tdwl::testing {
namespace {

using Skin = WindowTest;

bool Skinned(const QWidget* w) { return w->property("skinned").toBool(); }

TEST_F(Skin, OnFromTheStartForTheSkinnedKindsOnly) {
  QFile sheet(QStringLiteral(":/skin/tdwl.qss"));
  ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
  EXPECT_EQ(window_->styleSheet(), QString::fromUtf8(sheet.readAll()));
  EXPECT_FALSE(window_->styleSheet().contains(QLatin1String("font:")));
  EXPECT_FALSE(window_->styleSheet().contains(QLatin1String("font-")));

  const QStringList skinned = {"Button1",   "Button4",      "Button5",      "Button6",   "Button7",
                               "GroupBox1", "GroupBox2",    "Panel1",       "Edit1",     "Edit2",
                               "Edit3",     "RadioButton1", "RadioButton2", "chall",     "chgenral",
                               "chbank",    "chsenaah",     "chisment",     "chservice", "chel",
                               "chfarm",    "chz",          "cht"};
  for (const ControlSpec& row : MainWindowControls()) {
    const QString name = Utf8(row.name);
    EXPECT_EQ(Skinned(window_->findChild<QWidget*>(name)), skinned.contains(name))
        << qPrintable(name);
  }
  for (QLabel* label : window_->findChildren<QLabel*>()) EXPECT_FALSE(Skinned(label));
}

TEST_F(Skin, SkinnedButtonLooksDifferentFromAnUnmarkedOne) {
  const QImage skinned = window_->Button5->grab().toImage();
  window_->Button5->setProperty("skinned", false);
  window_->Button5->style()->unpolish(window_->Button5);
  window_->Button5->style()->polish(window_->Button5);
  EXPECT_NE(window_->Button5->grab().toImage(), skinned);
}

}  // namespace
}  // namespace tdwl::testing
