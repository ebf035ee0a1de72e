#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "window/sound_player.h"

namespace tdwl::testing {

// Records the names played; runs on_play at the moment of playing, to see what had happened then.
// Runs play their sounds on their own threads: read `played` through Played() while runs may
// still be going.
class RecordingSoundPlayer : public SoundPlayer {
 public:
  void Play(std::string_view name) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      played.emplace_back(name);
      hook = on_play;
    }
    if (hook) hook();
  }
  std::vector<std::string> Played() const {
    std::lock_guard lock(mutex_);
    return played;
  }
  std::vector<std::string> played;
  std::function<void()> on_play;

 private:
  mutable std::mutex mutex_;
};

}  // namespace tdwl::testing
