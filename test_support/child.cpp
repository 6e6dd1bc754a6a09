#include "test_support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "test_support/child_process.h"

extern char** environ;

namespace test_support {
namespace {

// Pointers to the strings for execve's arrays, ended by a null pointer.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

bool redirected(const ChildOptions& options, int fd) {
  return std::ranges::any_of(options.redirections,
                             [fd](const Redirection& redirection) { return redirection.fd == fd; });
}

// `fd` opened on `path`.
bool open_at(int fd, const char* path, int flags, mode_t mode) {
  const int opened = open(path, flags, mode);
  if (opened < 0) {
    return false;
  }
  if (opened != fd) {
    const bool moved = dup2(opened, fd) == fd;
    close(opened);
    return moved;
  }
  return true;
}

// What the forked child executes, made before the fork.
struct Start {
  char** argv;
  char** envp;
  bool on_path;
  sigset_t signal_mask;  // the test's own, for the program
};

// In the forked child: its descriptors, directory, job, signals, limits and user as `options` say,
// then the program. Only calls that are safe between fork and exec (nothing allocates); the
// error number of the step that failed.
int become_program(const ChildOptions& options, const Start& start) {
  // Caught signals take their default course, as execution would give them.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
        action.sa_handler != SIG_DFL) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      sigaction(signal, &action, nullptr);
    }
  }
  if (!redirected(options, STDIN_FILENO) && !open_at(STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
    return errno;
  }
  for (const Redirection& redirection : options.redirections) {
    switch (redirection.kind) {
      case Redirection::Kind::path:
        if (!open_at(redirection.fd, redirection.path.c_str(), redirection.flags,
                     redirection.mode)) {
          return errno;
        }
        break;
      case Redirection::Kind::descriptor:
        // The test's own descriptor at its own number: kept open through the execution.
        if (redirection.source == redirection.fd ? fcntl(redirection.fd, F_SETFD, 0) != 0
                                                 : dup2(redirection.source, redirection.fd) < 0) {
          return errno;
        }
        break;
      case Redirection::Kind::closed:
        close(redirection.fd);
        break;
    }
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    return errno;
  }
  if (options.foreground_job) {
    // From the background, which the blocked SIGTTOU allows.
    if (setpgid(0, 0) != 0 || tcsetpgrp(STDIN_FILENO, getpid()) != 0) {
      return errno;
    }
    for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
      std::signal(signal, SIG_DFL);
    }
  }
  for (const int signal : options.ignored_signals) {
    std::signal(signal, SIG_IGN);
  }
  for (const auto& [resource, most] : options.limits) {
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = most;
    if (setrlimit(resource, &limit) != 0) {
      return errno;
    }
  }
  // Straight to the kernel: the forked child has one thread, and the C library's calls would
  // go round the test's threads too.
  if (options.user != 0 &&
      (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setgid, options.user) != 0 ||
       syscall(SYS_setuid, options.user) != 0)) {
    return errno;
  }
  if (options.only_standard_descriptors) {
    close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  }
  sigprocmask(SIG_SETMASK, &start.signal_mask, nullptr);
  if (start.on_path) {
    execvpe(start.argv[0], start.argv, start.envp);
  } else {
    execve(start.argv[0], start.argv, start.envp);
  }
  return errno;
}

// Reads what the pipes give into their texts until each has ended or the deadline has passed.
void read_pipes(int (&fds)[2], std::string* (&into)[2], std::int64_t deadline_ms) {
  while ((fds[0] >= 0 || fds[1] >= 0) && now_ms() < deadline_ms) {
    pollfd sources[2] = {};
    for (int i = 0; i < 2; ++i) {
      sources[i] = {.fd = fds[i], .events = POLLIN, .revents = 0};  // a negative fd is skipped
    }
    const int ready = poll(sources, 2,
                           static_cast<int>(std::max<std::int64_t>(
                               1, std::min<std::int64_t>(100, deadline_ms - now_ms()))));
    if (ready <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || sources[i].revents == 0) {
        continue;
      }
      char chunk[4096];
      const ssize_t count = read(fds[i], chunk, sizeof chunk);
      if (count > 0) {
        into[i]->append(chunk, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
}

}  // namespace

std::vector<std::string> environment_without(const std::vector<std::string>& dropped,
                                             const std::vector<std::string>& added) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (std::ranges::none_of(dropped, [&variable](const std::string& prefix) {
          return variable.starts_with(prefix);
        })) {
      environment.push_back(variable);
    }
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

Child::Child(const ChildOptions& options) {
  std::vector<std::string> arguments = options.arguments;
  std::vector<std::string> environment = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(environment);
  if (arguments.empty()) {
    start_error_ = EINVAL;
    return;
  }
  // The child says through this why it could not become the program; the pipe closes unsaid
  // as the program starts.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error_ = errno;
    return;
  }
  // Its writing end above every descriptor the child is to have, so that none replaces it.
  int above = STDERR_FILENO + 1;
  for (const Redirection& redirection : options.redirections) {
    above = std::max(above, redirection.fd + 1);
  }
  const int writer = fcntl(report[1], F_DUPFD_CLOEXEC, above);
  const int moving_error = errno;
  close(report[1]);
  report[1] = writer;
  if (writer < 0) {
    start_error_ = moving_error;
    close(report[0]);
    return;
  }
  // No signal is handled in the child before its handlers are put back to their defaults.
  sigset_t all{};
  sigset_t before{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_ = _Fork();  // without the test's fork handlers, which are for a copy of the test
  if (pid_ == 0) {
    close(report[0]);
    const Start start{.argv = argv.data(),
                      .envp = options.environment ? envp.data() : environ,
                      .on_path = arguments[0].find('/') == std::string::npos,
                      .signal_mask = before};
    const int error = become_program(options, start);
    [[maybe_unused]] const ssize_t said = write(report[1], &error, sizeof error);
    _exit(127);
  }
  const int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (pid_ < 0) {
    start_error_ = fork_error;
  } else {
    int error = 0;
    ssize_t got = 0;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == sizeof error) {
      wait_for_exit(pid_, 0);  // reaped: it is ending, or is ended here
      start_error_ = error;
    }
  }
  close(report[0]);
  if (start_error_ != 0) {
    pid_ = -1;
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_, 0);
  }
}

std::optional<int> Child::wait(int timeout_s) {
  if (pid_ > 0 && !reaped_) {
    status_ = wait_for_exit(pid_, timeout_s);
    reaped_ = true;  // ended, or killed and reaped
  }
  return status_;
}

bool Child::has_ended() {
  if (pid_ <= 0 || reaped_) {
    return true;
  }
  int status = 0;
  pid_t ended = -1;
  while ((ended = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0) {
    return false;
  }
  reaped_ = true;
  if (ended == pid_) {
    status_ = status;
  }
  return true;
}

Finished run_to_end(ChildOptions options, int timeout_s) {
  const std::int64_t deadline_ms = now_ms() + std::int64_t{timeout_s} * 1000;
  Finished finished;
  int read_ends[2] = {-1, -1};
  std::string* into[2] = {&finished.output, &finished.errors};
  int write_ends[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const int fd = i == 0 ? STDOUT_FILENO : STDERR_FILENO;
    int pipe_fds[2] = {-1, -1};
    if (redirected(options, fd) || pipe2(pipe_fds, O_CLOEXEC) != 0) {
      continue;
    }
    read_ends[i] = pipe_fds[0];
    write_ends[i] = pipe_fds[1];
    options.redirections.push_back(Redirection::copy_of(fd, pipe_fds[1]));
  }
  Child child(options);
  finished.start_error = child.start_error();
  for (const int fd : write_ends) {
    if (fd >= 0) {
      close(fd);
    }
  }
  read_pipes(read_ends, into, deadline_ms);
  for (const int fd : read_ends) {
    if (fd >= 0) {
      close(fd);
    }
  }
  // Its outputs closed: it has ended, or is about to.
  const std::int64_t left_ms = std::max<std::int64_t>(0, deadline_ms - now_ms());
  finished.status = child.wait(static_cast<int>((left_ms + 999) / 1000));
  return finished;
}

bool exited_with(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

}  // namespace test_support
