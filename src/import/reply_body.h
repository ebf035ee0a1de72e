#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tdwl {

// A reply body as it arrives, held in blocks rather than one string that doubles: a string that
// grows from just under a size to twice it holds both copies at once, so a body of N bytes could
// take 2N of memory. Taken whole at the end, block by block, it takes little more than N.
class ReplyBody {
 public:
  // The reply's declared length: one block of that size, so the body is taken without a copy.
  void Reserve(std::size_t bytes);
  void Append(std::string_view bytes);
  std::size_t size() const { return size_; }
  // The body as one string; the blocks go as they are copied. Leaves the body empty.
  std::string Take();
  void Clear();

 private:
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
};

}  // namespace tdwl
