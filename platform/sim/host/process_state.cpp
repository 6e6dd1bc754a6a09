#include "sim/host/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace sim::host {

ProcessState process_state(pid_t pid) noexcept {
  if (pid <= 0) {
    return ProcessState::gone;
  }
  // "/proc/<pid>/stat", the number written by hand: snprintf is not async-signal-safe.
  char digits[16] = {};
  int count = 0;
  for (pid_t rest = pid; rest > 0; rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  char path[40] = "/proc/";
  std::size_t at = std::strlen(path);
  while (count > 0) {
    path[at++] = digits[--count];
  }
  std::memcpy(path + at, "/stat", sizeof "/stat");

  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return ProcessState::gone;
  }
  // "<pid> (<name>) <state> ...": the name (16 bytes at most) may hold spaces and parentheses;
  // the state follows the last ')'.
  char text[256] = {};
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  const char* name_end = length > 0 ? std::strrchr(text, ')') : nullptr;
  if (name_end == nullptr || name_end[1] != ' ') {
    return ProcessState::gone;
  }
  switch (name_end[2]) {
    case 'T':
    case 't':
      return ProcessState::stopped;
    case 'Z':
    case 'X':
    case 'x':
    case '\0':
      return ProcessState::gone;
    default:
      return ProcessState::running;
  }
}

}  // namespace sim::host
