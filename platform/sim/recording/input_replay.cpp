/*
 * Loads a whole recording at the start, checks that it belongs to this machine profile and
 * program, then hands out its bytes by machine time. start does all the work that allocates memory
 * or can end the process; take, next_time and overrun later work only on what it prepared, which
 * lets them run in a signal handler. They share replaying_ and next_, and rely on the parser's
 * rule that times never decrease and that none is past the end.
 */
#include "sim/recording/input_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host/quoted_text.h"

namespace sim {
namespace {

[[noreturn]] void refuse(const QuotedPath& name, const std::string& why) {
  std::fprintf(stderr, "blitmark: cannot replay %s: %s\n", name.c_str(), why.c_str());
  std::exit(1);
}

// Seconds with three decimals, for the messages: "8.012".
std::string seconds_text(Nanoseconds time) {
  char text[32] = {};
  // Integer division cuts and does not round: 8012999999 ns gives 8 and 12, and the padding makes
  // that "8.012".
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(time / 1'000'000'000),
                static_cast<long long>(time / 1'000'000 % 1000));
  return text;
}

// Reads the file at `path` into `text`, or sets `too_large` where it is larger than any
// recording, by its size or once a byte past the largest is read (a device such as /dev/zero has
// no end); 0, or the error of its open or of a read.
int read_recording_file(const char* path, std::string& text, bool& too_large) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno;
  }
  struct stat status {};
  // A folder that opens would read as nothing, and pass for an empty file.
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(fd);
    return EISDIR;
  }
  // One byte more than is allowed, so that a read which fills the buffer proves the file too large
  // without reading on.
  const std::size_t most = Recording::largest_file + 1;
  too_large = S_ISREG(status.st_mode) &&
              static_cast<std::uintmax_t>(status.st_size) > Recording::largest_file;
  if (too_large) {
    close(fd);
    return 0;
  }
  std::size_t size = 0;
  int error = 0;
  while (size < most) {
    // The buffer grows only when full: 64 KB first, then doubled up to `most`. The size from fstat
    // is not relied on, since a pipe or a device has none to give.
    if (text.size() == size) {
      text.resize(std::min(most, std::max<std::size_t>(size * 2, 64 * 1024)));
    }
    const ssize_t got = read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      // Kept before close, which may change errno.
      error = errno;
      break;
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  text.resize(size);
  too_large = size > Recording::largest_file;
  return error;
}

}  // namespace

void InputReplay::start(const char* path, const char* profile, const char* program) {
  // Comes before the test of the path, so that a start without one also ends an earlier replay.
  stop();
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  const QuotedPath name(path);
  std::string text;
  bool too_large = false;
  if (const int error = read_recording_file(path, text, too_large); error != 0) {
    refuse(name, std::strerror(error));
  }
  if (too_large) {
    refuse(name,
           "larger than any recording (" + std::to_string(Recording::largest_file >> 20) + " MB)");
  }
  std::string error;
  if (!parse_recording(text, recording_, error)) {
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
  next_ = 0;
  // Raised last: the other methods test this flag first, and find the recording, the line and the
  // position ready.
  replaying_ = true;
}

bool InputReplay::take(Nanoseconds now, std::uint8_t& byte) noexcept {
  if (!replaying_ || next_ == recording_.inputs.size() || recording_.inputs[next_].time > now) {
    return false;
  }
  // One byte a call: with 0xe0 and 0x4d both at 2000000000, two calls at that time return them in
  // order and a third returns false.
  byte = recording_.inputs[next_++].byte;
  return true;
}

Nanoseconds InputReplay::next_time() const noexcept {
  if (!replaying_ || next_ == recording_.inputs.size()) {
    return never;
  }
  return recording_.inputs[next_].time;
}

bool InputReplay::overrun(Nanoseconds now) noexcept {
  // An end at 8.012 s is overrun from 9.012 s on. The sum cannot overflow, as the parser takes no
  // time above half the range.
  if (!replaying_ || overrun_said_ || now < recording_.end + overrun_ns) {
    return false;
  }
  // Set whatever the write returns, so a failed or short write is not tried again.
  overrun_said_ = true;
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, overrun_line_.data(), overrun_line_.size());
  return true;
}

void InputReplay::stop() noexcept {
  replaying_ = false;
  overrun_said_ = false;
  next_ = 0;
}

}  // namespace sim
