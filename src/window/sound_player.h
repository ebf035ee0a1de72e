#pragma once

#include <string_view>

namespace tdwl {

// Plays one of the program's sounds ("t2", "end_am", "end_ma", "Error"; case does not matter) to
// its end on the calling thread. A sound that cannot be played is skipped silently.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(std::string_view name) = 0;
};

}  // namespace tdwl
