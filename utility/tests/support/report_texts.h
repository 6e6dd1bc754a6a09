/*
 * Gives the expected report texts as compile-time constants, spacing and blank lines included, so
 * a test can compare output character by character. The figures follow from 70 frames per second
 * and a fixed amount per pass: 16 megabytes in 4194304 reads, or 64 megabytes in 16777216 writes.
 * The clock changes only the last line, which is MHz x 1000000 x seconds / accesses. Each text
 * ends in a blank line, so a read text and a write text can be joined as they stand.
 */
#pragma once

// What the utility prints, written out whole: the banner, and the report of one pass for a frame
// count and a CPU clock. Kilobytes per frame is a quotient truncated toward zero (163.84 gives
// 163.00, -819.2 gives -819.00).

#include <string_view>

inline constexpr std::string_view banner_text =
    "\nBLITMARK v1.10a - A ZANTRA Utility - (C) 1994 ZANTRA Software\n\n";

// 100 / 70 is 1.43 seconds, 16 / 1.4286 is 11.20, and 66000000 x 1.4286 / 4194304 is 22.48. Frames
// per 16 kilobytes is 100 / 1024, as 16 megabytes hold 1024 such blocks.
inline constexpr std::string_view read_100_frames_66_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    11.20\n"
    "Kilobytes per frame     :   163.00\n"
    "Frames per 16 kilobytes :     0.10\n"
    "CPU clocks per read     :    22.48\n\n";

// Four times the data in the same time: the rate is four times that of the read, and the clocks
// per access a quarter.
inline constexpr std::string_view write_100_frames_66_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    44.80\n"
    "Kilobytes per frame     :   655.00\n"
    "Frames per 64 kilobytes :     0.10\n"
    "CPU clocks per write    :     5.62\n\n";

// 560 frames make exactly 8 seconds, so the rate is an even 2.00.
inline constexpr std::string_view read_560_frames_66_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 560 frames, 8.00 seconds\n\n"
    "Megabytes per second    :     2.00\n"
    "Kilobytes per frame     :    29.00\n"
    "Frames per 16 kilobytes :     0.55\n"
    "CPU clocks per read     :   125.89\n\n";

// The sign of the count carries through to every figure below the first line.
inline constexpr std::string_view read_minus_20_frames_66_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: -20 frames, -0.29 seconds\n\n"
    "Megabytes per second    :   -56.00\n"
    "Kilobytes per frame     :  -819.00\n"
    "Frames per 16 kilobytes :    -0.02\n"
    "CPU clocks per read     :    -4.50\n\n";

// 65536 / -20 is -3276.8, cut to -3276.00.
inline constexpr std::string_view write_minus_20_frames_66_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: -20 frames, -0.29 seconds\n\n"
    "Megabytes per second    :  -224.00\n"
    "Kilobytes per frame     : -3276.00\n"
    "Frames per 64 kilobytes :    -0.02\n"
    "CPU clocks per write    :    -1.12\n\n";

// 16384 / 9999 is 1.64, cut to 1.00, while 9999 / 1024 is 9.765 and keeps its decimals.
inline constexpr std::string_view read_9999_frames_999_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 9999 frames, 142.84 seconds\n\n"
    "Megabytes per second    :     0.11\n"
    "Kilobytes per frame     :     1.00\n"
    "Frames per 16 kilobytes :     9.76\n"
    "CPU clocks per read     : 34022.33\n\n";

inline constexpr std::string_view write_9999_frames_999_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: 9999 frames, 142.84 seconds\n\n"
    "Megabytes per second    :     0.45\n"
    "Kilobytes per frame     :     6.00\n"
    "Frames per 64 kilobytes :     9.76\n"
    "CPU clocks per write    :  8505.58\n\n";

// Kilobytes per frame falls to zero, 16384 / 65535 being below one. The clocks need nine
// characters, so they overrun the eight-character column and push the line wider instead of being
// cut.
inline constexpr std::string_view read_65535_frames_999_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 65535 frames, 936.21 seconds\n\n"
    "Megabytes per second    :     0.02\n"
    "Kilobytes per frame     :     0.00\n"
    "Frames per 16 kilobytes :    64.00\n"
    "CPU clocks per read     : 222987.67\n\n";

// 65536 / 65535 is just above one and stays 1.00; 65535 / 1024 is 63.999 and rounds up to 64.00.
inline constexpr std::string_view write_65535_frames_999_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: 65535 frames, 936.21 seconds\n\n"
    "Megabytes per second    :     0.07\n"
    "Kilobytes per frame     :     1.00\n"
    "Frames per 64 kilobytes :    64.00\n"
    "CPU clocks per write    : 55746.92\n\n";

// 500 / 70 is 7.14 seconds, and 65536 / 500 is 131.07, cut to 131.00.
inline constexpr std::string_view write_500_frames_66_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: 500 frames, 7.14 seconds\n\n"
    "Megabytes per second    :     8.96\n"
    "Kilobytes per frame     :   131.00\n"
    "Frames per 64 kilobytes :     0.49\n"
    "CPU clocks per write    :    28.10\n\n";

// Half the clock of the 66 MHz text halves only the last figure, 22.48 to 11.24.
inline constexpr std::string_view read_100_frames_33_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    11.20\n"
    "Kilobytes per frame     :   163.00\n"
    "Frames per 16 kilobytes :     0.10\n"
    "CPU clocks per read     :    11.24\n\n";

inline constexpr std::string_view write_100_frames_33_mhz =
    "1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    44.80\n"
    "Kilobytes per frame     :   655.00\n"
    "Frames per 64 kilobytes :     0.10\n"
    "CPU clocks per write    :     2.81\n\n";

// A negative clock turns only the last figure negative: -5000000 x 1.4286 / 4194304 is -1.70.
inline constexpr std::string_view read_100_frames_minus_5_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    11.20\n"
    "Kilobytes per frame     :   163.00\n"
    "Frames per 16 kilobytes :     0.10\n"
    "CPU clocks per read     :    -1.70\n\n";

inline constexpr std::string_view read_100_frames_6_mhz =
    "1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n"
    "Timing results: 100 frames, 1.43 seconds\n\n"
    "Megabytes per second    :    11.20\n"
    "Kilobytes per frame     :   163.00\n"
    "Frames per 16 kilobytes :     0.10\n"
    "CPU clocks per read     :     2.04\n\n";
