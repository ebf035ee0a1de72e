#include "import/quote_text.h"

namespace tdwl {

namespace {

// A new block is begun when a line could carry the last one past this size.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kRoomForALine = 4096;

}  // namespace

std::string& QuoteText::BeginLine() {
  if (blocks_.empty() || blocks_.back().size() + kRoomForALine > kBlockBytes) {
    blocks_.emplace_back().reserve(kBlockBytes);
  }
  return blocks_.back();
}

void QuoteText::EndLine() {
  blocks_.back() += "\r\n";
  ++lines_;
}

void QuoteText::AddLine(std::string_view line) {
  BeginLine() += line;
  EndLine();
}

void QuoteText::Clear() {
  blocks_.clear();
  lines_ = 0;
}

}  // namespace tdwl
