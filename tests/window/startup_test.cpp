// Start-up with and without the reference database in the working directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "common/test_files.h"
#include "refdata/reference_database.h"
#include "window/recording_sound_player.h"
#include "window/tform1.h"

namespace tdwl::testing {
namespace {

namespace fs = std::filesystem;

// Runs the test in an empty working directory of its own.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = FreshTestDirectory("tdwl-window");
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  struct Shown {
    int count = 0;
    bool window_visible = false;
    QString text;
  };

  std::unique_ptr<TForm1> MakeWindow(Shown& shown) {
    TForm1Services services;
    services.open_database = [] {
      return refdata::ReferenceDatabase::Open(refdata::kReferenceDatabaseFile);
    };
    services.show_error = [&shown](const QString& text) {
      ++shown.count;
      for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const TForm1*>(widget) && widget->isVisible()) shown.window_visible = true;
      }
      shown.text = text;
    };
    services.sounds = &sounds_;
    return std::make_unique<TForm1>(std::move(services));
  }

  fs::path previous_;
  fs::path dir_;
  RecordingSoundPlayer sounds_;
};

TEST_F(Startup, MissingDatabaseShowsOneErrorBeforeTheWindow) {
  Shown shown;
  auto window = MakeWindow(shown);
  EXPECT_EQ(shown.count, 1);
  EXPECT_FALSE(shown.window_visible);
  EXPECT_FALSE(shown.text.isEmpty());
  EXPECT_EQ(window->ADOConnection1, nullptr);

  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(shown.count, 1);
  EXPECT_FALSE(fs::exists(refdata::kReferenceDatabaseFile)) << "never created";
  window.reset();
}

#ifdef TDWL_REFERENCE_DB
TEST_F(Startup, PresentDatabaseOpensQuietly) {
  fs::copy_file(TDWL_REFERENCE_DB, refdata::kReferenceDatabaseFile);
  Shown shown;
  auto window = MakeWindow(shown);
  EXPECT_EQ(shown.count, 0) << qPrintable(shown.text);
  ASSERT_NE(window->ADOConnection1, nullptr);
  EXPECT_EQ(window->Imports().Mode(), ImportMode::None);
}
#endif

}  // namespace
}  // namespace tdwl::testing
