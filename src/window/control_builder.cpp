#include "window/control_builder.h"

#include <QCheckBox>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QString>

#include "window/control_table.h"
#include "window/fonts.h"

namespace tdwl {

namespace {

// Width of the credit line's one panel; the status line's panel fills its whole bar.
constexpr int kCreditPanelWidth = 300;

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QColor Colour(Rgb c) { return QColor(c.r, c.g, c.b); }

QStatusBar* MakeStatusBar(const ControlSpec& spec, QWidget* parent) {
  auto* bar = new QStatusBar(parent);
  bar->setSizeGripEnabled(false);
  auto* panel = new QLabel(Text(spec.text), bar);
  panel->setObjectName(Text(spec.name) + QStringLiteral("Panel"));
  if (spec.centred) {
    // One panel wider than the bar: it takes the whole bar, its text in the middle.
    panel->setAlignment(Qt::AlignCenter);
    bar->addWidget(panel, 1);
  } else {
    // A left-to-right panel at the bar's reading start, which is its right end.
    panel->setLayoutDirection(Qt::LeftToRight);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panel->setFixedWidth(kCreditPanelWidth);
    bar->addWidget(panel);
  }
  return bar;
}

QWidget* MakeControl(const ControlSpec& spec, QWidget* parent) {
  const QString text = Text(spec.text);
  switch (spec.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      return button;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::RadioButton:
      return new QRadioButton(text, parent);
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::Panel: {
      auto* panel = new QFrame(parent);
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      return panel;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(spec.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
      return label;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setReadOnly(true);
      return edit;
    }
    case ControlKind::StatusBar:
      return MakeStatusBar(spec, parent);
  }
  return nullptr;
}

void ApplyColours(const ControlSpec& spec, QWidget* w) {
  if (!spec.background && !spec.foreground) return;
  QPalette palette = w->palette();
  if (spec.background) palette.setColor(QPalette::Window, Colour(*spec.background));
  if (spec.foreground) palette.setColor(QPalette::WindowText, Colour(*spec.foreground));
  w->setPalette(palette);
  w->setAutoFillBackground(spec.background.has_value());
}

// The Arabic face's marks and descenders reach further than the Windows face's did, so a caption
// whose ink would be cut at the table's height grows around its centre, two pixels at a time so
// that the style's vertical centring stays on whole pixels. Auto-size labels also take their
// text's width, keeping their right edge, where right-to-left text starts.
bool InkFits(const QFontMetrics& fm, const QRect& ink, int height) {
  const double baseline = (height - fm.height()) / 2.0 + fm.ascent();
  return baseline + ink.top() >= 0 && baseline + ink.bottom() + 1 <= height;
}

QRect Geometry(const ControlSpec& spec, QWidget* w) {
  QRect rect(spec.left, spec.top, spec.width, spec.height);
  const bool captioned = spec.kind == ControlKind::CheckBox ||
                         spec.kind == ControlKind::RadioButton || spec.kind == ControlKind::Label;
  if (!captioned || spec.text.empty()) return rect;
  const QFontMetrics fm(w->font());
  const QRect ink = fm.tightBoundingRect(Text(spec.text));
  int height = spec.height;
  while (!InkFits(fm, ink, height) && height < 2 * fm.height()) height += 2;
  rect.setTop(spec.top - (height - spec.height) / 2);
  rect.setHeight(height);
  if (spec.auto_size) {
    const int width = w->sizeHint().width();
    rect.setLeft(spec.left + spec.width - width);
    rect.setWidth(width);
  }
  return rect;
}

void ApplyState(const ControlSpec& spec, QWidget* w) {
  switch (spec.state) {
    case DefaultState::Default:
      break;
    case DefaultState::Disabled:
      w->setEnabled(false);
      break;
    case DefaultState::Checked:
      if (auto* box = qobject_cast<QAbstractButton*>(w)) box->setChecked(true);
      break;
  }
}

}  // namespace

void BuildControls(QWidget* window) {
  QHash<QString, QWidget*> parents;
  for (const ControlSpec& spec : MainWindowControls()) {
    QWidget* parent = spec.parent.empty() ? window : parents.value(Text(spec.parent), window);
    QWidget* w = MakeControl(spec, parent);
    const QString name = Text(spec.name);
    w->setObjectName(name);
    w->setProperty("tag", 0);
    if (spec.font != FontKind::Default) w->setFont(MakeFont(spec.font));
    w->setGeometry(Geometry(spec, w));
    ApplyColours(spec, w);
    ApplyState(spec, w);
    parents.insert(name, w);
  }
}

}  // namespace tdwl
