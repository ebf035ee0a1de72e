#pragma once

#include <filesystem>
#include <string>

namespace tdwl::testing {

// Mounts a small tmpfs at `at`, in a mount namespace of this process's own (so nothing outside the
// test sees it). Works as root, or unprivileged where user namespaces are allowed. False when the
// machine allows neither; the test then skips.
bool MountPrivateTmpfs(const std::filesystem::path& at, const std::string& options);
bool RemountReadOnly(const std::filesystem::path& at);
void UnmountIfMounted(const std::filesystem::path& at);
// Writes to `file` until the file system is full.
void FillFileSystem(const std::filesystem::path& file);

}  // namespace tdwl::testing
