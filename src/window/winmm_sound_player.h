#pragma once

#include "window/sound_player.h"

namespace tdwl {

// Plays the program's WAVE resources through Windows' own sound player (WinMM's PlaySound, from
// the resource's bytes in memory), to their end. Without a sound device it plays nothing and
// shows nothing.
class WinMmSoundPlayer : public SoundPlayer {
 public:
  void Play(std::string_view name) override;
};

}  // namespace tdwl
