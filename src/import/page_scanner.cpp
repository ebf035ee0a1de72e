#include "import/page_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "import/char_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tdwl {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;
// Positions are 32-bit; leave headroom for position + step.
constexpr std::size_t kMostPageBytes = std::size_t(std::numeric_limits<ScanPosition>::max() - 1024);
// The consumed front of the buffer is dropped once it is this large and at least half of it, so
// that the buffer stays small and warm and each byte is moved at most a few times.
constexpr std::size_t kDropBytes = std::size_t(64) << 10;

ScanError TooLarge(std::size_t bytes) {
  return ScanError("page of " + std::to_string(bytes) + " bytes is too large to read");
}

// Markers and terminators mostly stand a few bytes ahead: those are looked at one by one, which
// is quicker than a call to memchr, before memchr takes the rest.
constexpr std::size_t kNearBytes = 32;

// The first `byte` in [at, end), or nullptr.
const char* FindByte(const char* at, const char* end, char byte) {
  for (const char* near_end = std::min(end, at + kNearBytes); at < near_end; ++at) {
    if (*at == byte) return at;
  }
  return at < end ? static_cast<const char*>(std::memchr(at, byte, std::size_t(end - at)))
                  : nullptr;
}

// Whether the n bytes at a and b are the same. Markers are a few bytes long and compared millions
// of times a page: two overlapping word loads do it without a call.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  const auto load8 = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  const auto load4 = [](const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  if (n >= 8 && n <= 16) {
    return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4 && n < 8) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  return std::memcmp(a, b, n) == 0;
}

// The leftmost occurrence of the needle at or after `from`. Sixteen places are looked at in one
// step: where both the needle's first and its last byte stand at the right distance, the bytes
// between are compared. Markers are a few bytes long and mostly stand a few dozen bytes ahead,
// so this needs no set-up per search.
std::size_t FindBytes(std::string_view haystack, std::size_t from, std::string_view needle) {
  if (needle.empty() || from >= haystack.size() || haystack.size() - from < needle.size()) {
    return kNotFound;
  }
  const char* const base = haystack.data();
  const std::size_t last = needle.size() - 1;
  const std::size_t starts_end = haystack.size() - last;  // one past the last possible start
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i first_byte = _mm_set1_epi8(needle.front());
  const __m128i last_byte = _mm_set1_epi8(needle.back());
  for (; at + 16 <= starts_end; at += 16) {
    const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + last));
    auto mask = unsigned(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(firsts, first_byte), _mm_cmpeq_epi8(lasts, last_byte))));
    while (mask != 0) {
      const std::size_t candidate = at + std::size_t(__builtin_ctz(mask));
      if (SameBytes(base + candidate, needle.data(), needle.size())) return candidate;
      mask &= mask - 1;
    }
  }
#endif
  for (; at < starts_end; ++at) {
    if (SameBytes(base + at, needle.data(), needle.size())) return at;
  }
  return kNotFound;
}

}  // namespace

void PageScanner::ResetPage() {
  buffer_.clear();
  base_ = 0;
  start_ = 0;
  source_ = nullptr;
  for (auto& memo : memos_) memo.valid = false;
}

void PageScanner::SetPage(std::string page) {
  if (page.size() > kMostPageBytes) throw TooLarge(page.size());
  ResetPage();
  buffer_ = std::move(page);
}

void PageScanner::SetPage(PageSource& source) {
  ResetPage();
  source_ = &source;
}

bool PageScanner::Pull() {
  if (!source_) return false;
  const std::size_t consumed = start_ - base_;
  if (consumed >= kDropBytes && consumed >= buffer_.size() / 2) {
    buffer_.erase(0, consumed);
    base_ = start_;
  }
  if (!source_->ReadMore(buffer_)) {
    source_ = nullptr;
    return false;
  }
  if (HeldEnd() > kMostPageBytes) throw TooLarge(HeldEnd());
  return true;
}

bool PageScanner::Reach(std::size_t end) {
  while (HeldEnd() < end) {
    if (!Pull()) return false;
  }
  return true;
}

std::string_view PageScanner::Remaining() const {
  return std::string_view(buffer_).substr(start_ - base_);
}

std::size_t PageScanner::Search(std::string_view marker, std::size_t from) {
  const std::size_t found = FindBytes(buffer_, from - base_, marker);
  return found == kNotFound ? kNotFound : base_ + found;
}

std::size_t PageScanner::FindFrom(std::string_view marker, std::size_t from) {
  if (marker.empty()) return kNotFound;
  SearchMemo* memo = nullptr;
  for (SearchMemo& m : memos_) {
    if (m.valid && m.marker.size() == marker.size() &&
        SameBytes(m.marker.data(), marker.data(), marker.size())) {
      memo = &m;
      break;
    }
  }
  if (memo && from >= memo->searched_from &&
      (memo->found_at == kNotFound || memo->found_at >= from)) {
    return memo->found_at;
  }
  std::size_t found = Search(marker, from);
  while (found == kNotFound) {
    const std::size_t held = HeldEnd();
    if (!Pull()) break;
    // An occurrence that the last search could not see whole begins in its last bytes.
    found = Search(marker, std::max(from, held - std::min(held, marker.size() - 1)));
  }
  if (!memo) {
    memo = &memos_[next_memo_++ % memos_.size()];
    memo->marker.assign(marker);
    memo->valid = true;
  }
  memo->searched_from = from;
  memo->found_at = found;
  return found;
}

ScanPosition PageScanner::FindMarker(std::string_view marker) {
  const std::size_t found = FindFrom(marker, start_);
  position_ = found == kNotFound ? 0 : ScanPosition(found - start_ + 1);
  return position_;
}

bool PageScanner::Holds(std::string_view marker, ScanPosition from) {
  const std::size_t offset = from > 1 ? std::size_t(from - 1) : 0;
  if (!Reach(start_ + offset + 1)) return false;
  return FindFrom(marker, start_ + offset) != kNotFound;
}

std::string_view PageScanner::CaptureUntil(int step, char terminator) {
  if (AtEnd()) {
    throw ScanError(HeldEnd() == 0 ? "the page is empty: it holds no quote values"
                                   : "the page ends before all its quote values were read");
  }
  const std::int64_t first = std::max<std::int64_t>(1, std::int64_t(position_) + step);
  const std::size_t begin = start_ + std::size_t(first - 1);
  if (!Reach(begin + 1)) {
    position_ = ScanPosition(HeldEnd() - start_ + 1);
    return {};
  }
  // Up to the terminator, or to the page's end when none comes.
  std::size_t end = begin;
  for (;;) {
    const char* held = buffer_.data() + (end - base_);
    if (const char* hit = FindByte(held, held + (HeldEnd() - end), terminator)) {
      end += std::size_t(hit - held);
      break;
    }
    end = HeldEnd();
    if (!Pull()) break;
  }
  position_ = ScanPosition(end - start_ + 1);
  return std::string_view(buffer_).substr(begin - base_, end - begin);
}

void PageScanner::ConsumeScanned() {
  if (position_ <= 0) return;
  const std::size_t through = start_ + std::size_t(position_);
  Reach(through);
  start_ = std::min(through, HeldEnd());
}

void PageScanner::SkipToMarker(std::string_view marker) {
  FindMarker(marker);
  ConsumeScanned();
}

std::string PageScanner::ReadNumericField(std::string_view marker, int step, char terminator) {
  std::string value;
  ReadNumericField(value, marker, step, terminator);
  return value;
}

void PageScanner::ReadNumericField(std::string& value, std::string_view marker, int step,
                                   char terminator) {
  FindMarker(marker);
  AssignNumeric(value, CaptureUntil(step, terminator));
  ConsumeScanned();
}

bool PageScanner::AtEnd() {
  while (start_ == HeldEnd()) {
    if (!Pull()) return true;
  }
  return false;
}

void PageScanner::ConsumeToEnd() {
  do {
    start_ = HeldEnd();
  } while (Pull());
}

}  // namespace tdwl
