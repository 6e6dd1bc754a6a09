// The C++ library's configuration for the DOS image: the host's, less threads. A DOS program has
// one thread of its own and interrupt handlers, so nothing may wait on a mutex or a futex, and
// <atomic> must not bring in the host's thread headers behind them.
#include_next <bits/c++config.h>

#undef _GLIBCXX_HAS_GTHREADS
#undef _GLIBCXX_HAVE_LINUX_FUTEX
#undef _GLIBCXX_USE_SCHED_YIELD
// Nor are there wide characters: the runtime's text is bytes.
#undef _GLIBCXX_USE_WCHAR_T
