#include "import/page/marker_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define TDWL_PASS_X86 1
#endif

namespace tdwl {

namespace {

// The most markers one pass looks for; more are passed over in turn.
constexpr std::size_t kMostMarkers = 8;

// One place at a time, from `at` to `to`; every target's bounds are checked.
void PlainPass(std::string_view text, std::size_t at, std::size_t to,
               std::span<const PassTarget> targets, std::size_t base) {
  const char* const data = text.data();
  for (; at < to; ++at) {
    for (const PassTarget& target : targets) {
      const std::string_view marker = target.marker;
      if (data[at] == marker.front() && marker.size() <= text.size() - at &&
          SameBytes(data + at, marker.data(), marker.size())) {
        target.hits->push_back(std::uint32_t(base + at));
      }
    }
  }
}

// The places of [at, to) from which `width` places a step can be looked at: for each of them, each
// marker's last byte lies inside the text.
std::size_t VectorEnd(std::string_view text, std::size_t at, std::size_t to,
                      std::span<const PassTarget> targets, std::size_t width) {
  std::size_t longest = 0;
  for (const PassTarget& target : targets) longest = std::max(longest, target.marker.size());
  if (text.size() < longest - 1 + width) return at;
  const std::size_t last_start = text.size() - (longest - 1) - width;  // of a step
  if (last_start < at) return at;
  return at + std::min(to - at, last_start - at + 1) / width * width;
}

// Appends the places that a step's mask names where the marker stands whole.
inline void Verify(std::uint64_t mask, const char* data, std::size_t at, const PassTarget& target,
                   std::size_t base) {
  while (mask != 0) {
    const std::size_t place = at + std::size_t(__builtin_ctzll(mask));
    if (SameBytes(data + place, target.marker.data(), target.marker.size())) {
      target.hits->push_back(std::uint32_t(base + place));
    }
    mask &= mask - 1;
  }
}

#if defined(TDWL_PASS_X86)
// The steps of [at, end) for exactly N markers (or, with N == kMostMarkers, for `count` of them),
// every marker's bytes kept in registers: the common cases, one to four markers, unrolled.
template <std::size_t N>
std::size_t Sse2Steps(const char* data, std::size_t at, std::size_t end,
                      std::span<const PassTarget> targets, std::size_t base) {
  const std::size_t count = std::min(N, targets.size());
  __m128i firsts[N] = {}, lasts[N] = {};
  std::size_t tails[N] = {};
  for (std::size_t k = 0; k < count; ++k) {
    firsts[k] = _mm_set1_epi8(targets[k].marker.front());
    lasts[k] = _mm_set1_epi8(targets[k].marker.back());
    tails[k] = targets[k].marker.size() - 1;
  }
  for (; at < end; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    for (std::size_t k = 0; k < N; ++k) {
      if (N == kMostMarkers && k == count) break;
      const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + tails[k]));
      const auto mask = unsigned(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(here, firsts[k]), _mm_cmpeq_epi8(there, lasts[k]))));
      if (mask != 0) Verify(mask, data, at, targets[k], base);
    }
  }
  return at;
}

// Where a marker's first and last bytes stand, for 32 places from `at`.
__attribute__((target("avx2"))) inline std::uint32_t Avx2Candidates(const char* data,
                                                                    std::size_t at, __m256i here,
                                                                    __m256i first, __m256i last,
                                                                    std::size_t tail) {
  const __m256i there = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + tail));
  return std::uint32_t(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpeq_epi8(here, first), _mm256_cmpeq_epi8(there, last))));
}

// Sixty-four places a step, in two halves whose masks are joined: one branch a step and marker,
// where places with a hit are rare next to those without.
template <std::size_t N>
__attribute__((target("avx2"))) std::size_t Avx2Steps(const char* data, std::size_t at,
                                                      std::size_t end,
                                                      std::span<const PassTarget> targets,
                                                      std::size_t base) {
  const std::size_t count = std::min(N, targets.size());
  __m256i firsts[N] = {}, lasts[N] = {};
  std::size_t tails[N] = {};
  for (std::size_t k = 0; k < count; ++k) {
    firsts[k] = _mm256_set1_epi8(targets[k].marker.front());
    lasts[k] = _mm256_set1_epi8(targets[k].marker.back());
    tails[k] = targets[k].marker.size() - 1;
  }
  for (; at < end; at += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
    for (std::size_t k = 0; k < N; ++k) {
      if (N == kMostMarkers && k == count) break;
      const std::uint64_t mask =
          Avx2Candidates(data, at, low, firsts[k], lasts[k], tails[k]) |
          std::uint64_t(Avx2Candidates(data, at + 32, high, firsts[k], lasts[k], tails[k])) << 32;
      if (mask != 0) Verify(mask, data, at, targets[k], base);
    }
  }
  return at;
}

// Calls steps with the number of markers as a constant: one to four, or any up to kMostMarkers.
template <typename Steps>
std::size_t ByCount(std::size_t count, Steps steps) {
  switch (count) {
    case 1:
      return steps(std::integral_constant<std::size_t, 1>{});
    case 2:
      return steps(std::integral_constant<std::size_t, 2>{});
    case 3:
      return steps(std::integral_constant<std::size_t, 3>{});
    case 4:
      return steps(std::integral_constant<std::size_t, 4>{});
    default:
      return steps(std::integral_constant<std::size_t, kMostMarkers>{});
  }
}

void Sse2Pass(std::string_view text, std::size_t at, std::size_t to,
              std::span<const PassTarget> targets, std::size_t base) {
  const std::size_t end = VectorEnd(text, at, to, targets, 16);
  at = ByCount(targets.size(), [&](auto n) {
    return Sse2Steps<decltype(n)::value>(text.data(), at, end, targets, base);
  });
  PlainPass(text, at, to, targets, base);
}

void Avx2Pass(std::string_view text, std::size_t at, std::size_t to,
              std::span<const PassTarget> targets, std::size_t base) {
  const std::size_t end = VectorEnd(text, at, to, targets, 64);
  at = ByCount(targets.size(), [&](auto n) {
    return Avx2Steps<decltype(n)::value>(text.data(), at, end, targets, base);
  });
  Sse2Pass(text, at, to, targets, base);
}
#endif

std::span<const PassKernel> DetectKernels() {
#if defined(TDWL_PASS_X86)
  static constexpr std::array<PassKernel, 3> all = {PassKernel::Plain, PassKernel::Sse2,
                                                    PassKernel::Avx2};
  __builtin_cpu_init();
  return std::span(all).first(__builtin_cpu_supports("avx2") ? 3 : 2);
#else
  static constexpr std::array<PassKernel, 1> plain = {PassKernel::Plain};
  return plain;
#endif
}

}  // namespace

std::span<const PassKernel> AvailablePassKernels() {
  static const std::span<const PassKernel> kernels = DetectKernels();
  return kernels;
}

void FindInOnePass(PassKernel kernel, std::string_view text, std::size_t from, std::size_t to,
                   std::span<const PassTarget> targets, std::size_t base) {
  to = std::min(to, text.size());
  if (from >= to || targets.empty()) return;
  if (targets.size() > kMostMarkers) {
    FindInOnePass(kernel, text, from, to, targets.first(kMostMarkers), base);
    FindInOnePass(kernel, text, from, to, targets.subspan(kMostMarkers), base);
    return;
  }
  switch (kernel) {
#if defined(TDWL_PASS_X86)
    case PassKernel::Avx2:
      return Avx2Pass(text, from, to, targets, base);
    case PassKernel::Sse2:
      return Sse2Pass(text, from, to, targets, base);
#endif
    default:
      return PlainPass(text, from, to, targets, base);
  }
}

void FindInOnePass(std::string_view text, std::size_t from, std::size_t to,
                   std::span<const PassTarget> targets, std::size_t base) {
  static const PassKernel best = AvailablePassKernels().back();
  FindInOnePass(best, text, from, to, targets, base);
}

}  // namespace tdwl
