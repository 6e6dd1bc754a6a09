#pragma once

// A program that a test starts as a child process: its arguments, its environment, where its
// descriptors come from, its working directory, its limits, signals and user; every wait on it
// has a bound in seconds.

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// What one of the child's descriptors is when it starts.
struct Redirection {
  enum class Kind { path, descriptor, closed };

  // `fd` opened on `path` with `flags` (and `mode` when it creates the file).
  static Redirection file(int fd, std::string path, int flags, mode_t mode = 0600) {
    return {.fd = fd, .kind = Kind::path, .path = std::move(path), .flags = flags, .mode = mode};
  }
  // `fd` a copy of the test's descriptor `source`.
  static Redirection copy_of(int fd, int source) {
    return {.fd = fd, .kind = Kind::descriptor, .source = source};
  }
  static Redirection closed(int fd) { return {.fd = fd, .kind = Kind::closed}; }
  // `fd` the test's own, where run_to_end would read it through a pipe.
  static Redirection the_tests_own(int fd) { return copy_of(fd, fd); }

  int fd = -1;
  Kind kind = Kind::closed;
  std::string path = {};
  int flags = 0;
  mode_t mode = 0;
  int source = -1;
};

struct ChildOptions {
  // The program first: a path, or a name without a slash that is looked for on PATH.
  std::vector<std::string> arguments;
  // The whole environment; the test's own when not given (see environment_without).
  std::optional<std::vector<std::string>> environment = {};
  // Standard input is /dev/null unless one of these says otherwise; the other descriptors are
  // the test's own unless redirected.
  std::vector<Redirection> redirections = {};
  // Its working directory, when not the test's.
  std::string directory = {};
  // What a shell or a service may start a program with: soft limits (setrlimit's resource and
  // value), signals ignored, and another user (with the group of that number and no others;
  // 0 for the test's own).
  std::vector<std::pair<int, rlim_t>> limits = {};
  std::vector<int> ignored_signals = {};
  uid_t user = 0;
  // None of the test's descriptors but standard input, output and error (as redirected).
  bool only_standard_descriptors = false;
  // Started as a job-control shell starts a job: the leader of a process group of its own, which
  // it makes the foreground of its terminal (its standard input), with the stop signals at their
  // defaults (unless ignored above).
  bool foreground_job = false;
};

// The test's own environment without the variables whose names begin with one of `dropped`
// (such as "BLITMARK_"), and with `added` after it.
std::vector<std::string> environment_without(const std::vector<std::string>& dropped,
                                             const std::vector<std::string>& added = {});

// A child that is killed (SIGKILL) and reaped when it is let go of still running.
class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // 0 when it started; the error number of the failed start otherwise.
  int start_error() const { return start_error_; }
  pid_t pid() const { return pid_; }

  // Its wait status, or nothing when it has not ended within `timeout_s` (it is then killed).
  // Once it has ended, the same status each time.
  std::optional<int> wait(int timeout_s);
  // Whether it has ended by now, without waiting (it is then reaped; wait gives its status).
  bool has_ended();

 private:
  pid_t pid_ = -1;
  int start_error_ = 0;
  bool reaped_ = false;
  std::optional<int> status_;
};

// How a child run to its end ended, and what it wrote.
struct Finished {
  int start_error = 0;        // the error number of a start that failed, or 0
  std::optional<int> status;  // its wait status; nothing when it did not start or end in time
  std::string output;         // its standard output, unless the options redirect it
  std::string errors;         // its standard error, unless the options redirect it
};

// Runs a child to its end with its standard output and error read through pipes as it runs
// (those that `options` do not redirect). One that has not ended within `timeout_s` is killed.
Finished run_to_end(ChildOptions options, int timeout_s);

// The status of a child that exited by itself with `code`.
bool exited_with(const std::optional<int>& status, int code);

}  // namespace test_support
