#pragma once

// Standard input and output of the DOS runtime. The streams are DOS handles 0, 1 and 2, opened in
// text mode: a "\n" written is "\r\n" on the handle, as DOS's text ends its lines. Standard output
// is buffered, line by line when it is the console and whole blocks when redirected to a file;
// standard error is not buffered. Of the rest only what programs of this project use is defined;
// the other names are declared for the C++ library's <cstdio>.

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dos_stream FILE;
typedef long fpos_t;

#define EOF (-1)
#define BUFSIZ 512
#define FILENAME_MAX 80
#define FOPEN_MAX 5
#define L_tmpnam 13
#define TMP_MAX 32767
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

extern FILE* const stdin;
extern FILE* const stdout;
extern FILE* const stderr;
#define stdin stdin
#define stdout stdout
#define stderr stderr

int fputc(int c, FILE* stream);
int putc(int c, FILE* stream);
int putchar(int c);
int fputs(const char* text, FILE* stream);
int puts(const char* text);
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream);
int fflush(FILE* stream);
int ferror(FILE* stream);
int feof(FILE* stream);
void clearerr(FILE* stream);
int setvbuf(FILE* stream, char* buffer, int mode, size_t size);
void setbuf(FILE* stream, char* buffer);

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int vprintf(const char* format, va_list arguments);
int vfprintf(FILE* stream, const char* format, va_list arguments);
int vsprintf(char* buffer, const char* format, va_list arguments);
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
void perror(const char* text);

// Declared only: no program of the project reads a stream or opens a file through stdio.
FILE* fopen(const char* name, const char* mode);
FILE* freopen(const char* name, const char* mode, FILE* stream);
int fclose(FILE* stream);
int fgetc(FILE* stream);
int getc(FILE* stream);
int getchar(void);
char* fgets(char* buffer, int size, FILE* stream);
char* gets(char* buffer);
int ungetc(int c, FILE* stream);
size_t fread(void* data, size_t size, size_t count, FILE* stream);
int fseek(FILE* stream, long offset, int origin);
long ftell(FILE* stream);
void rewind(FILE* stream);
int fgetpos(FILE* stream, fpos_t* position);
int fsetpos(FILE* stream, const fpos_t* position);
int remove(const char* name);
int rename(const char* from, const char* to);
FILE* tmpfile(void);
char* tmpnam(char* name);
int scanf(const char* format, ...);
int fscanf(FILE* stream, const char* format, ...);
int sscanf(const char* text, const char* format, ...);
int vscanf(const char* format, va_list arguments);
int vfscanf(FILE* stream, const char* format, va_list arguments);
int vsscanf(const char* text, const char* format, va_list arguments);

#ifdef __cplusplus
}
#endif
