#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tdwl {

// 1-based position in the remaining text; 0 stands for a marker that was not found.
using ScanPosition = std::int32_t;

// A read that cannot be made (a capture on an empty remaining text).
class ScanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A page that holds none of the markers its layout reads by: an error or maintenance page served
// in place of the quotes. Thrown before anything of it is read.
class NotAQuotePage : public ScanError {
 public:
  using ScanError::ScanError;
};

// Reads values out of one page by searching for fixed markers, without parsing HTML.
//
// The page is kept whole; "cutting the front off" moves a start index, so reading a page is one
// pass over it. Searches remember where a marker was (or was not) found, so asking again for a
// marker that lies ahead, or that is missing, costs nothing.
//
// The end of the text: a capture never reads past the end of the remaining text. One that starts
// beyond the end, or reaches the end without meeting its terminator, ends at the end: it holds
// what lies between its start and the end, and the position stands one past the last character,
// so that consuming removes the whole remaining text. A capture on an empty remaining text fails
// with ScanError.
class PageScanner {
 public:
  // Replaces the page whole; the position stays as it was, as every read starts with a search.
  void SetPage(std::string page);

  ScanPosition FindMarker(std::string_view marker);
  // Whether the marker occurs in the remaining text at or after the 1-based position `from`.
  // Changes neither the text nor the position; the search is remembered like FindMarker's.
  bool Holds(std::string_view marker, ScanPosition from = 1);
  // The raw text from position + step up to, not including, the terminator. Valid until the next
  // SetPage.
  std::string_view CaptureUntil(int step, char terminator);
  void ConsumeScanned();
  void SkipToMarker(std::string_view marker);
  std::string ReadNumericField(std::string_view marker, int step, char terminator);

  std::string_view Remaining() const;
  ScanPosition Position() const { return position_; }

 private:
  struct SearchMemo {
    std::string marker;
    std::size_t searched_from = 0;  // absolute index the search began at
    std::size_t found_at = 0;       // absolute index, or npos
    bool valid = false;
  };

  std::size_t FindFrom(std::string_view marker, std::size_t from);

  std::string page_;
  std::size_t start_ = 0;  // absolute index of the remaining text's first character
  ScanPosition position_ = 0;
  std::array<SearchMemo, 4> memos_{};
  std::size_t next_memo_ = 0;
};

}  // namespace tdwl
