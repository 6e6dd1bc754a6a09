// The C++ library's threads model for the DOS image: one thread. Nothing is ever shared with
// another thread (interrupt handlers are not threads, and the library never locks for them), so
// the library takes its single-threaded paths everywhere.
#ifndef BLITMARK_DOS_GTHR_DEFAULT_H
#define BLITMARK_DOS_GTHR_DEFAULT_H

typedef int __gthread_key_t;
typedef int __gthread_once_t;
typedef int __gthread_mutex_t;
typedef int __gthread_recursive_mutex_t;

#define __GTHREAD_ONCE_INIT 0
#define __GTHREAD_MUTEX_INIT 0
#define __GTHREAD_RECURSIVE_MUTEX_INIT 0

static inline int __gthread_active_p(void) {
  return 0;
}

#endif
