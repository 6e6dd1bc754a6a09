#pragma once

#include <signal.h>

#include <cstddef>

namespace sim {

// The files that the machine writes on the side of the program (the trace, the screenshots),
// named in the environment. Any name may be given, a FIFO included: none may hang the program
// or end it, none may wipe what the program itself writes, and a failure is said with its
// reason and the run goes on.

// How a name is written. The program's own standard output or standard error (the same file,
// by any name: /dev/stdout, or the file that the shell redirected it to) is written through the
// program's own descriptor, after what is there, so that it takes turns with the program's
// output instead of wiping it or being overwritten by it. Anything else that is not a regular
// file (a terminal, a FIFO, a device) is written as it is, nothing truncated. Only a regular file
// of its own, or a name that does not exist yet, is the side file's to empty or replace.
enum class OutputPlace { standard_stream, special_file, regular_file };

// Where `path` is written; -1 with errno set when that cannot be found out. A name that does not
// exist yet is a regular file to be.
int output_place(const char* path, OutputPlace& place) noexcept;

// Opens `path` for output written as it comes (the trace), in the place output_place gives: a
// regular file created or emptied. A FIFO is opened without waiting for its reader: one that
// nobody reads is refused with ENXIO at once; the descriptor returned blocks as usual. -1 with
// errno set when the file cannot be opened.
int open_output_file(const char* path) noexcept;

// Opens what `path` names without creating or emptying it, as open_output_file does a special
// file; -1 with errno set.
int open_in_place(const char* path, OutputPlace place) noexcept;

// Writes all `length` bytes to `fd`, within a WriteSignalsQuiet; false with errno set at the
// first failure.
bool write_all(int fd, const void* data, std::size_t length) noexcept;

// The reason for a failure with `error` to open or write `path`, as a message says it: ENXIO is
// "a FIFO that nobody reads" for a FIFO, and what it is for anything else (a terminal that the
// process does not have).
const char* output_error_text(int error, const char* path) noexcept;

// While one lives (on the calling thread), a write that a signal would end the process for
// fails instead, as a full disk does: to a pipe whose reader has gone with EPIPE instead of
// SIGPIPE, past the file-size limit (ulimit -f) with EFBIG instead of SIGXFSZ. The machine's
// own files hold them off; the program's own output meets them as any program's does.
class WriteSignalsQuiet {
 public:
  WriteSignalsQuiet() noexcept;
  ~WriteSignalsQuiet();
  WriteSignalsQuiet(const WriteSignalsQuiet&) = delete;
  WriteSignalsQuiet& operator=(const WriteSignalsQuiet&) = delete;

 private:
  sigset_t before_{};
  sigset_t taken_{};  // those not already waiting before: raised in between, taken at the end
};

}  // namespace sim
