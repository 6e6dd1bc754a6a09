#pragma once

#include <cstdint>

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/chips/keyboard_controller.h"
#include "sim/display/frame_pictures.h"
#include "sim/machine/scheduler.h"
#include "sim/monitor/monitor_connection.h"
#include "sim/recording/input_recorder.h"
#include "sim/recording/input_replay.h"
#include "sim/terminal/terminal_keyboard.h"
#include "sim/vga/vga.h"

// The machine's parts as its scheduler serves them (scheduler.h), each over the devices it joins,
// in the order of a poll: the requests raised first, then what is taken of the picture.
namespace sim {

// IRQ 0: the 8254's output edges that have passed, raised at the 8259A.
class TimerEdges final : public Scheduled {
 public:
  constexpr TimerEdges(IntervalTimer& pit, InterruptController& pic) noexcept
      : pit_(pit), pic_(pic) {}

  // Due at the next edge, and at the poll after a port access re-arms the timer.
  Due serve(const Poll& poll) noexcept override {
    if (pit_.catch_up(poll.now)) {
      pic_.raise(0);
    }
    return {.at = pit_.next_edge()};
  }

 private:
  IntervalTimer& pit_;
  InterruptController& pic_;
};

// IRQ 1: the bytes that the keyboard's source has for the machine (a recording's when one plays,
// otherwise the terminal's and the window's), taken in by the keyboard controller, which raises
// its line for each it presents. A recording's next byte is a due time.
class KeyboardInput final : public Scheduled {
 public:
  constexpr KeyboardInput(KeyboardController& keyboard, InterruptController& pic,
                          TerminalKeyboard& terminal, monitor::MonitorConnection& monitor,
                          InputRecorder& recorder, InputReplay& replay) noexcept
      : keyboard_(keyboard),
        pic_(pic),
        terminal_(terminal),
        monitor_(monitor),
        recorder_(recorder),
        replay_(replay) {}

  // At power-on: the run goes on.
  void reset() noexcept { replay_overrun_ = false; }

  // The one place where input enters the machine: the keyboard controller takes `byte` at `now`,
  // and a recording notes it.
  void take(std::uint8_t byte, Nanoseconds now) noexcept {
    recorder_.record(now, byte);
    keyboard_.receive(byte);
  }

  // At every poll: input comes from outside the machine's time (the terminal's, the window's),
  // and a replay ends the run at a poll after its end; a recording's next byte is due at its time.
  Due serve(const Poll& poll) noexcept override;

 private:
  // The next byte of the keyboard's source at this poll.
  bool next_byte(const Poll& poll, std::uint8_t& byte) noexcept;

  KeyboardController& keyboard_;
  InterruptController& pic_;
  TerminalKeyboard& terminal_;
  monitor::MonitorConnection& monitor_;
  InputRecorder& recorder_;
  InputReplay& replay_;
  bool replay_overrun_ = false;  // the recording ended while the program waits: the run ends
};

// The beam's fetch from memory, followed line by line while the picture is watched.
class BeamFetch final : public Scheduled {
 public:
  constexpr explicit BeamFetch(Vga& vga) noexcept : vga_(vga) {}

  // At every poll: while the picture is watched, the lines the beam has begun are fetched.
  Due serve(const Poll& poll) noexcept override {
    return {.at = vga_.display().fetch_lines_begun(poll.now), .at_every_poll = true};
  }

 private:
  Vga& vga_;
};

// The frame that a start of the vertical retrace ended, copied for the monitor; its key's
// typematic repeat. An interrupt that is about to be taken goes first: a frame timer handler
// taken again right after its return must find the retrace it returned at, as it does on a PC,
// where nothing comes between.
class MonitorFrames final : public Scheduled {
 public:
  constexpr MonitorFrames(monitor::MonitorConnection& monitor, Vga& vga) noexcept
      : monitor_(monitor), vga_(vga) {}

  // While the monitor takes frames, at every poll: a change of the raster's timing may bring the
  // next retrace nearer, and the window's keys come from outside the machine's time.
  Due serve(const Poll& poll) noexcept override {
    const Nanoseconds next =
        monitor_.copy_at_retrace(vga_, poll.now, poll.frame_ends || !poll.interrupt_next());
    return {.at = next, .at_every_poll = monitor_.copies_frames()};
  }

 private:
  monitor::MonitorConnection& monitor_;
  Vga& vga_;
};

// The pictures of the frames chosen (BLITMARK_FRAMES), taken at each start of the retrace.
class ChosenFrames final : public Scheduled {
 public:
  constexpr ChosenFrames(FramePictures& pictures, Vga& vga) noexcept
      : pictures_(pictures), vga_(vga) {}

  // While frames are chosen, at every poll: a change of the raster's timing may
  // bring the next retrace nearer.
  Due serve(const Poll& poll) noexcept override {
    return {.at = pictures_.at_retrace(vga_.display(), poll.now),
            .at_every_poll = pictures_.wanted()};
  }

 private:
  FramePictures& pictures_;
  Vga& vga_;
};

}  // namespace sim
