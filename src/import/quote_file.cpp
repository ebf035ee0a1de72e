#include "import/quote_file.h"

#include <charconv>
#include <system_error>

#include "import/platform_files.h"

namespace tdwl {

namespace {

namespace fs = std::filesystem;

// Lines are written in pieces of about this size; the stop request is checked between them.
constexpr std::size_t kPieceBytes = 1 << 16;
constexpr std::string_view kPartTag = ".part-";

std::string Cause(const char* what, const fs::path& path, const std::error_code& error) {
  return std::string("cannot ") + what + " " + path.string() + ": " + error.message();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsQuoteFileName(std::string_view name) {
  if (name.size() < 6 || !name.ends_with(".txt")) return false;
  if (!name.starts_with("Am") && !name.starts_with("Me")) return false;
  for (char c : name.substr(2, name.size() - 6)) {
    if (c != '.' && !IsDigit(c)) return false;
  }
  return true;
}

// Digits only, no sign.
std::optional<long> Number(std::string_view text) {
  if (text.empty() || !IsDigit(text.front())) return {};
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// One write of one quote file; the temporary file goes unless it was renamed.
class QuoteFileWrite {
 public:
  QuoteFileWrite(const fs::path& directory, const std::string& name,
                 const QuoteFileOptions& options)
      : target_(directory / name), name_(name), options_(options) {}

  ~QuoteFileWrite() {
    file_.reset();
    if (!temporary_.empty() && !renamed_) {
      std::error_code ignored;
      fs::remove(temporary_, ignored);
    }
  }

  QuoteFileOutcome Write(const QuoteText& text) {
    Create();
    if (!Proceed(QuoteFileStep::Created)) return QuoteFileOutcome::Stopped;
    for (std::string_view block : text.Blocks()) {
      while (!block.empty()) {
        const std::string_view piece = block.substr(0, kPieceBytes);
        Check(file_->Write(piece), "write");
        block.remove_prefix(piece.size());
        if (Stopped()) return QuoteFileOutcome::Stopped;
      }
    }
    if (!Proceed(QuoteFileStep::Written)) return QuoteFileOutcome::Stopped;
    Check(file_->Sync(), "write");
    if (!Proceed(QuoteFileStep::Synced)) return QuoteFileOutcome::Stopped;
    Check(file_->Close(), "write");
    if (!Proceed(QuoteFileStep::Closed)) return QuoteFileOutcome::Stopped;
    if (const std::error_code error = platform::ReplaceFile(temporary_, target_)) {
      throw QuoteFileError(Cause("replace", target_, error));
    }
    renamed_ = true;
    if (options_.on_step) options_.on_step(QuoteFileStep::Renamed);
    return QuoteFileOutcome::Published;
  }

 private:
  // The first free temporary name; a taken one (a leftover of an earlier process of our id, or a
  // live one of another PID namespace) is passed over, since only old, unheld leftovers go.
  void Create() {
    const long pid = platform::CurrentProcessId();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      const fs::path candidate = target_.parent_path() / TemporaryFileName(name_, pid, attempt);
      std::error_code error;
      auto file = std::make_unique<platform::NewFile>(candidate, error);
      if (file->is_open()) {
        temporary_ = candidate;
        file_ = std::move(file);
        return;
      }
      if (error != std::errc::file_exists || attempt + 1 == kTemporaryNameAttempts) {
        throw QuoteFileError(Cause("create the temporary file", candidate, error));
      }
      if (options_.log) {
        options_.log("the temporary file " + candidate.string() + " exists; trying another name");
      }
    }
  }

  bool Stopped() const { return options_.stop && options_.stop->IsRequested(); }

  bool Proceed(QuoteFileStep step) {
    if (options_.on_step) options_.on_step(step);
    return !Stopped();
  }

  void Check(const std::error_code& error, const char* what) const {
    if (error) throw QuoteFileError(Cause(what, target_, error));
  }

  fs::path target_;
  std::string name_;
  const QuoteFileOptions& options_;
  fs::path temporary_;
  std::unique_ptr<platform::NewFile> file_;
  bool renamed_ = false;
};

// Begun and ended around the whole write, so that whoever stops the run can wait for it.
class FileWriteSection {
 public:
  explicit FileWriteSection(StopFlag* stop)
      : stop_(stop), begun_(!stop || stop->BeginFileWrite()) {}
  ~FileWriteSection() {
    if (stop_ && begun_) stop_->EndFileWrite();
  }
  FileWriteSection(const FileWriteSection&) = delete;
  FileWriteSection& operator=(const FileWriteSection&) = delete;
  bool begun() const { return begun_; }

 private:
  StopFlag* stop_;
  bool begun_;
};

}  // namespace

std::string TemporaryFileName(std::string_view name, long pid, int attempt) {
  // Appended rather than joined with operator+, which GCC 12 at -O3 takes for an overlapping copy.
  std::string temporary = ".";
  temporary.append(name).append(kPartTag).append(std::to_string(pid));
  temporary.append("-").append(std::to_string(attempt));
  return temporary;
}

std::optional<long> TemporaryFileOwner(std::string_view file_name) {
  if (!file_name.starts_with('.')) return {};
  const std::size_t tag = file_name.rfind(kPartTag);
  if (tag == std::string_view::npos || !IsQuoteFileName(file_name.substr(1, tag - 1))) return {};
  const std::string_view numbers = file_name.substr(tag + kPartTag.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !Number(numbers.substr(dash + 1))) return {};
  const std::optional<long> pid = Number(numbers.substr(0, dash));
  if (!pid || *pid <= 0) return {};
  return pid;
}

std::vector<std::string> RemoveLeftoverTemporaryFiles(const fs::path& directory) {
  std::vector<std::string> removed;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!TemporaryFileOwner(name)) continue;
    if (platform::RemoveAbandonedFile(it->path(), kLeftoverAge)) removed.push_back(name);
  }
  return removed;
}

QuoteFileOutcome WriteQuoteFile(const fs::path& directory, const std::string& name,
                                const QuoteText& text, const QuoteFileOptions& options) {
  const FileWriteSection section(options.stop);
  if (!section.begun()) return QuoteFileOutcome::Stopped;
  QuoteFileWrite write(directory, name, options);
  return write.Write(text);
}

QuoteFileOutcome WriteQuoteFile(const fs::path& directory, const std::string& name,
                                const std::vector<std::string>& lines,
                                const QuoteFileOptions& options) {
  QuoteText text;
  for (const std::string& line : lines) text.AddLine(line);
  return WriteQuoteFile(directory, name, text, options);
}

}  // namespace tdwl
