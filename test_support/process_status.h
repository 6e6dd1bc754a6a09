#pragma once

// What Linux says of a process a test started, read from /proc: the figures of its status, what
// is mapped into it, its children.

#include <sys/types.h>

#include <cstdlib>
#include <string>

#include "test_support/read_file.h"

namespace test_support {

inline std::string proc_file(pid_t pid, const std::string& name) {
  return read_file("/proc/" + std::to_string(pid) + "/" + name);
}

// A figure of /proc/<pid>/status, such as VmRSS (in kB) or Threads; -1 when it names none.
inline long status_figure(pid_t pid, const std::string& name) {
  for (const std::string& line : lines_of(proc_file(pid, "status"))) {
    if (line.starts_with(name + ":")) {
      return std::atol(line.c_str() + name.size() + 1);
    }
  }
  return -1;
}

// What is mapped into its address space (/proc/<pid>/maps), the shared libraries among it.
inline std::string memory_map(pid_t pid) {
  return proc_file(pid, "maps");
}

// The first child of its main thread, or 0 while it has none.
inline pid_t first_child(pid_t pid) {
  return static_cast<pid_t>(
      std::atol(proc_file(pid, "task/" + std::to_string(pid) + "/children").c_str()));
}

}  // namespace test_support
