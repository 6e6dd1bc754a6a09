#pragma once

// Where another process of the host stands, as its /proc/<pid>/stat says: running (or waiting,
// as a running process does), stopped (SIGSTOP, a debugger), or gone (ended, a zombie, or no
// such process). Async-signal-safe.

#include <sys/types.h>

namespace sim::host {

enum class ProcessState { running, stopped, gone };

ProcessState process_state(pid_t pid) noexcept;

}  // namespace sim::host
