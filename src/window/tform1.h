#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "import/quote_line.h"
#include "import/quote_source.h"
#include "refdata/reference_database.h"

class QCheckBox;
class QCloseEvent;
class QShowEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tdwl {

class SoundPlayer;
class TForm1;

// The program's one main window, while it exists.
extern TForm1* Form1;

// 0 none, 1 the AmiBroker-order worker started last, 2 the MetaStock-order one. Window thread only.
extern int ImportMode;

// What the window needs from outside; the program passes the real ones, tests their own.
struct TForm1Services {
  // Opens the reference database; throws on failure (what() is shown). Empty: nothing to open.
  std::function<std::unique_ptr<refdata::ReferenceDatabase>()> open_database;
  // Shows a start-up error. Empty: the platform's error box.
  std::function<void(const QString&)> show_error;
  // Not owned; must outlive the window. Null: no sounds.
  SoundPlayer* sounds = nullptr;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TForm1Services services);
  ~TForm1() override;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void Button4Click();
  void Button5Click();
  void Button7Click();

  // Called by FormClose before the window goes; the import control stops an active run here.
  std::function<void()> StopRunOnClose;

  // For the import control and the runs' reports; window thread only.
  bool IsTicked(SourceId source) const;
  ColumnOrder SelectedOrder() const;
  QString StatusText() const;
  void SetStatusText(const QString& text);
  void SetStartEnabled(bool enabled);
  void SetStopEnabled(bool enabled);
  bool StopEnabled() const;
  void ShowLastFile(const QString& file_name, const QString& date, const QString& time);
  SoundPlayer* Sounds() const { return services_.sounds; }

  // The controls, named as in the window's table; the window owns them.
  QPushButton* Button1;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QStatusBar* StatusBar1;
  QStatusBar* StatusBar2;
  QCheckBox* chall;
  QCheckBox* chgenral;
  QCheckBox* chbank;
  QCheckBox* chsenaah;
  QCheckBox* chisment;
  QCheckBox* chservice;
  QCheckBox* chel;
  QCheckBox* chfarm;
  QCheckBox* chz;
  QCheckBox* cht;

  // The reference database connection; null while closed (its opening failed at start-up).
  std::unique_ptr<refdata::ReferenceDatabase> ADOConnection1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  template <typename T>
  T* Control(const char* name);
  void OpenReferenceDatabase();
  void SetEveryCheckBox(bool checked);
  void PlayClick();
  void CentreOnScreen();

  TForm1Services services_;
  QLabel* status_panel_;
  bool centred_ = false;
};

}  // namespace tdwl
