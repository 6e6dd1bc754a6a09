#include "sim/terminal/terminal_progressive_keys.h"

#include <unistd.h>

#include <atomic>

namespace sim::progressive_keys {
namespace {

// Where the protocol stands. The reader thread turns it on and the main line (or a signal
// handler on it) puts it back: the reader marks its push before it writes it, and the put back
// waits for a push being written, so the pop never comes before the push it undoes.
enum State : int { off, asked, pushing, pushed };
constexpr int on_state() {
  return pushed;
}
std::atomic<int> state{off};
static_assert(std::atomic<int>::is_always_lock_free);

void write_all(int fd, const char* text, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = write(fd, text, size);
    if (written <= 0) {
      return;  // a terminal that takes nothing more: nothing to be done from here
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void ask(int fd) noexcept {
  int expected = off;
  if (!state.compare_exchange_strong(expected, asked)) {
    return;
  }
  constexpr char query[] = "\x1b[?u";
  write_all(fd, query, sizeof query - 1);
}

bool turn_on(int fd) noexcept {
  int expected = asked;
  if (!state.compare_exchange_strong(expected, pushing)) {
    return false;
  }
  static_assert(flags == 11);
  constexpr char push[] = "\x1b[>11u";
  write_all(fd, push, sizeof push - 1);
  state.store(pushed);
  return true;
}

void put_back(int fd) noexcept {
  int was = state.load();
  for (;;) {
    if (was == pushing) {
      was = state.load();  // the push is being written: the pop comes after it
      continue;
    }
    if (state.compare_exchange_weak(was, off)) {
      break;
    }
  }
  if (was == pushed) {
    constexpr char pop[] = "\x1b[<u";
    write_all(fd, pop, sizeof pop - 1);
  }
}

void leave_to_parent() noexcept {
  state.store(off);
}

bool on() noexcept {
  return state.load(std::memory_order_relaxed) == on_state();
}

}  // namespace sim::progressive_keys
