#include "common/private_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace tdwl::testing {

namespace {

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return bool(out.flush());
}

bool EnterPrivateMountNamespace() {
  static int state = -1;  // once per process
  if (state >= 0) return state == 1;
  if (unshare(CLONE_NEWNS) == 0) {
    state = 1;
  } else {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    state = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                    WriteFile("/proc/self/setgroups", "deny") &&
                    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")
                ? 1
                : 0;
  }
  if (state == 1 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) state = 0;
  return state == 1;
}

}  // namespace

bool MountPrivateTmpfs(const std::filesystem::path& at, const std::string& options) {
  return EnterPrivateMountNamespace() &&
         mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool RemountReadOnly(const std::filesystem::path& at) {
  return mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
               nullptr) == 0;
}

void UnmountIfMounted(const std::filesystem::path& at) { umount2(at.c_str(), MNT_DETACH); }

void FillFileSystem(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

}  // namespace tdwl::testing
