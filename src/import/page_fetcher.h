#pragma once

#include <stdexcept>
#include <string>

namespace tdwl {

// A fetch that did not deliver a page; what() names the URL and the cause.
class FetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One HTTP GET per call; the body comes back byte for byte.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // Throws FetchError. A fetch cut short by the run's stop request also throws; the run tells the
  // two apart by its stop flag.
  virtual std::string FetchPage(const std::string& url) = 0;
};

}  // namespace tdwl
