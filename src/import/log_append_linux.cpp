#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "import/log_append.h"

namespace tdwl {

namespace {

std::string Cause(const char* what, const std::filesystem::path& path, int error) {
  return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(error);
}

std::string NotAFile(const std::filesystem::path& path) {
  return "cannot write " + path.string() + ": not a regular file";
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

// Never waits: O_NONBLOCK makes a FIFO without a reader fail at once instead of hanging, and
// O_NOCTTY keeps a terminal from becoming ours. What was opened is checked after.
int OpenForAppend(const std::filesystem::path& file) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A line cut short by a full disk stays without its line break: the next line then starts on a
// line of its own rather than being glued onto the fragment.
bool EndsMidLine(int reader, off_t size) {
  if (size <= 0) return false;
  char last = '\n';
  return ::pread(reader, &last, 1, size - 1) == 1 && last != '\n';
}

// Takes a line that did not fit back out of the file, when nothing was appended after it.
void TakeBack(int fd, std::size_t written) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat now {};
  if (end < 0 || ::fstat(fd, &now) != 0 || now.st_size != end) return;
  (void)::ftruncate(fd, end - off_t(written));
}

// The writers of the log take turns through a lock on it, so that what one finds at the end is
// still the end when it writes. A lock that someone holds for longer than a moment is not waited
// for: the line then goes out without it.
bool LockBriefly(int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

std::optional<std::string> AppendLogLine(const std::filesystem::path& file, std::string_view line,
                                         std::uintmax_t rotate_at) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();

  // Not even opened when the name is a FIFO, a device or a folder: opening some devices acts.
  struct stat named {};
  if (::stat(file.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) return NotAFile(file);

  Descriptor fd(-1);
  struct stat opened {};
  const auto open = [&]() -> std::optional<std::string> {
    fd.Reset(OpenForAppend(file));
    if (fd.get() < 0) return Cause("open", file, errno);
    if (::fstat(fd.get(), &opened) != 0) return Cause("open", file, errno);
    if (!S_ISREG(opened.st_mode)) return NotAFile(file);
    return std::nullopt;
  };
  if (auto problem = open()) return problem;
  bool locked = LockBriefly(fd.get());

  std::string text = std::string(line) + "\n";
  if (locked && opened.st_size > 0 && std::uintmax_t(opened.st_size) + text.size() > rotate_at) {
    // Only the first of several writers that find the file full renames it: the others see that
    // the name no longer leads to the file they opened, and append to the new one.
    if (::stat(file.c_str(), &named) == 0 && SameFile(named, opened)) {
      const std::filesystem::path old_copy = file.string() + ".1";
      if (std::rename(file.c_str(), old_copy.c_str()) != 0) return Cause("rotate", file, errno);
    }
    if (auto problem = open()) return problem;  // closing the old one released its lock
    locked = LockBriefly(fd.get());
  }

  {
    // The appending descriptor is write-only; a second one reads the last byte.
    Descriptor reader(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat read_one {};
    if (reader.get() >= 0 && ::fstat(reader.get(), &read_one) == 0 && SameFile(read_one, opened) &&
        EndsMidLine(reader.get(), read_one.st_size)) {
      text.insert(text.begin(), '\n');
    }
  }

  // One write with O_APPEND: the line lands whole at the end, whoever else appends.
  ssize_t written;
  do {
    written = ::write(fd.get(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return Cause("write", file, errno);
  if (std::size_t(written) != text.size()) {
    if (locked) TakeBack(fd.get(), std::size_t(written));
    return Cause("write", file, ENOSPC);
  }
  return std::nullopt;
}

}  // namespace tdwl
