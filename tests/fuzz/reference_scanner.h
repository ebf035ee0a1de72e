#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tdwl::fuzz {

// The scanning rules taken literally: the remaining text is a string whose front is cut off, and
// every search starts from scratch. Slow, but obviously right; the fuzzers compare the real
// scanner with it. At the end of the text it follows the library's documented choice: a capture
// ends there and the position stands one past the last character.
class ReferenceScanner {
 public:
  void SetPage(std::string_view page) { text_ = std::string(page); }
  const std::string& Text() const { return text_; }
  std::int64_t Position() const { return position_; }

  std::int64_t FindMarker(std::string_view marker) {
    const std::size_t at = marker.empty() ? std::string::npos : text_.find(marker);
    position_ = at == std::string::npos ? 0 : std::int64_t(at) + 1;
    return position_;
  }

  // Whether the marker occurs at or after the 1-based position `from`; changes nothing.
  bool Holds(std::string_view marker, std::int64_t from = 1) const {
    const std::size_t offset = std::size_t(std::max<std::int64_t>(from, 1) - 1);
    return !marker.empty() && offset < text_.size() &&
           text_.find(marker, offset) != std::string::npos;
  }

  // nullopt where the read fails: a capture on an empty text.
  std::optional<std::string> CaptureUntil(int step, char terminator) {
    if (text_.empty()) return std::nullopt;
    const std::int64_t size = std::int64_t(text_.size());
    position_ = std::max<std::int64_t>(1, position_ + step);
    std::string capture;
    while (position_ <= size && text_[std::size_t(position_ - 1)] != terminator) {
      capture += text_[std::size_t(position_ - 1)];
      ++position_;
    }
    position_ = std::min(position_, size + 1);
    return capture;
  }

  void ConsumeScanned() {
    if (position_ > 0) text_.erase(0, std::size_t(std::min<std::int64_t>(position_, text_.size())));
  }

  void SkipToMarker(std::string_view marker) {
    FindMarker(marker);
    ConsumeScanned();
  }

  std::optional<std::string> ReadNumericField(std::string_view marker, int step, char terminator) {
    FindMarker(marker);
    std::optional<std::string> raw = CaptureUntil(step, terminator);
    if (!raw) return std::nullopt;
    ConsumeScanned();
    return Digits(*raw);
  }

  // The numeric filter, written out.
  static std::string Digits(std::string_view text) {
    std::string kept;
    for (char c : text) {
      if (c == '.' || (c >= '0' && c <= '9')) kept += c;
    }
    return kept;
  }

 private:
  std::string text_;
  std::int64_t position_ = 0;
};

}  // namespace tdwl::fuzz
