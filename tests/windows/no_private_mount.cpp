// Windows has no private file system mounts for a test to fill or make read-only; the tests that
// need one skip.
#include "common/private_mount.h"

namespace tdwl::testing {

bool MountPrivateTmpfs(const std::filesystem::path&, const std::string&) { return false; }
bool RemountReadOnly(const std::filesystem::path&) { return false; }
void UnmountIfMounted(const std::filesystem::path&) {}
void FillFileSystem(const std::filesystem::path&) {}

}  // namespace tdwl::testing
