#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import/net/page_source.h"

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
// The page may still be arriving: the scanner holds only the part of it that has not been
// consumed yet, and where a search or a capture needs bytes that have not come it waits for them
// (it asks its source for more). Nothing is decided before it must be: a marker is missing, and a
// capture ends without its terminator, only once the page has ended. Every answer is therefore
// the one the whole page would give. "Cutting the front off" moves a start index; the bytes
// before it are dropped as more arrive, so reading a page is one pass over it.
//
// The markers asked for are looked for together, in one pass over each block of the page as it
// comes (marker_pass.h), and their places kept: a search is a look-up in them, so the page is
// passed over once however many markers are read by, and asking again for a marker that lies
// ahead, or that is missing, costs nothing.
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
  // The same for a page that arrives from `source` while it is read. The source must outlive
  // the reading; what it throws passes through the scanner's operations.
  void SetPage(PageSource& source);

  ScanPosition FindMarker(std::string_view marker);
  // Whether the marker occurs in the remaining text at or after the 1-based position `from`.
  // Changes neither the text nor the position; the search is remembered like FindMarker's.
  bool Holds(std::string_view marker, ScanPosition from = 1);
  // The raw text from position + step up to, not including, the terminator. Valid until the
  // scanner's next operation.
  std::string_view CaptureUntil(int step, char terminator);
  void ConsumeScanned();
  // Consumes the remaining text through the 1-based position `through`, as far as it is held.
  void ConsumeThrough(ScanPosition through);
  void SkipToMarker(std::string_view marker);
  std::string ReadNumericField(std::string_view marker, int step, char terminator);
  // The same into `value`, whose room is used again.
  void ReadNumericField(std::string& value, std::string_view marker, int step, char terminator);

  // Whether the remaining text is empty: all of the page consumed and the page ended.
  bool AtEnd();
  // Consumes the rest of the page to its end, dropping it as it arrives.
  void ConsumeToEnd();

  // The remaining text up to, not including, the 1-based position `end` that FindMarker gave
  // (0: to the page's end, which is then waited for), held whole, and the places of `marker`
  // that start in it, as absolute indices: text[0] stands at `first`. Changes neither the text
  // nor the position; valid until the scanner's next operation. A row's cells are read from it
  // in one step instead of one search and capture a cell.
  struct Stretch {
    std::string_view text;
    std::span<const std::uint32_t> hits;
    std::size_t first = 0;
  };
  Stretch StretchTo(std::string_view marker, ScanPosition end);
  // The remaining text held now and the places of `marker` the pass has found in it so far,
  // without pulling more or looking further: a reader that walks many rows at once learns where
  // the rows it can read whole end. Changes neither the text nor the position; valid until the
  // scanner's next operation.
  Stretch Found(std::string_view marker);

  // The part of the remaining text held now; all of it once the page has ended, and always for a
  // page set whole.
  std::string_view Remaining() const;
  ScanPosition Position() const { return position_; }

 private:
  // A marker asked for on this page, and where it stands in the part looked at so far.
  struct Tracked {
    std::string marker;
    std::vector<std::uint32_t> hits;  // absolute indices, increasing
    std::size_t next = 0;             // hits before it lie before the remaining text
    std::uint64_t used = 0;           // when it was asked for last
    bool valid = false;
  };

  // Absolute indices count from the page's first byte; the buffer holds [base_, HeldEnd()).
  std::size_t HeldEnd() const { return base_ + buffer_.size(); }
  // More bytes of the page into the buffer; false at the page's end.
  bool Pull();
  // Pulls until the bytes before the absolute index `end` are held; false when the page ends
  // before.
  bool Reach(std::size_t end);
  // Passes over the hits before the remaining text, and lets go of them once they are many, so
  // that a page of millions of markers keeps only those ahead.
  void PassOver(Tracked& tracked);
  std::size_t FindFrom(std::string_view marker, std::size_t from);
  Tracked& Track(std::string_view marker);
  // Looks further for every tracked marker at once; false once the whole page has been looked at.
  bool LookFurther();
  void ResetPage();

  std::string buffer_;
  std::size_t base_ = 0;          // absolute index of buffer_[0]
  std::size_t start_ = 0;         // absolute index of the remaining text's first character
  PageSource* source_ = nullptr;  // null once the page has ended
  ScanPosition position_ = 0;
  // Every occurrence of every tracked marker that starts before this absolute index and not
  // before the remaining text is in its hits.
  std::size_t looked_to_ = 0;
  std::array<Tracked, 4> tracked_{};
  std::size_t last_tracked_ = 0;  // the one asked for last
  std::uint64_t asked_ = 0;
};

}  // namespace tdwl
