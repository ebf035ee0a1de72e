#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "import/log_append.h"

namespace tdwl {

namespace {

std::string Cause(const char* what, const std::filesystem::path& path, int error) {
  return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(error);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForAppend(const std::filesystem::path& file) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> AppendLogLine(const std::filesystem::path& file, std::string_view line,
                                         std::uintmax_t rotate_at) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  const std::string text = std::string(line) + "\n";
  Descriptor fd(OpenForAppend(file));
  if (fd.get() < 0) return Cause("open", file, errno);

  struct stat opened {};
  if (::fstat(fd.get(), &opened) == 0 && opened.st_size > 0 &&
      std::uintmax_t(opened.st_size) + text.size() > rotate_at) {
    // Only the first of several writers that find the file full renames it: the others see that
    // the name no longer leads to the file they opened, and append to the new one.
    ::flock(fd.get(), LOCK_EX);
    struct stat named {};
    if (::stat(file.c_str(), &named) == 0 && SameFile(named, opened)) {
      const std::filesystem::path old_copy = file.string() + ".1";
      if (std::rename(file.c_str(), old_copy.c_str()) != 0) return Cause("rotate", file, errno);
    }
    fd.Reset(OpenForAppend(file));  // closing the old one releases the lock
    if (fd.get() < 0) return Cause("open", file, errno);
  }

  // One write with O_APPEND: the line lands whole at the end, whoever else appends.
  ssize_t written;
  do {
    written = ::write(fd.get(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return Cause("write", file, errno);
  if (std::size_t(written) != text.size()) return Cause("write", file, ENOSPC);
  return std::nullopt;
}

}  // namespace tdwl
