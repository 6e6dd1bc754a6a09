#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace sim {

class Machine;

// A program's standard output and standard error, which on DOS reach the screen through the
// video BIOS's teletype, on the simulated text screen too: while a text mode is on display, what
// the program writes to them goes to the terminal (or wherever the stream leads) as before, and
// through the teletype into the text buffer, each "\n" as the carriage return and line feed that
// DOS's text mode makes of it. A stream redirected to a regular file is left as it is: on DOS too
// redirected output reaches the file alone. stdio's streams are replaced by ones of the same
// buffering that hand each write on to them, flushed, so that their text, its order and its
// failures are what they were.
class TextScreenStreams {
 public:
  constexpr TextScreenStreams() noexcept = default;
  TextScreenStreams(const TextScreenStreams&) = delete;
  TextScreenStreams& operator=(const TextScreenStreams&) = delete;

  // Main line, at a program's power-on.
  void start(Machine& machine);
  // Main line, at shut-down: what is buffered written out (and shown), and nothing more shown.
  void stop() noexcept;

 private:
  struct Stream {
    TextScreenStreams* owner = nullptr;
    FILE* replaced = nullptr;
  };
  static ssize_t write(void* cookie, const char* data, std::size_t size);
  FILE* replace(FILE* stream, Stream& cookie, int descriptor);

  Machine* machine_ = nullptr;
  Stream output_;
  Stream errors_;
  bool showing_ = false;
};

}  // namespace sim
