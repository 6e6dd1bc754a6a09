#pragma once

#include <string>
#include <vector>

// One run of a program as a user meets it: what it wrote to standard output and how it ended.
struct ProgramRun {
  std::string output;
  int exit_status = -1;    // the status it exited with; -1 when a signal ended it
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // it had not ended within the run's bound, and was killed
};

// A run ends in a moment on the host's bus, in some seconds on the default profile: the bound is
// for a run that hangs.
inline constexpr int program_timeout_s = 120;

// Runs `program` with `arguments`, standard input from /dev/null, standard error inherited, and
// the environment without the simulated PC's screenshot request and without its trace, unless
// `trace_path` names the file the trace is to go to. A run that has not ended within `timeout_s`
// seconds is killed.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& trace_path = "", int timeout_s = program_timeout_s);
