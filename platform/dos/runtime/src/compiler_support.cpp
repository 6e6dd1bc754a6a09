// What the compiler's code calls on a 386 beyond the C library: 64-bit division, and the C++
// ABI's few entries.

#include <stdint.h>
#include <stdlib.h>

#include "long_division.h"

extern "C" {

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  return dos_runtime::divide_unsigned(dividend, divisor, remainder);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  dos_runtime::divide_unsigned(dividend, divisor, remainder);
  return remainder;
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
  int64_t remainder = 0;
  return dos_runtime::divide_signed(dividend, divisor, remainder);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
  int64_t remainder = 0;
  dos_runtime::divide_signed(dividend, divisor, remainder);
  return remainder;
}

uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  uint64_t rest = 0;
  const uint64_t quotient = dos_runtime::divide_unsigned(dividend, divisor, rest);
  if (remainder != nullptr)
    *remainder = rest;
  return quotient;
}

int64_t __divmoddi4(int64_t dividend, int64_t divisor, int64_t* remainder) {
  int64_t rest = 0;
  const int64_t quotient = dos_runtime::divide_signed(dividend, divisor, rest);
  if (remainder != nullptr)
    *remainder = rest;
  return quotient;
}

// A pure virtual function called during construction or destruction.
void __cxa_pure_virtual() {
  abort();
}

}  // extern "C"
