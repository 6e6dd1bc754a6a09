#pragma once

#include <cstdint>

// The utility's settings, taken once from the command line and only read afterwards.

extern std::int32_t cpu_speed_mhz;    // used only for the clocks-per-access figures
extern std::uint8_t run_measurement;  // 1 = measure; cleared by -w and by -r
extern std::int32_t read_frames;      // frames of the read pass; 0 = no read result
extern std::int32_t write_frames;     // frames of the write pass; 0 = no write result

// The index of the first argument whose option letter is `letter` (either case), or 0. Every
// argument passed over is validated; the first illegal one ends the program.
int find_option(char letter, int argument_count, const char* const argument_list[]);

// Banner, "Illegal argument: " and the whole argument; exit status 1.
[[noreturn]] void report_illegal_argument(const char* argument);

// Banner and the usage text; exit status 1. A help option with more characters is illegal.
[[noreturn]] void show_usage(const char* argument);

// Store the value written after the option letter, or end the program when the argument is too
// long or the value is 0. The frame options also clear run_measurement.
void take_cpu_speed(const char* argument);
void take_write_frames(const char* argument);
void take_read_frames(const char* argument);
