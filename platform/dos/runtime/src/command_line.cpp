#include "command_line.h"

namespace dos_runtime {

int split_command_tail(const char* tail, std::size_t length, char* text, char** arguments) {
  // The PSP's length byte may say more than its tail area holds; past that is not the tail.
  if (length > command_tail_capacity) {
    length = command_tail_capacity;
  }
  int count = 0;
  std::size_t i = 0;
  const auto at_end = [&] { return i >= length || tail[i] == '\r' || tail[i] == '\0'; };
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (!at_end() && is_blank(tail[i])) ++i;
    if (at_end())
      break;
    arguments[count++] = text;
    bool quoted = false;
    while (!at_end() && (quoted || !is_blank(tail[i]))) {
      if (tail[i] == '"') {
        quoted = !quoted;
      } else {
        *text++ = tail[i];
      }
      ++i;
    }
    *text++ = '\0';
  }
  return count;
}

}  // namespace dos_runtime
