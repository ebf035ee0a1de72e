#include "refdata/file_start.h"

#include <system_error>

#include "refdata/database_error.h"

#if defined(_WIN32)
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "refdata/descriptor.h"
#endif

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;

struct KindName {
  fs::file_type type;
  const char* name;
};

constexpr KindName kKindNames[] = {
    {fs::file_type::directory, "a directory"}, {fs::file_type::fifo, "a FIFO (named pipe)"},
    {fs::file_type::socket, "a socket"},       {fs::file_type::character, "a character device"},
    {fs::file_type::block, "a block device"},
};

[[noreturn]] void Fail(const fs::path& path, const std::string& what) {
  throw DatabaseError(path.string() + ": " + what);
}

// Tells the kind from the name alone (stat, no open), so that nothing can wait on a FIFO or
// wake a device.
void RefuseUnlessRegular(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) Fail(path, "cannot open the file: " + error.message());
  if (status.type() == fs::file_type::regular) return;
  for (const KindName& kind : kKindNames) {
    if (kind.type == status.type()) Fail(path, std::string("not a regular file but ") + kind.name);
  }
  Fail(path, "not a regular file");
}

}  // namespace

#if defined(_WIN32)

std::string ReadFileStart(const fs::path& path, std::size_t count) {
  RefuseUnlessRegular(path);
  // The wide path, so that any file name opens.
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open the file");
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  if (in.bad()) Fail(path, "cannot read the file");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

#else

namespace {

[[noreturn]] void FailWithErrno(const fs::path& path, const char* action) {
  Fail(path, std::string(action) + ": " + std::generic_category().message(errno));
}

}  // namespace

std::string ReadFileStart(const fs::path& path, std::size_t count) {
  RefuseUnlessRegular(path);
  // The name may have been replaced since: O_NONBLOCK keeps a FIFO from holding the open, and
  // fstat checks what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) FailWithErrno(path, "cannot open the file");
  const Descriptor file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) FailWithErrno(path, "cannot read the file");
  if (!S_ISREG(opened.st_mode)) Fail(path, "not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    FailWithErrno(path, "cannot read the file");
  }

  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(path, "cannot read the file");
    }
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

#endif

}  // namespace tdwl::refdata
