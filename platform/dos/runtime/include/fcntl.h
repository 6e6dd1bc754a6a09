#pragma once

// The few POSIX file operations that a program of the project makes on its standard streams,
// over DOS handles. "/dev/null" is DOS's null device, NUL.

#ifdef __cplusplus
extern "C" {
#endif

#define O_RDONLY 0
#define O_WRONLY 1
#define O_RDWR 2
#define F_GETFD 1

// Opens an existing file or device (INT 21h function 3Dh); no O_CREAT.
int open(const char* path, int flags, ...);
// F_GETFD alone: 0 for an open handle (INT 21h function 4400h), -1 and EBADF for one not open.
int fcntl(int handle, int command, ...);

#ifdef __cplusplus
}
#endif
