/*
 * Records platform events in one half of a double buffer and writes them out as text lines to a
 * file or to memory. record passes an event to add, which folds it into a run of equal ones or
 * appends it, and rings the doorbell once the half is more than half full. flush, on the main
 * line, swaps the halves and formats the one just retired, so handlers can go on recording
 * meanwhile. A sink must be opened first; without one, events are dropped unrecorded.
 */
#include "sim/trace/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/core/cpu.h"
#include "sim/host/line_writer.h"
#include "sim/host/output_file.h"
#include "sim/host/quoted_text.h"

namespace sim {

std::size_t format_trace_line(const TraceEvent& event, char* line) noexcept {
  LineWriter w(line, trace_line_capacity);
  w.signed_decimal(event.time_us).text(" ");
  using Kind = TraceEvent::Kind;
  switch (event.kind) {
    case Kind::none:
      w.text("none");
      break;
    case Kind::machine: {
      const auto& profile = event.as<TraceEvent::Profile>();
      w.text("machine profile=").text(profile.name != nullptr ? profile.name : "");
      break;
    }
    case Kind::out:
    case Kind::in: {
      const auto& access = event.as<TraceEvent::PortAccess>();
      // The width of the value follows the access: bits / 4 is 2 for 8 bits and 4 for 16.
      w.text(event.kind == Kind::out ? "out " : "in ")
          .hex(access.port, 2)
          .text(" ")
          .hex(access.value, access.bits / 4)
          .text(" ")
          .decimal(access.bits);
      break;
    }
    case Kind::irq_enter:
    case Kind::irq_return:
      w.text("irq ")
          .decimal(event.as<TraceEvent::Irq>().line)
          .text(event.kind == Kind::irq_enter ? " enter" : " return");
      break;
    case Kind::dpmi_get:
    case Kind::dpmi_set: {
      const auto& call = event.as<TraceEvent::DpmiVector>();
      w.text("dpmi ")
          .hex(call.function, 4)
          .text(" vector=")
          .hex(call.vector, 2)
          .text(" selector=")
          .hex(call.selector, 4)
          .text(" entry=")
          .hex(call.entry, 1);
      if (event.kind == Kind::dpmi_set) {
        w.text(" result=").hex(call.result, 4);
      }
      break;
    }
    case Kind::dpmi_alias: {
      const auto& call = event.as<TraceEvent::DpmiAlias>();
      w.text("dpmi ")
          .hex(call.function, 4)
          .text(" selector=")
          .hex(call.selector, 4)
          .text(" result=")
          .hex(call.result, 4);
      break;
    }
    case Kind::bios:
      w.text("bios int=0x10 ax=").hex(event.as<TraceEvent::BiosCall>().ax, 4);
      break;
    case Kind::window: {
      const auto& accesses = event.as<TraceEvent::WindowAccesses>();
      w.text("window stores=").decimal(accesses.stores).text(" loads=").decimal(accesses.loads);
      break;
    }
    case Kind::repeat:
      w.text("repeat ").decimal(event.as<TraceEvent::Count>().count);
      break;
    case Kind::lost:
      w.text("lost ").decimal(event.as<TraceEvent::Count>().count);
      break;
    case Kind::time: {
      const auto& time = event.as<TraceEvent::RealTime>();
      w.text("time real=")
          .signed_decimal(time.real_us)
          .text(" share=")
          .decimal(time.share_percent)
          .text("%");
      break;
    }
    case Kind::halt:
      w.text("hlt");
      break;
    case Kind::spin:
      w.text("spin");
      break;
  }
  return w.length();
}

// Any earlier trace is closed first, so when the open fails the sink is none and tracing is off.
void Trace::open_file(const char* path) {
  close();
  const std::size_t length = std::strlen(path);
  const int fd = length < sizeof path_ ? open_output_file(path) : -1;
  if (fd < 0) {
    // A path that is too long never reached open_output_file, so errno would say nothing about it.
    const int error = length < sizeof path_ ? errno : ENAMETOOLONG;  // longer than any name
    std::fprintf(stderr, "blitmark: cannot open the trace file %s (%s); running untraced\n",
                 QuotedPath(path).c_str(), output_error_text(error, path));
    return;
  }
  std::memcpy(path_, path, length + 1);
  fd_ = fd;
  // Set last, because enabled() turns true with it and the write-out then needs both the
  // descriptor and the path.
  sink_ = Sink::file;
}

void Trace::capture() {
  close();
  captured_.clear();
  sink_ = Sink::memory;
}

void Trace::close() {
  if (!enabled()) {
    return;
  }
  // Must come before the fields are reset, since write_out still needs the sink and the
  // descriptor.
  flush();
  // Closing can report a write error that came late; it is said only if no write error was said
  // before.
  if (fd_ >= 0 && ::close(fd_) != 0 && !write_failed_) {
    say_write_error(errno);
  }
  fd_ = -1;
  write_failed_ = false;
  sink_ = Sink::none;
  used_[0] = used_[1] = 0;
  last_ = {};
  repeats_ = 0;
  lost_ = 0;
}

void Trace::append(const TraceEvent& event) noexcept {
  std::size_t& used = used_[active_];
  if (used == capacity) {
    ++lost_;
    last_ = {};  // nothing folds into an event that was not kept
    return;
  }
  buffers_[active_][used] = event;
  ++used;
  last_ = event;
}

// The repeat line carries the time of the last repetition. Equal events at 10, 20 and 30 followed
// by a different one leave the event at 10, then "30 repeat 2", then the new event.
void Trace::end_repeat() noexcept {
  if (repeats_ == 0) {
    return;
  }
  const TraceEvent repeat{.kind = TraceEvent::Kind::repeat,
                          .time_us = last_repeat_us_,
                          .fields = TraceEvent::Count{.count = repeats_}};
  repeats_ = 0;
  const TraceEvent folded = last_;
  append(repeat);
  last_ = folded;
}

void Trace::add(TraceEvent event) noexcept {
  event.time_us = clock_.now() / 1000;
  // The time is left out of the comparison. The test for none keeps an event from folding into an
  // empty last_, as a flush or a lost event leaves it.
  if (event.same_as(last_) && last_.kind != TraceEvent::Kind::none) {
    ++repeats_;
    last_repeat_us_ = event.time_us;
  } else {
    end_repeat();
    append(event);
  }
  // Rings from the 16,385th event in a half of 32,768, which leaves the rest as room until the
  // main line gets to flush.
  if (wants_flush()) {
    attention_.ring();
  }
}

void Trace::flush() {
  if (!enabled()) {
    return;
  }
  int full = 0;
  std::uint64_t lost = 0;
  {
    // The swap is one instruction as far as the handlers can see: they record into the other
    // half while this one is written out.
    cpu::Instruction instruction{processor_};
    // Closes the run before the swap, so its count lands in the same half as its event, and before
    // lost_ is read, so a repeat line that finds the half full is counted too.
    end_repeat();
    // An equal event after the swap starts a line of its own instead of counting towards one
    // already retired.
    last_ = {};
    full = active_;
    active_ ^= 1;
    lost = lost_;
    lost_ = 0;
  }
  static char text[64 * 1024];
  std::size_t length = 0;
  const auto add = [&](const TraceEvent& event) {
    // The chunk goes out once fewer than trace_line_capacity characters are left, so a long trace
    // takes several writes.
    if (length + trace_line_capacity > sizeof text) {
      write_out(text, length);
      length = 0;
    }
    length += format_trace_line(event, text + length);
    text[length++] = '\n';
  };
  for (std::size_t i = 0; i < used_[full]; ++i) {
    add(buffers_[full][i]);
  }
  // Emptied only after its events are formatted; the next swap makes this half the active one
  // again.
  used_[full] = 0;
  // The lost line follows the events that were kept and bears the time of the flush, not that of
  // the losses.
  if (lost != 0) {
    add({.kind = TraceEvent::Kind::lost,
         .time_us = clock_.now() / 1000,
         .fields = TraceEvent::Count{.count = lost}});
  }
  write_out(text, length);
}

void Trace::write_out(const char* text, std::size_t length) {
  if (sink_ == Sink::memory) {
    captured_.append(text, length);
    return;
  }
  if (write_failed_) {
    return;  // said once; the run goes on untraced
  }
  if (!write_all(fd_, text, length)) {
    say_write_error(errno);
    // The sink stays a file, so later flushes still empty the buffer but write nothing; close
    // clears the mark.
    write_failed_ = true;
  }
}

void Trace::say_write_error(int error) const {
  std::fprintf(stderr,
               "blitmark: cannot write the trace file %s (%s); the rest of the run is untraced\n",
               QuotedPath(path_).c_str(), output_error_text(error, path_));
}

}  // namespace sim
