#pragma once

#include "window/sound_player.h"

namespace tdwl {

// Plays the program's WAVE resources through ALSA's "default" device. Without a sound card (or
// with a device that will not take the format) it plays nothing and prints nothing. Each sound
// waits at most its own length plus one second, so a stuck device cannot hang a command.
class AlsaSoundPlayer : public SoundPlayer {
 public:
  AlsaSoundPlayer();
  void Play(std::string_view name) override;
};

}  // namespace tdwl
