#pragma once

// Error numbers of the DOS runtime: the traditional ones, set by the runtime's calls and read
// back through strerror.

#ifdef __cplusplus
extern "C" {
#endif

extern int errno;

#define EPERM 1
#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EEXIST 17
#define EINVAL 22
#define EMFILE 24
#define ENOTTY 25
#define ENOSPC 28
#define EDOM 33
#define ERANGE 34
#define ENOSYS 38

#ifdef __cplusplus
}
#endif
