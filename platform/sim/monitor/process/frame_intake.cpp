#include "sim/monitor/process/frame_intake.h"

#include <utility>

#include "sim/display/mode_size.h"

namespace sim::monitor {

bool FrameIntake::take() {
  capture_.tell_machine_what_to_keep();
  const std::uint32_t waiting = shared_.frames.waiting();
  bool fresh = false;
  for (std::uint32_t i = 0; i < waiting; ++i) {
    const FrameSlot& slot = shared_.frames.oldest(i);
    const bool newest = i + 1 == waiting;
    if (slot.frame.mode_set || slot.frame.retimed) {
      if (capture_.running()) {
        capture_.skip(slot.retrace);  // a frame that began in another mode or timing is no
      }                               // frame of this one
      continue;
    }
    ++frames_;
    if (run_.step_pending && newest) {
      run_.step_pending = false;
      run_.stepped_to = frames_;
    }
    run_.speed.frame(slot.machine_ns, slot.host_ns);
    if (!capture_.running() && !newest) {
      continue;
    }
    // The window and the capture have the screen, every scan line with its border; the title
    // and the screenshots the picture at the mode's own size.
    Screen& screen = renderer_.render(slot.frame, nullptr);
    changed_since_shown_ = changed_since_shown_ || !renderer_.same_as_before();
    if (capture_.running()) {
      capture_.add(screen.frame, slot.timing, slot.retrace);
    }
    if (newest) {
      if (shown_.record != nullptr) {
        slot.frame.copy_to(*shown_.record);
        shown_.timing = slot.timing;
      }
      if (shown_.present && !changed_since_shown_) {
        continue;  // the window shows this screen already
      }
      changed_since_shown_ = false;
      screen.mode_picture_into(shown_.picture);
      std::swap(shown_.screen, screen.frame);  // the buffer shown before is drawn into next
      shown_.size = mode_size(slot.frame.last, shown_.picture);
      shown_.present = fresh = true;
    }
  }
  shared_.frames.give_back(waiting);
  return fresh;
}

}  // namespace sim::monitor
