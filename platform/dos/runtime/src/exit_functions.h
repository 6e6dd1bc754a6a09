#pragma once

namespace dos_runtime {

// Registers `function(argument)` to run at exit, after those registered later (atexit and the
// destructors of static objects alike). False when the table is full.
bool at_exit(void (*function)(void*), void* argument);
bool at_exit(void (*function)());

void run_exit_functions();

}  // namespace dos_runtime
