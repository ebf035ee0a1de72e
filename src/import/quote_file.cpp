#include "import/quote_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tdwl {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::filesystem::path TemporaryPath(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
  const long pid = 0;
#else
  const long pid = long(getpid());
#endif
  return target.parent_path() / (std::string(".") + target.filename().string() + ".part-" +
                                 std::to_string(pid) + "-" + std::to_string(counter++));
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
  if (std::fflush(file) != 0) throw QuoteFileError(Cause(path, "write", errno));
#if !defined(_WIN32)
  // The rename below must not publish a file whose bytes are still only in memory.
  if (fsync(fileno(file)) != 0) throw QuoteFileError(Cause(path, "write", errno));
#endif
}

}  // namespace

void WriteQuoteFile(const std::filesystem::path& directory, const std::string& name,
                    const std::vector<std::string>& lines) {
  const std::filesystem::path target = directory / name;
  const std::filesystem::path temporary = TemporaryPath(target);
  {
    // "x": never open a file that is already there (a link planted under our name).
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.string().c_str(), "wbx"));
    if (!file) throw QuoteFileError(Cause(target, "create", errno));
    try {
      WriteAll(file.get(), target, lines);
    } catch (...) {
      file.reset();
      std::remove(temporary.string().c_str());
      throw;
    }
    if (std::fclose(file.release()) != 0) {
      const int error = errno;
      std::remove(temporary.string().c_str());
      throw QuoteFileError(Cause(target, "write", error));
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::remove(temporary.string().c_str());
    throw QuoteFileError("cannot replace " + target.string() + ": " + error.message());
  }
}

}  // namespace tdwl
