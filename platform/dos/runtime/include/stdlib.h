/*
 * Declares, with C linkage, the prototypes, result structures and limits that C code and the C++
 * library's wrappers compile against; it holds no code of its own.
 */
#pragma once

// The DOS runtime's general utilities: conversions, exit, and (declared only, for the C++
// library's <cstdlib>) the rest of the standard's list. The program has no heap.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Division truncates toward zero, as the C standard has it, so div(-7, 2) gives quot -3 and rem
// -1.
typedef struct {
  int quot;
  int rem;
} div_t;
typedef struct {
  long quot;
  long rem;
} ldiv_t;
typedef struct {
  long long quot;
  long long rem;
} lldiv_t;

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767
// No multibyte character is longer than one byte.
#define MB_CUR_MAX 1

// The ato functions cannot report a failed conversion; the strto ones show it through `end`, which
// receives the first character not consumed and equals `text` when there was no number.
int atoi(const char* text);
long atol(const char* text);
long long atoll(const char* text);
long strtol(const char* text, char** end, int base);
unsigned long strtoul(const char* text, char** end, int base);
long long strtoll(const char* text, char** end, int base);
unsigned long long strtoull(const char* text, char** end, int base);
int abs(int value);
long labs(long value);
long long llabs(long long value);
div_t div(int dividend, int divisor);
ldiv_t ldiv(long dividend, long divisor);
lldiv_t lldiv(long long dividend, long long divisor);

// The compiler may drop whatever follows a call to these three, so their definitions must not
// return.
__attribute__((noreturn)) void exit(int status);
__attribute__((noreturn)) void _Exit(int status);
__attribute__((noreturn)) void abort(void);
int atexit(void (*function)(void));
char* getenv(const char* name);

// Declared only.
__attribute__((noreturn)) void quick_exit(int status);
int at_quick_exit(void (*function)(void));
double atof(const char* text);
double strtod(const char* text, char** end);
float strtof(const char* text, char** end);
long double strtold(const char* text, char** end);
void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void* realloc(void* block, size_t size);
void* aligned_alloc(size_t alignment, size_t size);
void free(void* block);
void* bsearch(const void* key, const void* base, size_t count, size_t size,
              int (*compare)(const void*, const void*));
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
int rand(void);
void srand(unsigned seed);
int system(const char* command);
int mblen(const char* text, size_t size);
int mbtowc(wchar_t* wide, const char* text, size_t size);
int wctomb(char* text, wchar_t wide);
size_t mbstowcs(wchar_t* wide, const char* text, size_t size);
size_t wcstombs(char* text, const wchar_t* wide, size_t size);

#ifdef __cplusplus
}
#endif
