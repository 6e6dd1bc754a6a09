/*
 * Turns SDL key events into scan code messages on the event descriptor, or into a host key
 * returned to the caller. A press is noted in one of two per-key tables, and its release follows
 * that note, not the modifiers down by then. Losing the focus clears both tables.
 */
#include "sim/monitor/process/window_keyboard.h"

#include <cstdint>
#include <cstring>

#include "sim/monitor/monitor_events.h"

namespace sim::monitor {

HostKey WindowKeyboard::key(const SDL_KeyboardEvent& event) {
  const SDL_Scancode key = event.keysym.scancode;
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) {
    return HostKey::none;
  }
  if (event.state != SDL_PRESSED) {
    if (taken_[key]) {
      taken_[key] = false;
    } else {
      release(key);
    }
    return HostKey::none;
  }
  if (event.repeat != 0) {
    return HostKey::none;  // the host's own repeat; the PC's keyboard makes its own
  }
  const Modifiers held{.ctrl = (event.keysym.mod & KMOD_CTRL) != 0,
                       .alt = (event.keysym.mod & KMOD_ALT) != 0};
  const HostKey host = host_key(key, held);
  if (host != HostKey::none) {
    taken_[key] = true;
    return host;
  }
  press(key, held);
  return HostKey::none;
}

void WindowKeyboard::press(SDL_Scancode key, Modifiers held) {
  const ScanCodes codes = make_codes(key, held);
  if (codes.count == 0) {
    return;
  }
  // The modifiers are kept for the release: Print Screen pressed with Alt must send SysRq's break
  // code even if Alt goes up first.
  held_[key] = Held{true, held};
  // Break (Ctrl+Pause) sends its whole sequence at once and does not repeat, as Pause.
  const bool repeating = repeats(key) && !(key == SDL_SCANCODE_PAUSE);
  // The SDL scancode, the repeat flag, then the codes: a one-byte make code gives a message of
  // three bytes.
  std::uint8_t bytes[2 + sizeof codes.bytes] = {static_cast<std::uint8_t>(key), repeating};
  std::memcpy(bytes + 2, codes.bytes, static_cast<std::size_t>(codes.count));
  write_event(events_fd_, Event::key_press, bytes, 2 + static_cast<std::size_t>(codes.count));
}

void WindowKeyboard::release(SDL_Scancode key) {
  // Also drops the late release of a key that release_all already let go, or that has no scan
  // codes.
  if (!held_[key].down) {
    return;
  }
  const ScanCodes codes = break_codes(key, held_[key].at_press);
  held_[key].down = false;
  std::uint8_t bytes[1 + sizeof codes.bytes] = {static_cast<std::uint8_t>(key)};
  std::memcpy(bytes + 1, codes.bytes, static_cast<std::size_t>(codes.count));
  write_event(events_fd_, Event::key_release, bytes, 1 + static_cast<std::size_t>(codes.count));
}

void WindowKeyboard::release_all() {
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    release(static_cast<SDL_Scancode>(key));
    taken_[key] = false;
  }
}

}  // namespace sim::monitor
