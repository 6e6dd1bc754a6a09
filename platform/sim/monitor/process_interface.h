#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// What the program's process and the monitor's agree on when the one starts the other: where the
// monitor finds what it is handed, its command line, and how either says something to the user.
namespace sim::monitor {

// The monitor finds the shared frames (shared_frames.h) and the write end of the event pipe
// (monitor_events.h) on these descriptors; its standard input and output are /dev/null, its
// standard error the program's.
constexpr int shared_frames_fd = 3;
constexpr int events_fd = 4;

// Its command line, after its own name:
//   window|none <capture file or ""> <program> <machine profile> <machine's pid>
struct Arguments {
  bool window = false;
  std::string capture;  // "" when there is none
  std::string program;  // the program's name, for the title and the names of its files
  std::string profile;  // the machine profile, for the title
  pid_t machine = 0;    // the program's process: the monitor ends when it is no longer its parent
};

inline std::vector<std::string> command_line(const std::string& executable,
                                             const Arguments& arguments) {
  return {executable,        arguments.window ? "window" : "none",
          arguments.capture, arguments.program,
          arguments.profile, std::to_string(arguments.machine)};
}

// false for a command line of another shape: the monitor was not started by the machine.
inline bool read_command_line(int count, char** words, Arguments& arguments) {
  if (count != 6 || (std::strcmp(words[1], "window") != 0 && std::strcmp(words[1], "none") != 0)) {
    return false;
  }
  arguments.window = std::strcmp(words[1], "window") == 0;
  arguments.capture = words[2];
  arguments.program = words[3];
  arguments.profile = words[4];
  arguments.machine = static_cast<pid_t>(std::atol(words[5]));
  return arguments.machine > 0;
}

// One line on standard error in one write, so that it never mixes with another thread's or the
// other process's.
inline void say(const std::string& line) {
  const std::string text = "blitmark: " + line + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

// A failure that a limit of the process caused, as the reason that names the limit: "Too many
// open files (ulimit -n is 12)", "Resource temporarily unavailable (ulimit -u is 3)".
inline std::string with_limit(int error, int resource, const char* option) {
  std::string reason = std::strerror(error);
  rlimit limit{};
  if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    reason += std::string(" (ulimit ") + option + " is " + std::to_string(limit.rlim_cur) + ")";
  }
  return reason;
}

}  // namespace sim::monitor
