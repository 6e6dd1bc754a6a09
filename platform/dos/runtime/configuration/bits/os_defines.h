// The C++ library's view of the operating system: DOS, under the project's own C runtime, in
// place of the host's glibc.
#ifndef _GLIBCXX_OS_DEFINES
#define _GLIBCXX_OS_DEFINES 1

// The runtime's <ctype.h> has functions, never macros.
#define __NO_CTYPE 1

#endif
