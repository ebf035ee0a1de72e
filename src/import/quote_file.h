#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import/quote_text.h"
#include "import/stop_flag.h"

namespace tdwl {

class QuoteFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps of writing a quote file, in order. The lines go to a temporary file beside the target,
// which is renamed over the earlier file once complete: until Renamed, the commit point, the
// earlier file stays as it was.
enum class QuoteFileStep { Created, Written, Synced, Closed, Renamed };

struct QuoteFileOptions {
  // Checked after every step before the rename (and between pieces of the lines): once set, the
  // temporary file is removed and nothing is published.
  StopFlag* stop = nullptr;
  // Told after each step, on the writing thread.
  std::function<void(QuoteFileStep)> on_step;
  // Told of temporary names found taken and passed over.
  std::function<void(std::string_view)> log;
};

enum class QuoteFileOutcome { Published, Stopped };

// Writes the text (or the lines, each followed by CR LF), as the file `name` in `directory`,
// replacing a file of that name. A failed or stopped write, or the program ending during the write,
// leaves the earlier file as it was and no partial file under the name. Throws QuoteFileError with
// the cause.
QuoteFileOutcome WriteQuoteFile(const std::filesystem::path& directory, const std::string& name,
                                const QuoteText& text, const QuoteFileOptions& options = {});
QuoteFileOutcome WriteQuoteFile(const std::filesystem::path& directory, const std::string& name,
                                const std::vector<std::string>& lines,
                                const QuoteFileOptions& options = {});

// The temporary names, ".NAME.part-PID-N": the process that writes, and the attempt N counted
// from 0; a taken name is passed over for the next one.
inline constexpr int kTemporaryNameAttempts = 16;
std::string TemporaryFileName(std::string_view name, long pid, int attempt);
// The pid that a temporary name of a quote file ("Am" or "Me", digits and dots, ".txt") carries;
// nothing for any other name.
std::optional<long> TemporaryFileOwner(std::string_view file_name);

// Removes the temporary files in `directory` that a program killed while writing left behind:
// only regular files of the names above that no writer holds open and that are at least
// kLeftoverAge old. The name's pid says nothing here: a process of another PID namespace or
// another machine sharing the folder is invisible from this one. Returns their names; never
// throws (what cannot be read or removed stays).
inline constexpr std::chrono::hours kLeftoverAge{1};
std::vector<std::string> RemoveLeftoverTemporaryFiles(const std::filesystem::path& directory);

}  // namespace tdwl
