#pragma once

// Wide characters are not supported by the DOS runtime; the C++ library's stream position type
// needs a conversion state, which it never uses.

#include <stddef.h>

typedef unsigned int wint_t;
typedef struct {
  int count;
  unsigned value;
} mbstate_t;

#define WEOF 0xFFFFFFFFu
