#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "window/recording_sound_player.h"
#include "window/tform1.h"

namespace tdwl::testing {

QString Utf8(std::string_view text);

// The real window, built without a database, with recorded sounds, shown on the offscreen screen.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  RecordingSoundPlayer sounds_;
  std::unique_ptr<TForm1> window_;
};

}  // namespace tdwl::testing
