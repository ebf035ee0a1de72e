#include "import/reply_body.h"

#include <algorithm>

namespace tdwl {

namespace {

constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

}  // namespace

void ReplyBody::Reserve(std::size_t bytes) {
  if (blocks_.empty()) blocks_.emplace_back();
  blocks_.back().reserve(blocks_.back().size() + bytes);
}

void ReplyBody::Append(std::string_view bytes) {
  size_ += bytes.size();
  while (!bytes.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back().reserve(kBlockBytes);
    }
    std::string& block = blocks_.back();
    const std::size_t part = std::min(bytes.size(), block.capacity() - block.size());
    block.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
  }
}

std::string ReplyBody::Take() {
  std::string whole;
  if (blocks_.size() == 1) {
    whole = std::move(blocks_.front());
  } else {
    whole.reserve(size_);
    for (std::string& block : blocks_) {
      whole += block;
      std::string().swap(block);
    }
  }
  Clear();
  return whole;
}

void ReplyBody::Clear() {
  blocks_.clear();
  size_ = 0;
}

}  // namespace tdwl
