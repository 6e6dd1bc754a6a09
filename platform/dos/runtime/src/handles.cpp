// The POSIX handle operations over DOS handles. Data and names pass through the extender's
// transfer buffer in conventional memory, where real-mode DOS can reach them.

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "dos/real_mode.h"
#include "dos/start.h"

namespace {

constexpr uint16_t device_bit = 0x80;  // INT 21h 4400h: the handle is a device, not a file

char* transfer_buffer() {
  return reinterpret_cast<char*>(dos::start_info().transfer_linear);
}

dos::RealModeRegisters at_transfer_buffer() {
  dos::RealModeRegisters registers;
  registers.ds = dos::start_info().transfer_segment;
  registers.edx = 0;
  return registers;
}

// The device information word of an open handle, or -1 with errno set.
int device_information(int handle) {
  dos::RealModeRegisters registers;
  registers.ebx = static_cast<uint32_t>(handle);
  if (!dos::dos_function(0x4400, registers))
    return -1;
  return static_cast<int>(registers.edx & 0xFFFF);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  if (strcmp(path, "/dev/null") == 0)
    path = "NUL";
  const size_t length = strlen(path);
  if (length >= dos::start_info().transfer_size) {
    errno = ENOENT;
    return -1;
  }
  memcpy(transfer_buffer(), path, length + 1);
  dos::RealModeRegisters registers = at_transfer_buffer();
  if (!dos::dos_function(static_cast<uint16_t>(0x3D00 | (flags & 3)), registers))
    return -1;
  return static_cast<int>(registers.eax & 0xFFFF);
}

int fcntl(int handle, int command, ...) {
  if (command != F_GETFD) {
    errno = EINVAL;
    return -1;
  }
  return device_information(handle) < 0 ? -1 : 0;
}

int close(int handle) {
  dos::RealModeRegisters registers;
  registers.ebx = static_cast<uint32_t>(handle);
  return dos::dos_function(0x3E00, registers) ? 0 : -1;
}

int dup2(int handle, int new_handle) {
  dos::RealModeRegisters registers;
  registers.ebx = static_cast<uint32_t>(handle);
  registers.ecx = static_cast<uint32_t>(new_handle);
  return dos::dos_function(0x4600, registers) ? new_handle : -1;
}

int isatty(int handle) {
  const int information = device_information(handle);
  if (information < 0)
    return 0;
  if ((information & device_bit) == 0) {
    errno = ENOTTY;
    return 0;
  }
  return 1;
}

ssize_t write(int handle, const void* data, size_t size) {
  const char* from = static_cast<const char*>(data);
  const size_t room = dos::start_info().transfer_size;
  size_t written = 0;
  while (written < size) {
    const size_t piece = size - written < room ? size - written : room;
    memcpy(transfer_buffer(), from + written, piece);
    dos::RealModeRegisters registers = at_transfer_buffer();
    registers.ebx = static_cast<uint32_t>(handle);
    registers.ecx = static_cast<uint32_t>(piece);
    if (!dos::dos_function(0x4000, registers)) {
      return written != 0 ? static_cast<ssize_t>(written) : -1;
    }
    const size_t taken = registers.eax & 0xFFFF;
    written += taken;
    if (taken < piece) {
      // DOS writes less than asked only when the disk is full.
      if (written == 0) {
        errno = ENOSPC;
        return -1;
      }
      break;
    }
  }
  return static_cast<ssize_t>(written);
}

}  // extern "C"
