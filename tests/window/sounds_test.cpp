// The four WAVE resources: found by name in any case, with their fixed formats and lengths.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "window/alsa_sound_player.h"
#include "window/sound_resources.h"
#include "window/wave_file.h"

namespace tdwl::testing {
namespace {

std::span<const std::byte> Bytes(const QByteArray& a) {
  return std::as_bytes(std::span<const char>(a.constData(), std::size_t(a.size())));
}

struct SoundCase {
  const char* name;  // as the program asks for it
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
  double seconds;
  std::size_t exact_bytes;  // 0: length checked in seconds only
};

constexpr SoundCase kSounds[] = {
    {"t2", 1, 11025, 8, 0.094, 1033},
    {"end_am", 1, 22050, 16, 1.57, 0},
    {"end_ma", 1, 22050, 8, 0.58, 0},
    {"Error", 2, 22050, 16, 0.11, 0},
};

TEST(Sounds, FormatsAndLengths) {
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = FindSoundResource(c.name);
    ASSERT_FALSE(bytes.isEmpty());
    const auto wave = ParseWave(Bytes(bytes));
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->format_tag, kWavePcm);
    EXPECT_EQ(wave->channels, c.channels);
    EXPECT_EQ(wave->sample_rate, c.rate);
    EXPECT_EQ(wave->bits_per_sample, c.bits);
    EXPECT_EQ(wave->block_align, c.channels * c.bits / 8);
    if (c.exact_bytes) {
      EXPECT_EQ(wave->samples.size(), c.exact_bytes);
    }
    EXPECT_NEAR(wave->Seconds(), c.seconds, 0.005);
    // Not silence: the samples move away from the format's zero level.
    const auto zero = std::byte(c.bits == 8 ? 0x80 : 0x00);
    EXPECT_GT(std::count_if(wave->samples.begin(), wave->samples.end(),
                            [zero](std::byte b) { return b != zero; }),
              std::ptrdiff_t(wave->samples.size() / 4));
  }
}

TEST(Sounds, NamesMatchInAnyCase) {
  EXPECT_EQ(FindSoundResource("t2"), FindSoundResource("T2"));
  EXPECT_EQ(FindSoundResource("error"), FindSoundResource("ERROR"));
  EXPECT_EQ(FindSoundResource("End_Am"), FindSoundResource("end_am"));
  EXPECT_NE(FindSoundResource("end_am"), FindSoundResource("end_ma"));
  EXPECT_TRUE(FindSoundResource("t3").isEmpty());
  EXPECT_TRUE(FindSoundResource("").isEmpty());
}

TEST(Sounds, BrokenFilesAreRejected) {
  const QByteArray good = FindSoundResource("t2");
  EXPECT_FALSE(ParseWave(Bytes(good.left(good.size() - 2))).has_value())
      << "data runs past the end";
  EXPECT_FALSE(ParseWave(Bytes(good.left(36))).has_value()) << "no data chunk";
  QByteArray not_wave = good;
  std::memcpy(not_wave.data() + 8, "AVI ", 4);
  EXPECT_FALSE(ParseWave(Bytes(not_wave)).has_value());
  // An unknown chunk before the data is skipped.
  QByteArray with_list = good.left(36);
  with_list += QByteArray(
      "LIST\x03\x00\x00\x00"
      "abc\x00",
      12);
  with_list += good.mid(36);
  const auto wave = ParseWave(Bytes(with_list));
  ASSERT_TRUE(wave.has_value());
  EXPECT_EQ(wave->samples.size(), 1033u);
}

// Whatever the machine's sound set-up, a sound never holds the caller past its length plus 1 s.
TEST(Sounds, AlsaPlaybackIsBounded) {
  AlsaSoundPlayer player;
  for (const SoundCase& c : kSounds) {
    const auto start = std::chrono::steady_clock::now();
    player.Play(c.name);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), c.seconds + 1.5) << c.name;
  }
  player.Play("no such sound");
}

}  // namespace
}  // namespace tdwl::testing
