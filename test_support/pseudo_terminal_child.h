#pragma once

// A child process on a fresh pseudo-terminal of its own, as a user's shell would run a program
// in a terminal window: the child leads a new session whose controlling terminal is the
// pseudo-terminal, with its process group in the foreground; its standard input, output and
// error are the terminal, which starts cooked (echo, line editing, signals from keys). The test
// holds the other side: it types, reads what the terminal shows, and looks at its mode. Every
// wait has a bound in seconds.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

bool raw(const termios& mode);     // no echo, no line editing, no signals from keys
bool cooked(const termios& mode);  // echo, line editing and signals from keys, all three

// Waits this long for a line the child is to show, or for the child's end, unless told otherwise:
// far beyond what a run the tests start takes, even on a loaded machine.
inline constexpr int default_timeout_s = 20;

class PseudoTerminalChild {
 public:
  struct Options {
    // Standard error goes here instead of the terminal when not -1.
    int error_fd = -1;
    // Typed before the child starts: waiting in the terminal's input queue as it starts.
    std::string typed_ahead = {};
  };

  // Runs `child` in the forked child, on the terminal, and ends the child with what it returns.
  // The ending signals that the tests send take their default course there, even where the test
  // itself was started with them ignored (as a shell starts a job in the background).
  PseudoTerminalChild(const std::function<int()>& child, const Options& options);
  explicit PseudoTerminalChild(const std::function<int()>& child)
      : PseudoTerminalChild(child, Options{}) {}
  // Kills the child if it is still there.
  ~PseudoTerminalChild();
  PseudoTerminalChild(const PseudoTerminalChild&) = delete;
  PseudoTerminalChild& operator=(const PseudoTerminalChild&) = delete;

  pid_t pid() const { return pid_; }

  // What the terminal showed that was not read before, up to and including the line that holds
  // `text` (without its line end), or "" when it did not show within `timeout_s`.
  std::string read_until(const std::string& text, int timeout_s = default_timeout_s);
  // Everything the terminal shows until the child and every process that has it open have
  // closed it; false when that has not come within `timeout_s`.
  bool read_to_end(std::string& text, int timeout_s = default_timeout_s);

  void type(const std::string& keys) const;

  termios mode() const;
  // Waits until the terminal's mode is as `is` says (raw or cooked), at most `timeout_s`.
  bool becomes(bool (*is)(const termios&), int timeout_s = 10) const;

  // What waits in the terminal's input queue for the next reader, read with the child gone.
  std::string input_left() const;

  // The child's wait status, or nothing when it has not ended within `timeout_s` (it is killed).
  std::optional<int> wait(int timeout_s = default_timeout_s);

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string unread_;
};

// A function for PseudoTerminalChild that executes `arguments[0]` with `arguments`, in
// `environment` when one is given and in the test's own otherwise.
std::function<int()> execute(const std::vector<std::string>& arguments,
                             const std::optional<std::vector<std::string>>& environment = {});

}  // namespace test_support
