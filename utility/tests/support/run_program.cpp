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
  if (!finished.status) {
    run.timed_out = true;
    return run;
  }
  const int status = *finished.status;
  if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

std::string without_real_time_share(const std::string& errors) {
  const std::string prefix = "blitmark: the simulated PC had ";
  const std::string suffix = "% of real time; the figures are the simulated PC's";
  std::string kept;
  std::size_t begin = 0;
  while (begin < errors.size()) {
    std::size_t end = errors.find('\n', begin);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(begin, end - begin);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();  // a terminal's lines end in a carriage return too
    }
    const bool share =
        text.starts_with(prefix) && text.ends_with(suffix) &&
        text.size() > prefix.size() + suffix.size() &&
        text.find_first_not_of("0123456789", prefix.size()) == text.size() - suffix.size();
    if (!share) {
      kept += line;
    }
    begin = end;
  }
  return kept;
}
