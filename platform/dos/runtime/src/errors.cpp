// errno, its texts, and DOS's error codes in its terms.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "dos_errors.h"

extern "C" {

int errno = 0;

char* strerror(int error) {
  // The texts the programs' reference build prints, so that a message reads the same.
  switch (error) {
    case 0:
      return const_cast<char*>("Success");
    case EPERM:
      return const_cast<char*>("Operation not permitted");
    case ENOENT:
      return const_cast<char*>("No such file or directory");
    case EIO:
      return const_cast<char*>("Input/output error");
    case EBADF:
      return const_cast<char*>("Bad file descriptor");
    case ENOMEM:
      return const_cast<char*>("Cannot allocate memory");
    case EACCES:
      return const_cast<char*>("Permission denied");
    case EEXIST:
      return const_cast<char*>("File exists");
    case EINVAL:
      return const_cast<char*>("Invalid argument");
    case EMFILE:
      return const_cast<char*>("Too many open files");
    case ENOTTY:
      return const_cast<char*>("Inappropriate ioctl for device");
    case ENOSPC:
      return const_cast<char*>("No space left on device");
    case EDOM:
      return const_cast<char*>("Numerical argument out of domain");
    case ERANGE:
      return const_cast<char*>("Numerical result out of range");
    case ENOSYS:
      return const_cast<char*>("Function not implemented");
    default:
      break;
  }
  static char unknown[32];
  snprintf(unknown, sizeof unknown, "Unknown error %d", error);
  return unknown;
}

void perror(const char* text) {
  const char* message = strerror(errno);
  if (text != nullptr && *text != '\0') {
    fputs(text, stderr);
    fputs(": ", stderr);
  }
  fputs(message, stderr);
  fputs("\n", stderr);
}

}  // extern "C"

namespace dos {

int errno_of_dos_error(uint16_t code) {
  switch (code) {
    case 0x01:
      return ENOSYS;  // function number invalid
    case 0x02:        // file not found
    case 0x03:
      return ENOENT;  // path not found
    case 0x04:
      return EMFILE;  // too many open files
    case 0x05:
      return EACCES;  // access denied
    case 0x06:
      return EBADF;  // invalid handle
    case 0x08:
      return ENOMEM;  // insufficient memory
    case 0x0C:
      return EINVAL;  // access code invalid
    case 0x27:
      return ENOSPC;  // insufficient disk space
    case 0x50:
      return EEXIST;  // file exists
    default:
      return EIO;
  }
}

}  // namespace dos
