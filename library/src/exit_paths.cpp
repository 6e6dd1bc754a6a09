#include "library/exit_paths.h"

#include <cstdio>
#include <cstdlib>

#include "library/driver_activation.h"
#include "platform/video_bios.h"

std::uint8_t text_mode_active = 1;

namespace {

// 80 x 25 colour text. Bit 7 is clear, so the BIOS also clears the screen.
constexpr std::uint8_t text_mode = 0x03;

constexpr int error_status = 1;
constexpr int normal_status = 0;

// The drivers go first, so that no handler of the library runs while the display is reset or
// after the process has begun to end. The display is reset only when one of the library's own
// graphics modes replaced text mode: otherwise earlier output stays on the screen above the
// message.
void restore_machine() {
  end_drivers();
  if (text_mode_active == 0) {
    enter_text_mode();
  }
}

// Messages are text, never formats: a % in them is written as it stands. A null text writes
// nothing, so a failure report given no name still ends the process cleanly.
void write_text(const char* text) {
  if (text != nullptr) {
    std::fputs(text, stdout);
  }
}

// The failure messages are written in their parts rather than built in a buffer, so that a name
// of any length is written whole; the output is the same as that of the whole text.
[[noreturn]] void exit_with_failure(const char* lead, const char* name) {
  restore_machine();
  write_text(lead);
  write_text(name);
  write_text("\n");
  std::exit(error_status);
}

}  // namespace

// std::exit delivers everything written to standard output before the process ends.

void exit_with_error(const char* message) {
  restore_machine();
  if (message != nullptr) {
    write_text(message);
    write_text("\n");
  }
  std::exit(error_status);
}

void terminate_fatal() {
  restore_machine();
  write_text("\nFatal Error - TERMINATING\n");
  std::exit(error_status);
}

void report_load_failure(const char* name) {
  exit_with_failure("Unable to load ", name);
}

void report_write_failure(const char* name) {
  exit_with_failure("Unable to write ", name);
}

void exit_normally() {
  end_drivers();
  enter_text_mode();
  std::exit(normal_status);
}

void enter_text_mode() {
  platform::bios_set_video_mode(text_mode);
  text_mode_active = 1;
}
