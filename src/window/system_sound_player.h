#pragma once

// The sound player of the system the program is built for.
#if defined(_WIN32)
#include "window/winmm_sound_player.h"
namespace tdwl {
using SystemSoundPlayer = WinMmSoundPlayer;
}
#else
#include "window/alsa_sound_player.h"
namespace tdwl {
using SystemSoundPlayer = AlsaSoundPlayer;
}
#endif
