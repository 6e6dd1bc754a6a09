#include "sim/monitor/process/capture_control.h"

#include <sys/resource.h>

#include <cerrno>
#include <system_error>

#include "sim/host/quoted_text.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/host_files.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {
namespace {

std::unique_ptr<Capture>* capture_in_use = nullptr;

}  // namespace

void CaptureControl::start(const std::string& path, NameGiven given) {
  std::string error;
  if (!Capture::usable(path, error)) {
    say("no capture: " + error);
    return;
  }
  try {
    capture_ = std::make_unique<Capture>(path, given);
    path_ = path;
  } catch (const std::system_error& failure) {
    // The encoder's thread: most often the limit on processes (ulimit -u), which counts threads.
    // Said through the machine: under the same limit its own thread that hears the monitor
    // may fail to start too, and then the machine says that alone.
    const int error = failure.code().value();
    const std::string line =
        "no capture: the monitor cannot start the encoder's thread: " +
        (error == EAGAIN ? with_limit(EAGAIN, RLIMIT_NPROC, "-u") : failure.code().message());
    write_event(events_fd, Event::said, line.c_str());
    return;
  }
  capture_in_use = &capture_;
  shared_.keeps_every_frame.store(1, std::memory_order_release);
}

void CaptureControl::end() {
  capture_.reset();
  capture_in_use = nullptr;
}

std::string CaptureControl::start_or_end(const std::string& program) {
  if (capture_ != nullptr) {
    const std::string ended =
        "capture " + std::string(QuotedPath(path_.c_str()).c_str()) + " ended";
    end();
    return ended;
  }
  start(first_free_name(program, ".mkv"), NameGiven::by_program);
  return capture_ != nullptr ? "capturing " + std::string(QuotedPath(path_.c_str()).c_str())
                             : "no capture";
}

void CaptureControl::tell_machine_what_to_keep() {
  shared_.keeps_every_frame.store(capture_ != nullptr ? 1 : 0, std::memory_order_release);
}

void finish_capture_before_exit() {
  if (capture_in_use != nullptr) {
    capture_in_use->reset();
  }
}

}  // namespace sim::monitor
