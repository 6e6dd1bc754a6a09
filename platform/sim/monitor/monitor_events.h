#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What the monitor's process tells the machine, through a pipe: one event a write, a kind and a
// length and at most 255 bytes, so that every event is written whole (less than PIPE_BUF) and
// read whole.
namespace sim::monitor {

enum class Event : std::uint8_t {
  opened = 1,    // the display answered; the window opens with the program's first frame
  no_display,    // text: why not
  key_press,     // the key's number (SDL's), whether it repeats, then its make codes
  key_release,   // the key's number, then its break codes
  close_button,  // the window's close button: the program ends as on Ctrl+C
  pause,         // the machine's main line is to stand still
  resume,
  display_lost,  // text: what ended the connection; the monitor ends after it
  frame_step,    // while paused: the machine runs to the next start of the vertical retrace
  speed,         // the machine is to run unpaced, or paced again
  said,          // text: a line for the user, which the machine says unless it heard the
                 // monitor not at all (and said why itself)
};

struct EventMessage {
  Event kind{};
  std::uint8_t length = 0;
  std::uint8_t bytes[255] = {};
};

inline bool write_event(int fd, Event kind, const void* bytes, std::size_t length) noexcept {
  EventMessage message;
  message.kind = kind;
  message.length = static_cast<std::uint8_t>(length > 255 ? 255 : length);
  if (message.length > 0) {
    std::memcpy(message.bytes, bytes, message.length);
  }
  const std::size_t size = 2 + std::size_t{message.length};
  for (;;) {
    const ssize_t written = write(fd, &message, size);
    if (written == static_cast<ssize_t>(size)) {
      return true;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

inline bool write_event(int fd, Event kind, const char* text) noexcept {
  return write_event(fd, kind, text, std::strlen(text));
}

// Reads one event; false at the end of the pipe or on an error.
inline bool read_event(int fd, EventMessage& message) noexcept {
  auto read_all = [fd](void* into, std::size_t size) {
    auto* at = static_cast<std::uint8_t*>(into);
    while (size > 0) {
      const ssize_t got = read(fd, at, size);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      at += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  };
  return read_all(&message, 2) && read_all(message.bytes, message.length);
}

}  // namespace sim::monitor
