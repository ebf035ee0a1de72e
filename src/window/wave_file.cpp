#include "window/wave_file.h"

#include <cstring>

namespace tdwl {

namespace {

std::uint32_t Le(std::span<const std::byte> b, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
  return v;
}

bool Tag(std::span<const std::byte> b, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::optional<WaveFile> ParseWave(std::span<const std::byte> bytes) {
  if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE")) return std::nullopt;
  WaveFile wave;
  bool have_format = false;
  bool have_data = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::size_t size = Le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body) return std::nullopt;
    if (Tag(bytes, at, "fmt ")) {
      if (size < 16) return std::nullopt;
      wave.format_tag = std::uint16_t(Le(bytes, body, 2));
      wave.channels = std::uint16_t(Le(bytes, body + 2, 2));
      wave.sample_rate = Le(bytes, body + 4, 4);
      wave.block_align = std::uint16_t(Le(bytes, body + 12, 2));
      wave.bits_per_sample = std::uint16_t(Le(bytes, body + 14, 2));
      have_format = true;
    } else if (Tag(bytes, at, "data")) {
      wave.samples = bytes.subspan(body, size);
      have_data = true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  if (!have_format || !have_data) return std::nullopt;
  return wave;
}

}  // namespace tdwl
