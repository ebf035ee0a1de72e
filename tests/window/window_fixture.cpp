#include "window/window_fixture.h"

#include <QTest>

namespace tdwl::testing {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void WindowTest::SetUp() {
  TForm1Services services;
  services.sounds = &sounds_;
  services.show_error = [](const QString& text) {
    FAIL() << "unexpected error box: " << qPrintable(text);
  };
  window_ = std::make_unique<TForm1>(std::move(services));
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::TearDown() { window_.reset(); }

}  // namespace tdwl::testing
