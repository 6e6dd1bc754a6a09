/*
 * Builds tables that pair an argument list with the exit status and the exact text expected for
 * it, so that one set of expectations serves more than one test runner. The shared strings come
 * first because the tables are put together from them: the banner opens each expected output,
 * followed by the usage text, an illegal-argument line or report texts. Each table function
 * returns a fresh vector, so a caller may change its copy freely.
 */
#pragma once

// The utility's command-line cases: the arguments, the status and the whole output of each. The
// Linux build's test runs them on the simulated PC, the DOS build's in DOSBox.

#include <string>
#include <string_view>
#include <vector>

#include "support/report_texts.h"

// Joins two views, for which the standard library has no operator before C++26. The result is an
// owning string, so longer chains of + carry on from it.
inline std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a).append(b);
}

inline const std::string usage_text = banner_text +
                                      "Usage: BLITMARK [options]\n\n"
                                      "-h           This help text\n"
                                      "-c[speed]    CPU Speed\n"
                                      "-w[frames]   Reproduce write results\n"
                                      "-r[frames]   Reproduce read results\n";

// The argument is expected back exactly as typed, prefix and case included; an empty one leaves
// nothing after the colon and space.
inline std::string illegal(const std::string& argument) {
  return banner_text + "Illegal argument: " + argument + "\n\n";
}

// 5002 characters with the prefix, and expected back uncut.
inline const std::string long_letters = "-x" + std::string(5000, 'q');
inline const std::string long_speed = "-c" + std::string(5000, '9');

struct CommandLineCase {
  const char* name;
  // Without the program's name: {"-h"} is a command line of one argument.
  std::vector<std::string> arguments;
  int exit_status;
  std::string output;
};

// clang-format off
inline std::vector<CommandLineCase> help_cases() {
  // The first of -h and an unknown letter decides, but a bad value yields to a later -h: "-c0 -h"
  // gives the usage text.
  return {
    CommandLineCase{"SlashUpper",        {"/H"},          1, usage_text},
    CommandLineCase{"DashLower",         {"-h"},          1, usage_text},
    CommandLineCase{"SlashLower",        {"/h"},          1, usage_text},
    CommandLineCase{"WithMoreLetters",   {"-help"},       1, illegal("-help")},
    CommandLineCase{"AfterIllegal",      {"-x", "-h"},    1, illegal("-x")},
    CommandLineCase{"BeforeIllegal",     {"-h", "-x"},    1, usage_text},
    CommandLineCase{"AfterBadValue",     {"-c0", "-h"},   1, usage_text},
  };
}

inline std::vector<CommandLineCase> illegal_argument_cases() {
  // The length limits show against count_cases(): -c999 and -w9999 pass there, while -c1000 and
  // -w12345 are refused here.
  return {
    CommandLineCase{"NoPrefix",          {"w100"},        1, illegal("w100")},
    CommandLineCase{"UnknownLetter",     {"-x"},          1, illegal("-x")},
    CommandLineCase{"LoneDash",          {"-"},           1, illegal("-")},
    CommandLineCase{"LoneSlash",         {"/"},           1, illegal("/")},
    CommandLineCase{"Empty",             {""},            1, illegal("")},
    CommandLineCase{"SpeedTooLong",      {"-c1000"},      1, illegal("-c1000")},
    CommandLineCase{"SpeedZero",         {"-c0"},         1, illegal("-c0")},
    CommandLineCase{"SpeedBare",         {"-c"},          1, illegal("-c")},
    CommandLineCase{"SpeedNoDigits",     {"-cabc"},       1, illegal("-cabc")},
    CommandLineCase{"WriteTooLong",      {"-w12345"},     1, illegal("-w12345")},
    CommandLineCase{"WriteZero",         {"-w0"},         1, illegal("-w0")},
    CommandLineCase{"ReadZero",          {"/R-0"},        1, illegal("/R-0")},
    CommandLineCase{"AfterCounts",       {"-w100", "?"},  1, illegal("?")},
    CommandLineCase{"LongLetters",       {long_letters},  1, illegal(long_letters)},
    CommandLineCase{"LongSpeed",         {long_speed},    1, illegal(long_speed)},
  };
}

inline std::vector<CommandLineCase> count_cases() {
  // The read report precedes the write report whatever the order of the arguments, as "/W100
  // /R100" shows. A repeated option is ignored even when its value is bad alone: -w0 after -w100
  // changes nothing.
  return {
    CommandLineCase{"WriteAlone",        {"-w500"},                 0, banner_text + write_500_frames_66_mhz},
    CommandLineCase{"BothAt33MHz",       {"-r100", "-w100", "-c33"}, 0, banner_text + read_100_frames_33_mhz + write_100_frames_33_mhz},
    CommandLineCase{"UpperCase",         {"/W100", "/R100"},        0, banner_text + read_100_frames_66_mhz + write_100_frames_66_mhz},
    CommandLineCase{"FirstSpeedWins",    {"-c66", "-c99", "-r100"}, 0, banner_text + read_100_frames_66_mhz},
    CommandLineCase{"FirstCountWins",    {"-w100", "-w0"},          0, banner_text + write_100_frames_66_mhz},
    CommandLineCase{"NegativeCount",     {"-r-20"},                 0, banner_text + read_minus_20_frames_66_mhz},
    CommandLineCase{"NegativeSpeed",     {"-c-5", "-r100"},         0, banner_text + read_100_frames_minus_5_mhz},
    CommandLineCase{"SpeedThenLetter",   {"-c6x", "-r100"},         0, banner_text + read_100_frames_6_mhz},
    CommandLineCase{"FourDigits",        {"-w9999", "-c999"},       0, banner_text + write_9999_frames_999_mhz},
  };
}
// clang-format on
