#pragma once

#include <cstdint>

// The library's ways out of the process. Each puts the machine back in order before it writes
// anything: drivers deactivated, display returned to text mode, message written, process ended.

// 1 while the display is in text mode 03h; 0 after an unchained mode setter.
extern std::uint8_t text_mode_active;

[[noreturn]] void exit_with_error(const char* message);
[[noreturn]] void terminate_fatal();
[[noreturn]] void report_load_failure(const char* name);
[[noreturn]] void report_write_failure(const char* name);
[[noreturn]] void exit_normally();

// Sets mode 03h through the video BIOS (which clears the screen) and marks text mode active.
void enter_text_mode();
