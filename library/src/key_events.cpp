#include "library/key_events.h"

#include <array>

#include "library/keyboard_capture.h"
#include "platform/interrupt_flag.h"

namespace {

constexpr std::uint8_t code_mask = 0x7F;
constexpr std::uint8_t break_bit = 0x80;

// Compared on the low seven bits, so 0x60 and 0x61 count as prefixes as well.
constexpr std::uint8_t extended_prefix = 0x60;
constexpr std::uint8_t pause_prefix = 0x61;

constexpr std::uint8_t pause_event_code = 0x59;
// The keyboard sends Pause as the pause prefix with the codes of Ctrl and NumLock.
constexpr std::uint8_t pause_ctrl_code = 0x1D;
constexpr std::uint8_t pause_numlock_code = 0x45;

constexpr std::uint8_t no_event = 0;

struct ExtendedKey {
  std::uint8_t code_after_prefix;
  std::uint8_t event_code;
};

// clang-format off
constexpr ExtendedKey extended_keys[] = {
  // after E0  event    key
  {0x1C,       0x5A},   // keypad Enter
  {0x1D,       0x5C},   // right Ctrl
  {0x35,       0x5D},   // keypad /
  {0x37,       0x54},   // Print Screen (shares its code with SysRq)
  {0x38,       0x5B},   // right Alt
  {0x46,       0x59},   // Break (Ctrl with Pause)
  {0x47,       0x5F},   // Home
  {0x48,       0x64},   // Up
  {0x49,       0x60},   // Page Up
  {0x4B,       0x65},   // Left
  {0x4D,       0x67},   // Right
  {0x4F,       0x62},   // End
  {0x50,       0x66},   // Down
  {0x51,       0x63},   // Page Down
  {0x52,       0x5E},   // Insert
  {0x53,       0x61},   // Delete
};
// clang-format on

// Indexed by the code after the prefix; every code not in the table (such as the shift codes
// 0x2A and 0x36 that the keyboard sends around the grey keys) gives no event.
constexpr std::array<std::uint8_t, 128> extended_event_codes = [] {
  std::array<std::uint8_t, 128> codes{};
  for (const ExtendedKey& key : extended_keys) {
    codes[key.code_after_prefix] = key.event_code;
  }
  return codes;
}();

// Where the translation stands in the keyboard's Pause sequence, E1 1D 45 E1 9D C5. Its first
// two bytes post the press and the release at once; the NumLock code after them and the whole
// release half that follows belong to the same key and post nothing.
enum class PauseStep : std::uint8_t {
  outside,
  after_press_code,    // E1 1D taken: a 45 next is the end of the press half
  after_press_half,    // E1 1D 45 taken: an E1 1D next begins the release half
  after_release_code,  // E1 9D of the release half taken: a C5 next ends it
};

PauseStep pause_step = PauseStep::outside;

KeyEvent make_event(std::uint8_t code, std::uint8_t pressed) {
  return static_cast<KeyEvent>(code | (pressed << 8));
}

std::uint8_t event_code(KeyEvent event) {
  return static_cast<std::uint8_t>(event & 0xFF);
}

std::uint8_t event_pressed(KeyEvent event) {
  return static_cast<std::uint8_t>(event >> 8);
}

// The byte after a prefix, which may be doubled.
void next_code_after_prefix(std::uint8_t prefix, std::uint8_t& code, std::uint8_t& pressed) {
  next_scan_code(code, pressed);
  if (code == prefix) {
    next_scan_code(code, pressed);
  }
}

void translate_extended() {
  std::uint8_t code = 0;
  std::uint8_t pressed = 0;
  next_code_after_prefix(extended_prefix, code, pressed);
  const std::uint8_t event = extended_event_codes[code];
  if (event != no_event) {
    post_key_event(event, pressed);
  }
}

// The keyboard sends no break codes for Pause, so its press and release are posted together.
void translate_pause(PauseStep step) {
  std::uint8_t code = 0;
  std::uint8_t pressed = 0;
  next_code_after_prefix(pause_prefix, code, pressed);
  if (code == pause_ctrl_code && step == PauseStep::after_press_half) {
    pause_step = PauseStep::after_release_code;
    return;
  }
  post_key_event(pause_event_code, 1);
  post_key_event(pause_event_code, 0);
  if (code == pause_ctrl_code) {
    pause_step = PauseStep::after_press_code;
  }
}

}  // namespace

KeyEvent key_queue[key_queue_size] = {};
std::uint32_t key_count = 0;
std::uint32_t key_tail = 0;
std::uint32_t key_head = 0;
std::uint8_t key_state[key_code_count] = {};

void next_scan_code(std::uint8_t& code, std::uint8_t& pressed) {
  constexpr auto relaxed = std::memory_order_relaxed;
  while (scan_count.load(relaxed) == 0) {
    platform::wait_for_interrupt();  // only the keyboard handler adds to it
  }
  // Both sides change scan_count: the decrement must not be split by the handler's increment.
  platform::disable_interrupts();
  const std::uint32_t tail = scan_tail.load(relaxed);
  const std::uint8_t byte = scan_ring[tail].load(relaxed);
  scan_tail.store((tail + 1) % scan_ring_size, relaxed);
  scan_count.store(scan_count.load(relaxed) - 1, relaxed);
  platform::enable_interrupts();

  code = byte & code_mask;
  pressed = (byte & break_bit) == 0 ? 1 : 0;
}

void post_key_event(std::uint8_t code, std::uint8_t pressed) {
  if (code < key_code_count) {
    key_state[code] = pressed;
  }
  if (key_count == key_queue_size) {
    return;
  }
  key_queue[key_head] = make_event(code, pressed);
  key_head = (key_head + 1) % key_queue_size;
  ++key_count;
}

void process_scan_codes() {
  for (;;) {
    // The handler keeps the count at 127 at most; a count of 128 or more can only be damage.
    const std::uint32_t waiting = scan_count.load(std::memory_order_relaxed);
    if (waiting == 0 || waiting > scan_ring_limit) {
      return;
    }
    std::uint8_t code = 0;
    std::uint8_t pressed = 0;
    next_scan_code(code, pressed);

    const PauseStep step = pause_step;
    pause_step = PauseStep::outside;
    if (code == pause_numlock_code && step == PauseStep::after_press_code) {
      pause_step = PauseStep::after_press_half;
      continue;
    }
    if (code == pause_numlock_code && step == PauseStep::after_release_code) {
      continue;
    }

    if (code == extended_prefix) {
      translate_extended();
    } else if (code == pause_prefix) {
      translate_pause(step);
    } else {
      post_key_event(code, pressed);
    }
  }
}

std::uint8_t key_press_pending() {
  process_scan_codes();
  for (std::uint32_t i = 0; i < key_count; ++i) {
    if (event_pressed(key_queue[(key_tail + i) % key_queue_size]) != 0) {
      return 1;
    }
  }
  return 0;
}

std::uint8_t wait_key_press() {
  KeyEvent current = make_event(0, 0);
  while (event_pressed(current) == 0) {
    if (take_key_event(current) == 0) {
      platform::wait_for_interrupt();  // nothing to take until the keyboard handler runs
    }
  }
  return event_code(current);
}

void flush_keys() {
  process_scan_codes();
  key_tail = 0;
  key_head = 0;
  key_count = 0;
}

std::uint8_t wait_for_key(std::uint8_t code) {
  flush_keys();
  if (code == 0) {
    return wait_key_press();
  }
  while (wait_key_press() != code) {
  }
  return code;
}

std::uint8_t take_key_event(KeyEvent& event) {
  process_scan_codes();
  if (key_count == 0) {
    return 0;
  }
  event = key_queue[key_tail];
  key_tail = (key_tail + 1) % key_queue_size;
  --key_count;
  return 1;
}
