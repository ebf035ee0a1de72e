#include "window/winmm_sound_player.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include "window/sound_resources.h"
#include "window/wave_file.h"

namespace tdwl {

void WinMmSoundPlayer::Play(std::string_view name) {
  const QByteArray bytes = FindSoundResource(name);
  if (!ParseWave(
          std::as_bytes(std::span<const char>(bytes.constData(), std::size_t(bytes.size()))))) {
    return;
  }
  // SND_SYNC: returns once the sound has played, as the program's sounds are meant to;
  // SND_NODEFAULT: a sound the device refuses stays silent instead of the system's own beep.
  ::PlaySoundW(reinterpret_cast<LPCWSTR>(bytes.constData()), nullptr,
               SND_MEMORY | SND_SYNC | SND_NODEFAULT);
}

}  // namespace tdwl
