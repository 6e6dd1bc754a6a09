#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "sim/monitor/process_interface.h"
#include "sim/monitor/unique_fd.h"

namespace sim::monitor {

struct SharedFrames;

// The monitor's process as the machine holds it: the memory they share, the pipe its events
// come through, and the process itself. It runs in a process group of its own (the terminal's
// Ctrl+C is for the program, whose exit ends the monitor), with no signal blocked or handled.
class MonitorProcess {
 public:
  constexpr MonitorProcess() noexcept = default;
  MonitorProcess(const MonitorProcess&) = delete;
  MonitorProcess& operator=(const MonitorProcess&) = delete;
  ~MonitorProcess() { end(); }

  // Makes the shared frames and the pipe and starts `program` on them; false, with the reason
  // as a user is told it, when any of it fails.
  bool start(const std::string& program, const Arguments& arguments, std::string& error);

  // The monitor's first word, waited for at most `timeout_ms`: whether it has its display.
  // false, with the reason, when it has not, has ended, or does not answer.
  bool wait_for_answer(int timeout_ms, std::string& error);

  bool running() const noexcept { return pid_ > 0; }
  pid_t pid() const noexcept { return pid_; }
  SharedFrames& frames() const noexcept { return *frames_; }
  int events() const noexcept { return events_.get(); }

  // Waits for the process to end: why it ended, as a user is told it ("the monitor was ended by
  // signal 9 (Killed)").
  std::string wait_for_end();
  // Whether it is stopped (SIGSTOP, or a debugger): a stopped monitor answers nothing.
  bool stopped() const;
  // Ends it at once (SIGKILL), for the thread that waits for its end.
  void kill() noexcept;
  // Ends it at once, if it runs, waits for it, and lets go of the memory and the pipe.
  void end() noexcept;
  // In the child of a fork: the monitor stays the parent's; only the pipe's read end goes.
  void leave_to_parent() noexcept;

 private:
  void release() noexcept;

  SharedFrames* frames_ = nullptr;
  UniqueFd events_;
  pid_t pid_ = -1;
  std::atomic<bool> reaped_{false};  // by the thread that waits for its end
};

}  // namespace sim::monitor
