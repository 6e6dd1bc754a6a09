#pragma once

// The command tail split into arguments, as a DOS C program's start does: blanks separate them,
// double quotes group blanks into one (and "" is an empty argument), every other character,
// the backslash too, stands for itself. Portable, for the host's tests.

#include <cstddef>

namespace dos_runtime {

// The most characters DOS passes in a command tail.
inline constexpr std::size_t command_tail_capacity = 127;

// Splits `tail` (`length` characters, of which at most command_tail_capacity are read; a CR
// ends it early) into `text`, which has room for that many + 1 characters, and puts each
// argument's start in `arguments`, which has room for that many / 2 + 1. Returns the number of
// arguments.
int split_command_tail(const char* tail, std::size_t length, char* text, char** arguments);

}  // namespace dos_runtime
