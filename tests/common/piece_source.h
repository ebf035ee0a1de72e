#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/page_source.h"

namespace tdwl::testing {

// A page handed out in pieces as a fetch hands on a body: the sizes in turn, cycled, at least one
// byte each.
class PieceSource : public PageSource {
 public:
  PieceSource(std::string_view page, std::vector<std::size_t> sizes)
      : page_(page), sizes_(std::move(sizes)) {}

  bool ReadMore(std::string& to) override {
    if (handed_ == page_.size()) return false;
    const std::size_t wanted = std::max<std::size_t>(1, sizes_[next_++ % sizes_.size()]);
    const std::size_t piece = std::min(wanted, page_.size() - handed_);
    to.append(page_.substr(handed_, piece));
    handed_ += piece;
    return true;
  }

  // The part of the page not handed out yet.
  std::string_view Unread() const { return page_.substr(handed_); }

 private:
  std::string_view page_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
  std::size_t handed_ = 0;
};

}  // namespace tdwl::testing
