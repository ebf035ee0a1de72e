#include "window/skin.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

namespace tdwl {

namespace {

bool IsSkinnedKind(const QWidget* w) {
  if (qobject_cast<const QLabel*>(w)) return false;  // a QLabel is a QFrame, but never skinned
  return qobject_cast<const QPushButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
         qobject_cast<const QRadioButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QGroupBox*>(w) || w->inherits("QFrame");
}

bool IsStatusBarPart(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (p->inherits("QStatusBar")) return true;
  }
  return false;
}

}  // namespace

void ApplySkin(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    w->setProperty("skinned", IsSkinnedKind(w) && !IsStatusBarPart(w));
  }
  QFile sheet(QStringLiteral(":/skin/tdwl.qss"));
  if (sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
    window->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  }
}

}  // namespace tdwl
