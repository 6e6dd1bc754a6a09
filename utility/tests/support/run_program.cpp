/*
 * Runs a program to its end through test_support and sorts the outcome: an exception if it could
 * not start, otherwise a ProgramRun marked as timed out or filled from the wait status.
 */
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "test_support/child.h"

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& trace_path, int timeout_s) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> added;
  // With an empty path nothing is added, so the variable is absent rather than set to "".
  if (!trace_path.empty()) {
    added.push_back("BLITMARK_TRACE=" + trace_path);
  }
  const test_support::Finished finished = test_support::run_to_end(
      {.arguments = argv,
       .environment =
           test_support::environment_without({"BLITMARK_TRACE=", "BLITMARK_SCREENSHOT="}, added),
       .redirections = {test_support::Redirection::the_tests_own(STDERR_FILENO)}},
      timeout_s);
  if (finished.start_error != 0) {
    throw std::runtime_error("cannot start " + program + ": " +
                             std::strerror(finished.start_error));
  }
  ProgramRun run;
  run.output = finished.output;
  // Output gathered so far is kept; exit_status stays -1 and signal 0, so only timed_out tells
  // this case.
  if (!finished.status) {
    run.timed_out = true;
    return run;
  }
  const int status = *finished.status;
  // Exit code 3 gives exit_status 3, signal 0; death by SIGKILL gives -1 and 9.
  if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}
