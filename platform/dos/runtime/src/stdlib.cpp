// Conversions, the environment and the end of the process.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dos/start.h"
#include "exit_functions.h"
#include "integer_text.h"

extern "C" {

long strtol(const char* text, char** end, int base) {
  return static_cast<long>(dos_runtime::parse_signed(text, end, base, LONG_MIN, LONG_MAX, errno));
}

unsigned long strtoul(const char* text, char** end, int base) {
  return static_cast<unsigned long>(dos_runtime::parse_unsigned(text, end, base, ULONG_MAX, errno));
}

long long strtoll(const char* text, char** end, int base) {
  return dos_runtime::parse_signed(text, end, base, LLONG_MIN, LLONG_MAX, errno);
}

unsigned long long strtoull(const char* text, char** end, int base) {
  return dos_runtime::parse_unsigned(text, end, base, ULLONG_MAX, errno);
}

int atoi(const char* text) {
  return static_cast<int>(strtol(text, nullptr, 10));
}

long atol(const char* text) {
  return strtol(text, nullptr, 10);
}

long long atoll(const char* text) {
  return strtoll(text, nullptr, 10);
}

int abs(int value) {
  return value < 0 ? -value : value;
}

long labs(long value) {
  return value < 0 ? -value : value;
}

long long llabs(long long value) {
  return value < 0 ? -value : value;
}

div_t div(int dividend, int divisor) {
  return {dividend / divisor, dividend % divisor};
}

ldiv_t ldiv(long dividend, long divisor) {
  return {dividend / divisor, dividend % divisor};
}

lldiv_t lldiv(long long dividend, long long divisor) {
  return {dividend / divisor, dividend % divisor};
}

// The environment block: NAME=value strings, each ending in a zero, and a zero after the last.
char* getenv(const char* name) {
  const size_t length = strlen(name);
  char* entry = reinterpret_cast<char*>(dos::start_info().environment_linear);
  while (*entry != '\0') {
    if (strncmp(entry, name, length) == 0 && entry[length] == '=')
      return entry + length + 1;
    entry += strlen(entry) + 1;
  }
  return nullptr;
}

int atexit(void (*function)(void)) {
  return dos_runtime::at_exit(function) ? 0 : -1;
}

// The end of every program: the functions registered, the streams delivered, then the
// extender's way out, which puts the machine back and returns the status to DOS.
void exit(int status) {
  dos_runtime::run_exit_functions();
  fflush(nullptr);
  _Exit(status);
}

void _Exit(int status) {
  asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)) : "memory");
  __builtin_unreachable();
}

void abort(void) {
  fflush(nullptr);
  fputs("Abnormal program termination\n", stderr);
  _Exit(3);
}

}  // extern "C"
