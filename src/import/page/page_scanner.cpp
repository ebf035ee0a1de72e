#include "import/page/page_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "import/page/char_filter.h"
#include "import/page/marker_pass.h"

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

// The part of the page looked at ahead of the reading at a time: a few dozen rows, warm in the
// cache while they are read.
constexpr std::size_t kLookBytes = std::size_t(16) << 10;

}  // namespace

void PageScanner::ResetPage() {
  buffer_.clear();
  base_ = 0;
  start_ = 0;
  source_ = nullptr;
  looked_to_ = 0;
  for (Tracked& tracked : tracked_) tracked.valid = false;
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

PageScanner::Tracked& PageScanner::Track(std::string_view marker) {
  ++asked_;
  // Mostly the marker asked for last, as a row's cells are read one after the other.
  if (Tracked& last = tracked_[last_tracked_];
      last.valid && last.marker.size() == marker.size() &&
      SameBytes(last.marker.data(), marker.data(), marker.size())) {
    last.used = asked_;
    return last;
  }
  Tracked* slot = &tracked_[0];
  for (Tracked& tracked : tracked_) {
    if (tracked.valid && tracked.marker.size() == marker.size() &&
        SameBytes(tracked.marker.data(), marker.data(), marker.size())) {
      tracked.used = asked_;
      last_tracked_ = std::size_t(&tracked - tracked_.data());
      return tracked;
    }
    if (!tracked.valid || (slot->valid && tracked.used < slot->used)) slot = &tracked;
  }
  // A marker not tracked yet (or again, after others took its place): the part the others have
  // been looked for in is looked at for it alone.
  Tracked& tracked = *slot;
  tracked.marker.assign(marker);
  tracked.hits.clear();
  tracked.next = 0;
  tracked.used = asked_;
  tracked.valid = true;
  last_tracked_ = std::size_t(&tracked - tracked_.data());
  if (looked_to_ > start_) {
    Reach(looked_to_ + marker.size() - 1);
    const PassTarget target{tracked.marker, &tracked.hits};
    FindInOnePass(buffer_, start_ - base_, looked_to_ - base_, {&target, 1}, base_);
  }
  return tracked;
}

bool PageScanner::LookFurther() {
  looked_to_ = std::max(looked_to_, start_);
  std::size_t longest = 1;
  for (const Tracked& tracked : tracked_) {
    if (tracked.valid) longest = std::max(longest, tracked.marker.size());
  }
  // Only places where every marker would lie wholly inside what is held; all once the page ended.
  std::size_t to = source_ ? HeldEnd() - std::min(HeldEnd(), longest - 1) : HeldEnd();
  if (to <= looked_to_) {
    if (!source_) return false;
    Pull();
    return true;
  }
  to = std::min(to, looked_to_ + kLookBytes);
  std::array<PassTarget, std::tuple_size_v<decltype(tracked_)>> targets;
  std::size_t count = 0;
  for (Tracked& tracked : tracked_) {
    if (tracked.valid) targets[count++] = {tracked.marker, &tracked.hits};
  }
  FindInOnePass(buffer_, looked_to_ - base_, to - base_, std::span(targets).first(count), base_);
  looked_to_ = to;
  return true;
}

void PageScanner::PassOver(Tracked& tracked) {
  std::vector<std::uint32_t>& hits = tracked.hits;
  while (tracked.next < hits.size() && hits[tracked.next] < start_) ++tracked.next;
  if (tracked.next >= 4096 && tracked.next >= hits.size() / 2) {
    hits.erase(hits.begin(), hits.begin() + std::ptrdiff_t(tracked.next));
    tracked.next = 0;
  }
}

std::size_t PageScanner::FindFrom(std::string_view marker, std::size_t from) {
  if (marker.empty()) return kNotFound;
  Tracked& tracked = Track(marker);
  for (;;) {
    PassOver(tracked);
    const std::vector<std::uint32_t>& hits = tracked.hits;
    if (tracked.next < hits.size()) {
      if (hits[tracked.next] >= from) return hits[tracked.next];
      const auto found = std::lower_bound(hits.begin() + std::ptrdiff_t(tracked.next), hits.end(),
                                          std::uint32_t(std::min<std::size_t>(from, UINT32_MAX)));
      if (found != hits.end()) return *found;
    }
    if (!LookFurther()) return kNotFound;
  }
}

PageScanner::Stretch PageScanner::StretchTo(std::string_view marker, ScanPosition end) {
  Tracked& tracked = Track(marker);
  std::size_t to = HeldEnd();
  if (end > 0) {
    to = start_ + std::size_t(end) - 1;
    Reach(to);
    to = std::min(to, HeldEnd());
  } else {
    while (Pull()) {
    }
    to = HeldEnd();
  }
  // Every place of the marker that starts before `to` into its hits.
  while (looked_to_ < to && LookFurther()) {
  }
  PassOver(tracked);
  const std::vector<std::uint32_t>& hits = tracked.hits;
  const auto from = hits.begin() + std::ptrdiff_t(tracked.next);
  const auto until = std::lower_bound(from, hits.end(), std::uint32_t(to));
  return {std::string_view(buffer_).substr(start_ - base_, to - start_),
          std::span<const std::uint32_t>(hits.data() + (from - hits.begin()),
                                         std::size_t(until - from)),
          start_};
}

PageScanner::Stretch PageScanner::Found(std::string_view marker) {
  Tracked& tracked = Track(marker);
  PassOver(tracked);
  const std::vector<std::uint32_t>& hits = tracked.hits;
  return {Remaining(),
          std::span<const std::uint32_t>(hits.data() + tracked.next, hits.size() - tracked.next),
          start_};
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
  if (start_ == HeldEnd() && AtEnd()) {
    throw ScanError(HeldEnd() == 0 ? "the page is empty: it holds no quote values"
                                   : "the page ends before all its quote values were read");
  }
  const std::int64_t first = std::max<std::int64_t>(1, std::int64_t(position_) + step);
  const std::size_t begin = start_ + std::size_t(first - 1);
  if (begin >= HeldEnd() && !Reach(begin + 1)) {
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

void PageScanner::ConsumeScanned() { ConsumeThrough(position_); }

void PageScanner::ConsumeThrough(ScanPosition through) {
  if (through <= 0) return;
  const std::size_t end = start_ + std::size_t(through);
  if (end > HeldEnd()) Reach(end);
  start_ = std::min(end, HeldEnd());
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
