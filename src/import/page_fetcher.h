#pragma once

#include <stdexcept>
#include <string>

#include "import/failure_kind.h"

namespace tdwl {

// A fetch that did not deliver a page; what() names the URL and the cause.
class FetchError : public std::runtime_error {
 public:
  explicit FetchError(const std::string& what, FailureKind kind = FailureKind::Other)
      : std::runtime_error(what), kind_(kind) {}
  FailureKind Kind() const { return kind_; }

 private:
  FailureKind kind_;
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
