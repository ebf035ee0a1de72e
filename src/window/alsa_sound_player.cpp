/*
 * Turns a named sound resource into ALSA playback on the calling thread, so a call returns only
 * once the sound has ended, failed or run out of time. The bytes are parsed and their format
 * mapped before the device is opened, and a failure at any of these steps ends the call quietly.
 * Each call opens its own handle and closes it on leaving.
 */
#include "window/alsa_sound_player.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <thread>

#include "window/sound_resources.h"
#include "window/wave_file.h"

namespace tdwl {

namespace {

using Clock = std::chrono::steady_clock;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t AlsaFormat(const WaveFile& wave) {
  if (wave.format_tag != kWavePcm) return SND_PCM_FORMAT_UNKNOWN;
  switch (wave.bits_per_sample) {
    case 8:
      return SND_PCM_FORMAT_U8;
    case 16:
      return SND_PCM_FORMAT_S16_LE;
    case 24:
      return SND_PCM_FORMAT_S24_3LE;
    case 32:
      return SND_PCM_FORMAT_S32_LE;
    default:
      return SND_PCM_FORMAT_UNKNOWN;
  }
}

class Pcm {
 public:
  Pcm() {
    // Non-blocking, so a busy device fails the open instead of waiting, and later writes cannot
    // outstay the deadline.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
    }
  }
  ~Pcm() {
    if (pcm_) {
      // Discards frames still queued, so that closing after a missed deadline does not play on.
      snd_pcm_drop(pcm_);
      snd_pcm_close(pcm_);
    }
  }
  Pcm(const Pcm&) = delete;
  Pcm& operator=(const Pcm&) = delete;
  snd_pcm_t* get() const { return pcm_; }

 private:
  snd_pcm_t* pcm_ = nullptr;
};

// Writes every frame, then waits for the device to play them out, never past the deadline.
void PlayOut(snd_pcm_t* pcm, const WaveFile& wave, Clock::time_point deadline) {
  const auto* data = reinterpret_cast<const unsigned char*>(wave.samples.data());
  snd_pcm_uframes_t left = wave.Frames();
  while (left > 0 && Clock::now() < deadline) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
    if (written == -EAGAIN) {
      // The device's buffer is full: wait up to 50 ms for room, then check the deadline again.
      snd_pcm_wait(pcm, 50);
      continue;
    }
    if (written < 0) {
      // Recovers from an underrun or a suspend; data and left have not moved, so the same frames
      // are written again.
      if (snd_pcm_recover(pcm, int(written), 1) < 0) return;
      continue;
    }
    // A write may take fewer frames than offered. data moves in bytes, left in frames: 100 frames
    // of 16-bit stereo, block_align 4, move data by 400.
    data += std::size_t(written) * wave.block_align;
    left -= snd_pcm_uframes_t(written);
  }
  // In non-blocking mode drain returns at once; poll the state instead of blocking in it.
  snd_pcm_drain(pcm);
  while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// The handler is ALSA's global one, not this player's own.
AlsaSoundPlayer::AlsaSoundPlayer() { snd_lib_error_set_handler(&QuietAlsa); }

void AlsaSoundPlayer::Play(std::string_view name) {
  const QByteArray bytes = FindSoundResource(name);
  const auto wave =
      ParseWave(std::as_bytes(std::span<const char>(bytes.constData(), std::size_t(bytes.size()))));
  if (!wave) return;
  const snd_pcm_format_t format = AlsaFormat(*wave);
  if (format == SND_PCM_FORMAT_UNKNOWN || wave->channels == 0) return;

  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(wave->Seconds() + 1.0));
  Pcm pcm;
  if (!pcm.get()) return;
  // The 1 lets ALSA resample a rate the device lacks; 100000 is the latency in microseconds, 0.1
  // s.
  if (snd_pcm_set_params(pcm.get(), format, SND_PCM_ACCESS_RW_INTERLEAVED, wave->channels,
                         wave->sample_rate, 1, 100000) < 0) {
    return;
  }
  PlayOut(pcm.get(), *wave, deadline);
}

}  // namespace tdwl
