/*
 * Declares the byte-block and terminated-text functions with C linkage, for C and C++ callers
 * alike.
 */
#pragma once

// The DOS runtime's string and memory functions.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t size);
// Overlapping blocks need this one; memcpy requires them to be disjoint.
void* memmove(void* destination, const void* source, size_t size);
void* memset(void* destination, int value, size_t size);
int memcmp(const void* a, const void* b, size_t size);
void* memchr(const void* block, int value, size_t size);
size_t strlen(const char* text);
size_t strnlen(const char* text, size_t most);
char* strcpy(char* destination, const char* source);
// Leaves `destination` without a terminator when `source` has `size` or more characters.
char* strncpy(char* destination, const char* source, size_t size);
char* strcat(char* destination, const char* source);
char* strncat(char* destination, const char* source, size_t size);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t size);
// The text for an unknown number sits in one static buffer, which the next unknown number
// overwrites.
char* strerror(int error);
size_t strspn(const char* text, const char* accepted);
size_t strcspn(const char* text, const char* rejected);

// Declared only.
int strcoll(const char* a, const char* b);
size_t strxfrm(char* destination, const char* source, size_t size);
char* strtok(char* text, const char* delimiters);
char* strpbrk(const char* text, const char* accepted);
char* strstr(const char* text, const char* wanted);

// The terminator belongs to the text, so a `c` of 0 finds it.
char* strchr(const char* text, int c);
char* strrchr(const char* text, int c);

#ifdef __cplusplus
}
#endif
