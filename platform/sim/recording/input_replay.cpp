/*
 * Loads a recording, checks that it fits this machine and program, and then hands out its bytes as
 * machine time reaches them. start does all that may fail or allocate, so that take, next_time and
 * overrun can run in a signal handler. next_ is the position they share, and replaying_ guards
 * each of them.
 */
#include "sim/recording/input_replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/host/quoted_text.h"

namespace sim {
namespace {

[[noreturn]] void refuse(const QuotedPath& name, const std::string& why) {
  std::fprintf(stderr, "blitmark: cannot replay %s: %s\n", name.c_str(), why.c_str());
  std::exit(1);
}

// Seconds with three decimals, for the messages: "8.012".
std::string seconds_text(Nanoseconds time) {
  // 8012000000 gives 8 and 8012 % 1000 = 12, padded to "8.012". Digits below a millisecond are
  // cut, not rounded.
  char text[32] = {};
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(time / 1'000'000'000),
                static_cast<long long>(time / 1'000'000 % 1000));
  return text;
}

}  // namespace

void InputReplay::start(const char* path, const char* profile, const char* program) {
  // Done before the path is looked at, so an empty path also ends an earlier replay.
  stop();
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  const QuotedPath name(path);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    refuse(name, std::strerror(errno));
  }
  // A folder opens as a stream that reads nothing, which would pass for an empty file.
  struct stat status {};
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    refuse(name, std::strerror(EISDIR));
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    refuse(name, std::strerror(errno));
  }
  std::string error;
  if (!parse_recording(text.str(), recording_, error)) {
    refuse(name, error);
  }
  if (recording_.profile != profile) {
    refuse(name, "it was recorded on the " +
                     std::string(QuotedName(recording_.profile.c_str()).c_str()) +
                     " profile, and this machine is " + profile + " (BLITMARK_MACHINE=" +
                     QuotedName(recording_.profile.c_str()).c_str() + " replays it)");
  }
  if (recording_.program != program) {
    refuse(name, "it is a recording of " +
                     std::string(QuotedName(recording_.program.c_str()).c_str()) + ", not of " +
                     QuotedName(program).c_str());
  }
  overrun_line_ = "blitmark: the recording " + std::string(name.c_str()) + " ended at " +
                  seconds_text(recording_.end) +
                  " s of machine time while the program still waits for input; the run ends\n";
  // Reached only when every check has passed, since refuse does not return; until then replaying_
  // is false and the other methods ignore recording_.
  next_ = 0;
  replaying_ = true;
}

bool InputReplay::take(Nanoseconds now, std::uint8_t& byte) noexcept {
  // Gives one byte a call, so two bytes recorded at the same time, such as 0xe0 0x4d, take two
  // calls. The bounds test must come before the index.
  if (!replaying_ || next_ == recording_.inputs.size() || recording_.inputs[next_].time > now) {
    return false;
  }
  byte = recording_.inputs[next_++].byte;
  return true;
}

Nanoseconds InputReplay::next_time(Nanoseconds never_ns) const noexcept {
  if (!replaying_ || next_ == recording_.inputs.size()) {
    return never_ns;
  }
  // May already lie in the past when take has not yet handed out a byte that is due.
  return recording_.inputs[next_].time;
}

bool InputReplay::overrun(Nanoseconds now) noexcept {
  // With an end at 8012000000 this first passes at 9012000000, and then not again until stop
  // resets overrun_said_.
  if (!replaying_ || overrun_said_ || now < recording_.end + overrun_ns) {
    return false;
  }
  overrun_said_ = true;
  // write may be called from a signal handler, which fprintf may not. A failure is ignored: there
  // is nowhere left to report it.
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, overrun_line_.data(), overrun_line_.size());
  return true;
}

// The recording stays in memory, but nothing reads it while replaying_ is false.
void InputReplay::stop() noexcept {
  replaying_ = false;
  overrun_said_ = false;
  next_ = 0;
}

}  // namespace sim
