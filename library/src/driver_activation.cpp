#include "library/driver_activation.h"

#include "library/frame_timer.h"
#include "library/key_events.h"
#include "library/keyboard_capture.h"
#include "platform/dpmi.h"

std::uint8_t drivers_active = 0;
std::uint16_t code_alias_selector = 0;

void start_drivers() {
  // The saved vectors hold one installation each: installing again would save our own handlers
  // over the system's, and the deactivation could never put those back.
  if (drivers_active != 0) {
    return;
  }
  install_frame_timer();
  install_keyboard();
  flush_keys();
  escape_pressed.store(0, std::memory_order_relaxed);
  drivers_active = 1;
}

void end_drivers() {
  if (drivers_active != 0) {
    remove_frame_timer();
    // Translated while keyboard_handler can still deliver the byte that follows a prefix.
    process_scan_codes();
    remove_keyboard();
  }
  drivers_active = 0;
}

void start_system() {
  start_drivers();
  create_code_alias();
}

void create_code_alias() {
  code_alias_selector = platform::dpmi_create_alias_descriptor(platform::program_code_selector());
}
