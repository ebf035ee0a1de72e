#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

// The few process and file calls that the quote file needs, for POSIX and Windows alike.
namespace tdwl::platform {

long CurrentProcessId();

// A file made anew for writing, never one that was there already: a taken name, even a link
// planted under it, fails with std::errc::file_exists. Unbuffered: write in large pieces. While
// it is open it is held against RemoveAbandonedFile, by any process on any machine that shares
// the folder and honours file locks: a lock on POSIX, a handle shared with nobody on Windows.
class NewFile {
 public:
  // Check is_open() after; `error` says why not.
  NewFile(const std::filesystem::path& path, std::error_code& error);
  ~NewFile();  // closes the file if Close() was not called; errors are then lost
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool is_open() const;
  std::error_code Write(std::string_view bytes);
  // Makes the bytes durable: a rename must never publish what is still only in memory.
  std::error_code Sync();
  std::error_code Close();

 private:
#if defined(_WIN32)
  void* handle_;
#else
  int fd_ = -1;
  long long written_ = 0;       // bytes written so far
  long long writing_back_ = 0;  // the bytes before this are on their way to the disk
#endif
};

// Removes `path` when it is a regular file (not a link, a folder or anything else) that no NewFile
// holds and that was last written at least `min_age` ago. The age covers what the hold cannot: the
// moment between a writer's close and its rename, and file systems that keep no locks. False
// when it stays, for whatever reason.
bool RemoveAbandonedFile(const std::filesystem::path& path, std::chrono::seconds min_age);

// Puts `from` in the place of `to` at once, replacing `to`: a reader sees the old file or the
// new one, never a mix, and the change survives a power loss once this returns.
std::error_code ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tdwl::platform
