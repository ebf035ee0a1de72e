#pragma once

#include <stdexcept>

namespace tdwl::refdata {

// An error of the reference database; what() is the text shown to the user or logged, and it
// starts with the database file's name.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tdwl::refdata
