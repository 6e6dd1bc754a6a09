#pragma once

// The DOS runtime has the "C" locale alone; declared for the C++ library's <clocale>.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct lconv {
  char* decimal_point;
  char* thousands_sep;
  char* grouping;
};

#define LC_ALL 0
#define LC_COLLATE 1
#define LC_CTYPE 2
#define LC_MONETARY 3
#define LC_NUMERIC 4
#define LC_TIME 5

char* setlocale(int category, const char* locale);
struct lconv* localeconv(void);

#ifdef __cplusplus
}
#endif
