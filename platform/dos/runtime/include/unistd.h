#pragma once

// POSIX's handle operations over DOS handles (INT 21h functions 3Eh, 40h, 46h and 4400h).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int ssize_t;

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2

int close(int handle);
int dup2(int handle, int new_handle);
ssize_t write(int handle, const void* data, size_t size);
int isatty(int handle);

#ifdef __cplusplus
}
#endif
