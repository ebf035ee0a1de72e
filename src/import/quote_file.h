#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tdwl {

class QuoteFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the lines, each followed by CR LF, as the file `name` in `directory`, replacing a file of
// that name. The lines go to a temporary file beside it first, which is renamed over the old file
// once complete: a failed write, or the program ending during the write, leaves the earlier file
// as it was and no partial file. Throws QuoteFileError with the cause.
void WriteQuoteFile(const std::filesystem::path& directory, const std::string& name,
                    const std::vector<std::string>& lines);

}  // namespace tdwl
