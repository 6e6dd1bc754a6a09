#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "test_support/child_process.h"

extern char** environ;

namespace {

bool is_simulation_request(const char* entry) {
  return std::strncmp(entry, "BLITMARK_TRACE=", 15) == 0 ||
         std::strncmp(entry, "BLITMARK_SCREENSHOT=", 20) == 0;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& trace_path, int timeout_s) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_simulation_request(*entry)) {
      envp.push_back(*entry);
    }
  }
  const std::string trace_request = "BLITMARK_TRACE=" + trace_path;
  if (!trace_path.empty()) {
    envp.push_back(const_cast<char*>(trace_request.c_str()));
  }
  envp.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);

  pid_t pid = 0;
  const int spawn_error =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawn_error != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawn_error));
  }

  ProgramRun run;
  run.timed_out = !test_support::read_to_end(pipe_fds[0], run.output, timeout_s);
  close(pipe_fds[0]);
  // Its output closed: it has ended, or is about to; a run that did not end in time is killed.
  const std::optional<int> ended = test_support::wait_for_exit(pid, run.timed_out ? 0 : timeout_s);
  if (!ended) {
    run.timed_out = true;
    return run;
  }
  const int status = *ended;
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
