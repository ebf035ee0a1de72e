#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tdwl {

inline constexpr std::uint16_t kWavePcm = 1;

// The format and sample bytes of a RIFF WAVE file.
struct WaveFile {
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::span<const std::byte> samples;  // the "data" chunk, inside the parsed buffer

  std::size_t Frames() const { return block_align ? samples.size() / block_align : 0; }
  double Seconds() const { return sample_rate ? double(Frames()) / sample_rate : 0.0; }
};

// Reads the "fmt " and "data" chunks, skipping any others; nullopt when either is missing or a
// chunk runs past the end.
std::optional<WaveFile> ParseWave(std::span<const std::byte> bytes);

}  // namespace tdwl
