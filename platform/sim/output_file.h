#pragma once

#include <signal.h>

namespace sim {

// The files that the machine writes on the side of the program (the trace, the screenshots),
// named in the environment. Any name may be given, a FIFO included: none may hang the program
// or end it, and a failure is said with its reason and the run goes on.

// Opens `path` for writing, created or emptied, without waiting for a FIFO's reader: a FIFO
// that nobody reads is refused with ENXIO at once. The descriptor returned blocks as usual.
// -1 with errno set when the file cannot be opened.
int open_output_file(const char* path) noexcept;

// The reason for a failure with `error`, as a message says it.
const char* output_error_text(int error) noexcept;

// While one lives (main line only), a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process with SIGPIPE.
class BrokenPipeQuiet {
 public:
  BrokenPipeQuiet() noexcept;
  ~BrokenPipeQuiet();
  BrokenPipeQuiet(const BrokenPipeQuiet&) = delete;
  BrokenPipeQuiet& operator=(const BrokenPipeQuiet&) = delete;

 private:
  sigset_t before_{};
  bool was_pending_ = false;
};

}  // namespace sim
