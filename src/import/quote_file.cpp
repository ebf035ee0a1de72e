#include "import/quote_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_io.h"

namespace tdwl {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::filesystem::path TemporaryPath(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() /
         (std::string(".") + target.filename().string() + ".part-" +
          std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++));
}

std::string Cause(const std::filesystem::path& path, const char* what, int error) {
  return "cannot " + std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

void WriteAll(std::FILE* file, const std::filesystem::path& path,
              const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() ||
        std::fwrite("\r\n", 1, 2, file) != 2) {
      throw QuoteFileError(Cause(path, "write", errno));
    }
  }
  // The rename below must not publish a file whose bytes are still only in memory.
  if (!platform::FlushToDisk(file)) throw QuoteFileError(Cause(path, "write", errno));
}

}  // namespace

void WriteQuoteFile(const std::filesystem::path& directory, const std::string& name,
                    const std::vector<std::string>& lines) {
  const std::filesystem::path target = directory / name;
  const std::filesystem::path temporary = TemporaryPath(target);
  {
    // Never opens a file that is already there (a link planted under our name).
    std::unique_ptr<std::FILE, FileCloser> file(platform::CreateNewFile(temporary));
    if (!file) throw QuoteFileError(Cause(target, "create", errno));
    try {
      WriteAll(file.get(), target, lines);
    } catch (...) {
      file.reset();
      platform::RemoveFile(temporary);
      throw;
    }
    if (std::fclose(file.release()) != 0) {
      const int error = errno;
      platform::RemoveFile(temporary);
      throw QuoteFileError(Cause(target, "write", error));
    }
  }
  if (const auto error = platform::RenameOver(temporary, target)) {
    platform::RemoveFile(temporary);
    throw QuoteFileError("cannot replace " + target.string() + ": " + *error);
  }
}

}  // namespace tdwl
