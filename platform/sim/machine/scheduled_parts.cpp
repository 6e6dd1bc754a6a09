#include "sim/machine/scheduled_parts.h"

#include <cstdlib>

namespace sim {

Due KeyboardInput::serve(const Poll& poll) noexcept {
  std::uint8_t byte = 0;
  while (keyboard_.state().waiting < KeyboardController::buffer_size && next_byte(poll, byte)) {
    take(byte, poll.now);
  }
  if (replay_.overrun(poll.now)) {
    replay_overrun_ = true;
  }
  if (replay_overrun_ && !poll.in_signal && !cpu::in_progress(poll.processor.call_sequence)) {
    std::exit(1);  // on the main line, between two instructions, as a program's exit is
  }
  if (keyboard_.present_next()) {
    pic_.raise(1);
  }
  return {.at = replay_.next_time(), .at_every_poll = true};
}

bool KeyboardInput::next_byte(const Poll& poll, std::uint8_t& byte) noexcept {
  if (replay_.replaying()) {
    while (monitor_.take_key(byte, poll.now)) {
    }
    return replay_.take(poll.now, byte);
  }
  // A replay gives a byte at the first boundary between two operations at or after the time it
  // was recorded at, where that time is due. A recorded run therefore takes a key only at such a
  // boundary, never at another of the same machine time that follows it (an HLT's start, the end
  // of a CLI or an STI, which cost nothing), which the replay would pass before it; a key waits
  // for the next due time, at most the timer's next edge.
  if (recorder_.recording() && !poll.at_due_time) {
    return false;
  }
  return terminal_.take(byte) || monitor_.take_key(byte, poll.now);
}

}  // namespace sim
