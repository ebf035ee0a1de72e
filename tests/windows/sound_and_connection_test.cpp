// The window's Windows services: WinMM plays each sound to its end and never hangs the caller;
// the system's connection state answers.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <chrono>

#include "window/connectivity_check.h"
#include "window/sound_resources.h"
#include "window/wave_file.h"
#include "window/winmm_sound_player.h"

namespace tdwl::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

double Seconds(std::string_view name) {
  const QByteArray bytes = FindSoundResource(name);
  const auto wave =
      ParseWave(std::as_bytes(std::span<const char>(bytes.constData(), std::size_t(bytes.size()))));
  return wave ? wave->Seconds() : -1.0;
}

// With a sound device the call returns once the sound has played (SND_SYNC); without one at once.
TEST(WinMmSounds, PlayEachSoundToItsEndOrNotAtAll) {
  const bool device = ::waveOutGetNumDevs() > 0;
  WinMmSoundPlayer player;
  for (const char* name : {"t2", "end_am", "end_ma", "Error"}) {
    const double length = Seconds(name);
    ASSERT_GT(length, 0.0) << name;
    const auto start = SteadyClock::now();
    player.Play(name);
    const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_LT(took, length + 1.5) << name;
    if (device) {
      EXPECT_GT(took, length * 0.8) << name << " returned before it had played";
    }
  }
  const auto start = SteadyClock::now();
  player.Play("no such sound");
  EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - start).count(), 0.5);
}

// wine reports a machine with a network as connected, as Windows does.
TEST(SystemConnectivity, TheSystemSaysConnected) {
  SystemConnectivity check;
  EXPECT_TRUE(check.Connected(false));
  EXPECT_TRUE(check.Connected(true));
}

}  // namespace
}  // namespace tdwl::testing
