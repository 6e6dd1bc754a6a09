#include "sim/machine/text_screen_streams.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/machine/machine.h"

namespace sim {

namespace {

bool redirected_to_file(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// The buffering that `stream` on `descriptor` has, or will have when stdio gives it a buffer at
// its first write: standard error unbuffered, standard output by lines on a terminal.
int buffering_of(FILE* stream, int descriptor) {
  if (__flbf(stream) != 0) {
    return _IOLBF;
  }
  const std::size_t size = __fbufsize(stream);
  if (size == 1) {
    return _IONBF;  // stdio's unbuffered streams have a buffer of one byte
  }
  if (size > 1) {
    return _IOFBF;
  }
  if (descriptor == STDERR_FILENO) {
    return _IONBF;
  }
  return isatty(descriptor) == 1 ? _IOLBF : _IOFBF;
}

}  // namespace

void TextScreenStreams::start(Machine& machine) {
  if (machine_ != nullptr) {
    showing_ = true;  // the streams are replaced once a process
    return;
  }
  machine_ = &machine;
  if (FILE* output = replace(stdout, output_, STDOUT_FILENO)) {
    stdout = output;
  }
  if (FILE* errors = replace(stderr, errors_, STDERR_FILENO)) {
    stderr = errors;
  }
  showing_ = true;
}

void TextScreenStreams::stop() noexcept {
  std::fflush(stdout);
  std::fflush(stderr);
  showing_ = false;
}

// A stream of `stream`'s buffering that hands what it is given on to `stream`, whole, as it goes
// out; null (the stream kept) where `descriptor` leads to a regular file or no stream can be
// made.
FILE* TextScreenStreams::replace(FILE* stream, Stream& cookie, int descriptor) {
  if (redirected_to_file(descriptor)) {
    return nullptr;
  }
  const int buffering = buffering_of(stream, descriptor);
  cookie = Stream{this, stream};
  FILE* replacement = fopencookie(
      &cookie, "w",
      cookie_io_functions_t{.read = nullptr, .write = write, .seek = nullptr, .close = nullptr});
  if (replacement == nullptr) {
    return nullptr;
  }
  setvbuf(replacement, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  return replacement;
}

// What goes out of the stream goes on, flushed, to the stream it replaced, whose failure (and
// errno) is its own, and onto the screen.
ssize_t TextScreenStreams::write(void* cookie, const char* data, std::size_t size) {
  const Stream& stream = *static_cast<Stream*>(cookie);
  const std::size_t written = std::fwrite(data, 1, size, stream.replaced);
  const bool flushed = std::fflush(stream.replaced) == 0;
  const int error = errno;
  TextScreenStreams& owner = *stream.owner;
  if (owner.showing_) {
    owner.machine_->show_program_text(data, written);
  }
  if (written < size || !flushed) {
    errno = error;
    return written > 0 && flushed ? static_cast<ssize_t>(written) : -1;
  }
  return static_cast<ssize_t>(written);
}

}  // namespace sim
