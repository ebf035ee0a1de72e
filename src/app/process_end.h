#pragma once

namespace tdwl {

// Ends the process at once with `status`: no destructors of static objects, no library clean-up,
// nothing that a thread still running could be caught in. Open C streams are flushed first.
[[noreturn]] void EndProcessNow(int status);

}  // namespace tdwl
