// The standard streams on DOS handles 0, 1 and 2, in text mode, and the printf family over the
// runtime's formatter.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "format.h"

// One stream's state. `used` counts the bytes waiting in `buffer`, added carriage returns
// included. `failed` stays set until clearerr, so calls such as fputc and vfprintf go on reporting
// failure until then.
struct dos_stream {
  int handle;
  int mode;  // _IOFBF, _IOLBF or _IONBF; -1 until the first write looks at the handle
  bool failed;
  size_t used;
  char buffer[BUFSIZ];
};

namespace {

dos_stream input_stream{0, _IONBF, false, 0, {}};
dos_stream output_stream{1, -1, false, 0, {}};
dos_stream error_stream{2, _IONBF, false, 0, {}};

// Writes out what is buffered; a failure marks the stream and drops the text.
int flush_stream(dos_stream& stream) {
  const size_t size = stream.used;
  // Emptied before writing, so store has room after a flush whether or not it worked.
  stream.used = 0;
  if (size == 0)
    return 0;
  size_t done = 0;
  // write may take only a part, so the rest is offered again; a result of 0 counts as failure, or
  // the loop might not end.
  while (done < size) {
    const ssize_t written = write(stream.handle, stream.buffer + done, size - done);
    if (written <= 0) {
      stream.failed = true;
      return EOF;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

void store(dos_stream& stream, char c) {
  if (stream.used == sizeof stream.buffer)
    flush_stream(stream);
  stream.buffer[stream.used++] = c;
}

// A console gets each line as it ends; a file or another device, whole buffers.
void choose_mode(dos_stream& stream) {
  if (stream.mode < 0) {
    // isatty sets errno for a plain file, which must not look like an error of the output call.
    const int saved = errno;
    stream.mode = isatty(stream.handle) ? _IOLBF : _IOFBF;
    errno = saved;
  }
}

// The text with each "\n" written as DOS's "\r\n".
void put_text(dos_stream& stream, const char* text, size_t size) {
  choose_mode(stream);
  bool line_ended = false;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') {
      store(stream, '\r');
      line_ended = true;
    }
    store(stream, text[i]);
  }
  // An unbuffered stream is flushed once per call, not per character. On a line-buffered one, a
  // newline anywhere in the text sends out the whole buffer, including what follows the newline.
  if (stream.mode == _IONBF || (stream.mode == _IOLBF && line_ended))
    flush_stream(stream);
}

void write_to_stream(void* context, const char* text, size_t size) {
  put_text(*static_cast<dos_stream*>(context), text, size);
}

}  // namespace

extern "C" {

FILE* const stdin = &input_stream;
FILE* const stdout = &output_stream;
FILE* const stderr = &error_stream;

int fflush(FILE* stream) {
  if (stream == nullptr) {
    // Both streams are flushed before either result is looked at, so a failure on one does not
    // hold back the other.
    const int output = flush_stream(output_stream);
    const int error = flush_stream(error_stream);
    return output != 0 || error != 0 ? EOF : 0;
  }
  return flush_stream(*stream);
}

int ferror(FILE* stream) {
  return stream->failed ? 1 : 0;
}

int feof(FILE*) {
  return 0;
}

void clearerr(FILE* stream) {
  stream->failed = false;
}

// The caller's buffer and size are ignored, as the stream keeps its own array. Waiting text is
// flushed before the mode changes, and a mode set here stops choose_mode from looking at the
// handle.
int setvbuf(FILE* stream, char*, int mode, size_t) {
  if (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)
    return -1;
  flush_stream(*stream);
  stream->mode = mode;
  return 0;
}

void setbuf(FILE* stream, char* buffer) {
  setvbuf(stream, buffer, buffer == nullptr ? _IONBF : _IOFBF, BUFSIZ);
}

int fputc(int c, FILE* stream) {
  const char character = static_cast<char>(c);
  put_text(*stream, &character, 1);
  // The cast keeps the character 0xFF, returned as 255, distinct from EOF.
  return stream->failed ? EOF : static_cast<unsigned char>(character);
}

int putc(int c, FILE* stream) {
  return fputc(c, stream);
}

int putchar(int c) {
  return fputc(c, stdout);
}

int fputs(const char* text, FILE* stream) {
  put_text(*stream, text, strlen(text));
  return stream->failed ? EOF : 0;
}

int puts(const char* text) {
  put_text(output_stream, text, strlen(text));
  put_text(output_stream, "\n", 1);
  return output_stream.failed ? EOF : 0;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  if (size == 0 || count == 0)
    return 0;
  put_text(*stream, static_cast<const char*>(data), size * count);
  // No partial count is given: the result is 0 or `count`.
  return stream->failed ? 0 : count;
}

int vfprintf(FILE* stream, const char* format, va_list arguments) {
  // Each piece from the formatter is a put_text call of its own, so on an unbuffered stream such
  // as stderr one call can mean several writes.
  const int length = dos_runtime::format_text(write_to_stream, stream, format, arguments);
  return stream->failed ? -1 : length;
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vfprintf(stream, format, arguments);
  va_end(arguments);
  return length;
}

int vprintf(const char* format, va_list arguments) {
  return vfprintf(stdout, format, arguments);
}

int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vfprintf(stdout, format, arguments);
  va_end(arguments);
  return length;
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  return dos_runtime::format_to_buffer(buffer, size, format, arguments);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

int vsprintf(char* buffer, const char* format, va_list arguments) {
  // The caller gives no size, so half the range of size_t stands for no limit; the buffer must
  // hold the whole text and its terminating zero.
  return vsnprintf(buffer, static_cast<size_t>(-1) / 2, format, arguments);
}

int sprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsprintf(buffer, format, arguments);
  va_end(arguments);
  return length;
}

}  // extern "C"
