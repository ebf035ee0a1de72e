#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "window/sound_player.h"

namespace tdwl::testing {

// Records the names played; runs on_play at the moment of playing, to see what had happened then.
class RecordingSoundPlayer : public SoundPlayer {
 public:
  void Play(std::string_view name) override {
    played.emplace_back(name);
    if (on_play) on_play();
  }
  std::vector<std::string> played;
  std::function<void()> on_play;
};

}  // namespace tdwl::testing
