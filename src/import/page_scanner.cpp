#include "import/page_scanner.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "import/char_filter.h"

namespace tdwl {

namespace {

std::size_t SearchBytes(std::string_view haystack, std::size_t from, std::string_view needle) {
  if (needle.empty() || from >= haystack.size()) return std::string_view::npos;
#if defined(_WIN32)
  auto it = std::search(haystack.begin() + from, haystack.end(),
                        std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return it == haystack.end() ? std::string_view::npos : std::size_t(it - haystack.begin());
#else
  const void* hit =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return hit ? std::size_t(static_cast<const char*>(hit) - haystack.data())
             : std::string_view::npos;
#endif
}

}  // namespace

void PageScanner::SetPage(std::string page) {
  // Positions are 32-bit; leave headroom for position + step.
  if (page.size() > std::size_t(std::numeric_limits<ScanPosition>::max() - 1024)) {
    throw ScanError("page of " + std::to_string(page.size()) + " bytes is too large to read");
  }
  page_ = std::move(page);
  start_ = 0;
  for (auto& memo : memos_) memo.valid = false;
}

std::string_view PageScanner::Remaining() const { return std::string_view(page_).substr(start_); }

std::size_t PageScanner::FindFrom(std::string_view marker, std::size_t from) {
  for (auto& memo : memos_) {
    if (memo.valid && memo.marker == marker && from >= memo.searched_from &&
        (memo.found_at == std::string_view::npos || memo.found_at >= from)) {
      return memo.found_at;
    }
  }
  const std::size_t found = SearchBytes(page_, from, marker);
  auto existing = std::find_if(memos_.begin(), memos_.end(),
                               [&](const SearchMemo& m) { return m.valid && m.marker == marker; });
  SearchMemo& memo = existing != memos_.end() ? *existing : memos_[next_memo_++ % memos_.size()];
  memo.marker.assign(marker);
  memo.searched_from = from;
  memo.found_at = found;
  memo.valid = true;
  return found;
}

ScanPosition PageScanner::FindMarker(std::string_view marker) {
  const std::size_t found = FindFrom(marker, start_);
  position_ = found == std::string_view::npos ? 0 : ScanPosition(found - start_ + 1);
  return position_;
}

bool PageScanner::Holds(std::string_view marker, ScanPosition from) {
  const std::size_t offset = from > 1 ? std::size_t(from - 1) : 0;
  if (offset >= page_.size() - start_) return false;
  return FindFrom(marker, start_ + offset) != std::string_view::npos;
}

std::string_view PageScanner::CaptureUntil(int step, char terminator) {
  const std::size_t length = page_.size() - start_;
  if (length == 0) {
    throw ScanError(page_.empty() ? "the page is empty: it holds no quote values"
                                  : "the page ends before all its quote values were read");
  }
  const std::int64_t past_end = std::int64_t(length) + 1;
  const std::int64_t first = std::max<std::int64_t>(1, std::int64_t(position_) + step);
  if (first >= past_end) {
    position_ = ScanPosition(past_end);
    return {};
  }
  const std::size_t begin = start_ + std::size_t(first - 1);
  const void* hit = std::memchr(page_.data() + begin, terminator, page_.size() - begin);
  const std::size_t end =
      hit ? std::size_t(static_cast<const char*>(hit) - page_.data()) : page_.size();
  position_ = hit ? ScanPosition(end - start_ + 1) : ScanPosition(past_end);
  return std::string_view(page_).substr(begin, end - begin);
}

void PageScanner::ConsumeScanned() {
  if (position_ <= 0) return;
  start_ += std::min(std::size_t(position_), page_.size() - start_);
}

void PageScanner::SkipToMarker(std::string_view marker) {
  FindMarker(marker);
  ConsumeScanned();
}

std::string PageScanner::ReadNumericField(std::string_view marker, int step, char terminator) {
  FindMarker(marker);
  std::string value = StripNonNumeric(CaptureUntil(step, terminator));
  ConsumeScanned();
  return value;
}

}  // namespace tdwl
