#pragma once

// Bounded waits on the processes a test starts: a child that hangs makes its test fail within
// seconds, not at ctest's timeout.

#include <sys/types.h>

#include <optional>
#include <string>

#include "test_support/bounded_wait.h"

namespace test_support {

// The child's wait status once it has ended, or nothing when it has not ended within
// `timeout_s` seconds: it is then killed (SIGKILL) and reaped.
std::optional<int> wait_for_exit(pid_t child, int timeout_s);

// Appends what `fd` gives to `text` until its end (end of file, or EIO from a pseudo-terminal
// whose other side has closed); false when the end has not come within `timeout_s` seconds.
bool read_to_end(int fd, std::string& text, int timeout_s);

}  // namespace test_support
