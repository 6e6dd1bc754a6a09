#include "sim/monitor/process/event_loop.h"

#include <SDL.h>
#include <semaphore.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>

#include "sim/host/host_threads.h"
#include "sim/host/monotonic_clock.h"
#include "sim/host/quoted_text.h"
#include "sim/monitor/display_environment.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/display_server.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {
namespace {

// How long the monitor sleeps at most between two looks at the window's events: keys reach the
// machine within this, whether frames come or not.
constexpr Nanoseconds event_poll_ns = 5'000'000;
constexpr Nanoseconds headless_poll_ns = 50'000'000;
constexpr Nanoseconds title_refresh_ns = 1'000'000'000;

volatile std::sig_atomic_t told_to_end = 0;

}  // namespace

void end_event_loop(int) {
  told_to_end = 1;
}

EventLoop::EventLoop(SharedFrames& shared, bool window, std::string program, std::string profile)
    : shared_(shared),
      window_wanted_(window),
      program_(std::move(program)),
      profile_(std::move(profile)),
      keyboard_(events_fd),
      capture_(shared),
      title_(window_, shown_, run_, program_, profile_),
      intake_(shared, capture_, run_, shown_),
      host_keys_(window_, shown_, run_, capture_, title_, program_) {}

bool EventLoop::run(pid_t machine) {
  Nanoseconds next_title = 0;
  while (shared_.stop.load(std::memory_order_acquire) == 0 && told_to_end == 0 &&
         getppid() == machine) {
    wait_for_frames(window_wanted_ ? event_poll_ns : headless_poll_ns);
    if (window_wanted_) {
      take_window_events();
    }
    take_frames();
    if (window_fault() != nullptr) {
      write_event(events_fd, Event::display_lost, window_fault());
      capture_.end();
      return false;
    }
    if (host::now_ns() >= next_title) {
      title_.show();
      next_title = host::now_ns() + title_refresh_ns;
    }
  }
  if (shared_.stop.load(std::memory_order_acquire) != 0) {
    // The machine has ended and copies nothing more: the frames it handed over last, which an
    // unpaced run leaves many of, still go to the capture.
    take_frames();
  }
  capture_.end();
  window_.close();
  return true;
}

void EventLoop::wait_for_frames(Nanoseconds most) {
  host::wait_until_ns(shared_.wake, host::now_ns() + most);
  while (sem_trywait(&shared_.wake) == 0) {
  }
}

void EventLoop::take_window_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        host_keys_.act(keyboard_.key(event.key));
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (!closing_) {
            closing_ = true;
            write_event(events_fd, Event::close_button, nullptr, 0);
          }
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          keyboard_.release_all();
        } else {
          window_.present();
        }
        break;
      default:
        break;
    }
  }
}

// Every frame waiting: each to the capture, the newest to the window.
void EventLoop::take_frames() {
  if (!intake_.take() || !window_wanted_) {
    return;
  }
  title_.show();
  std::string error;
  if (!window_.show(shown_.screen, error)) {
    say(std::string("no window on display ") +
        QuotedName(DisplayEnvironment::look_up().name()).c_str() + ": " + error);
    window_wanted_ = false;
  }
}

}  // namespace sim::monitor
