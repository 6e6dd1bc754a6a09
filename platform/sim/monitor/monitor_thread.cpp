#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/monitor/monitor_link.h"
#include "sim/monitor/picture_placement.h"
#include "sim/monitor/sanitizer_suppressions.h"
#include "sim/monitor/scan_code_table.h"
#include "sim/monitor/typematic.h"
#include "sim/vga/picture.h"

namespace sim::monitor {
namespace {

constexpr int monitor_niceness = 10;
constexpr int first_width = 640;
constexpr int first_height = 480;
// How long the thread sleeps at most between two looks at the window's events: keys reach the
// machine within this, whether frames come or not.
constexpr Nanoseconds event_poll_ns = 5'000'000;

// The window, made when a graphics mode is first shown and closed when text comes back.
class MonitorWindow {
 public:
  ~MonitorWindow() { close(); }

  void show(const DisplayCopy& copy) {
    if (!copy.graphics) {
      close();
      return;
    }
    picture_ = render_picture(copy.frame, copy.planes);
    if (picture_.width == 0 || picture_.height == 0) {
      return;
    }
    if (window_ == nullptr && (failed_ || !open())) {
      return;
    }
    if (texture_ == nullptr || picture_.width != texture_width_ ||
        picture_.height != texture_height_) {
      make_texture();
    }
    SDL_UpdateTexture(texture_, nullptr, picture_.rgb.data(), static_cast<int>(3 * picture_.width));
    present();
  }

  // The window was uncovered or resized: the same picture again.
  void present() {
    if (renderer_ == nullptr || texture_ == nullptr) {
      return;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Placement place = place_picture(static_cast<int>(texture_width_),
                                          static_cast<int>(texture_height_), width, height);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
  }

  void close() {
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
      SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
      SDL_DestroyWindow(window_);
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    texture_width_ = texture_height_ = 0;
  }

 private:
  bool open() {
    window_ = SDL_CreateWindow("blitmark", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               first_width, first_height, SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ == nullptr) {
      std::fprintf(stderr, "blitmark: no window: %s\n", SDL_GetError());
      close();
      failed_ = true;
      return false;
    }
    return true;
  }

  void make_texture() {
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
    }
    texture_width_ = picture_.width;
    texture_height_ = picture_.height;
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                          static_cast<int>(texture_width_), static_cast<int>(texture_height_));
    // The program's name and the mode's size, as a user tells one window from another.
    const std::string title = std::string(program_invocation_short_name) + " - " +
                              std::to_string(texture_width_) + " x " +
                              std::to_string(texture_height_);
    SDL_SetWindowTitle(window_, title.c_str());
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  unsigned texture_width_ = 0;
  unsigned texture_height_ = 0;
  Frame picture_;
  bool failed_ = false;
};

// The window's keyboard: each press and release as scan codes, and the typematic repeat.
class MonitorKeyboard {
 public:
  explicit MonitorKeyboard(Link& link) : link_(link) {}

  void key(const SDL_KeyboardEvent& event, Nanoseconds now) {
    if (event.repeat != 0) {
      return;  // the host's own repeat; the keyboard makes its own
    }
    const SDL_Scancode key = event.keysym.scancode;
    if (event.state == SDL_PRESSED) {
      send(make_codes(key));
      if (repeats(key)) {
        typematic_.press(key, now);
      }
    } else {
      send(break_codes(key));
      typematic_.release(key);
    }
  }

  void repeat_due(Nanoseconds now) {
    const int key = typematic_.take_due(now);
    if (key != Typematic::no_key) {
      send(make_codes(static_cast<SDL_Scancode>(key)));
    }
  }

  void release_all() { typematic_.release_all(); }
  Nanoseconds next_repeat() const { return typematic_.next_repeat(); }

 private:
  void send(const ScanCodes& codes) {
    if (codes.count > 0 && link_.keys.put(codes.bytes, codes.count)) {
      pthread_kill(link_.main_thread, link_.keyboard_signal);
    }
  }

  Link& link_;
  Typematic typematic_;
};

Nanoseconds now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds{now.tv_sec} * nanoseconds_per_second + now.tv_nsec;
}

// Sleeps until a copy is published, the thread is to stop, or `until`.
void wait_for_work(sem_t& wake, Nanoseconds until) {
  const timespec deadline{static_cast<time_t>(until / nanoseconds_per_second),
                          static_cast<long>(until % nanoseconds_per_second)};
  while (sem_clockwait(&wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
  }
  while (sem_trywait(&wake) == 0) {
  }
}

// Closing the window is Ctrl+C on the machine's terminal: SIGINT to the process, whose own
// handlers put the terminal back before the signal ends it.
void end_the_program() {
  kill(getpid(), SIGINT);
}

bool open_display(Link& link) {
  keep_display_libraries_loaded();
  // The machine's signals are its own: SDL is not to turn SIGINT into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A picture of 320 x 240 needs no graphics processor, and the software renderer draws it on
  // this thread alone, where an OpenGL in software would start threads of its own beside the
  // machine's. SDL_RENDER_DRIVER still chooses.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Outside a Wayland session the X server is the display; SDL_VIDEODRIVER still chooses.
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::snprintf(link.error, sizeof link.error, "%s", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace

void* run_monitor_thread(void* argument) {
  Link& link = *static_cast<Link*>(argument);
  // The machine's main line comes first when the host is busy: the monitor may drop a frame, the
  // program's timing may not suffer.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), monitor_niceness);
  link.opened = open_display(link);
  const bool opened = link.opened;
  sem_post(&link.answered);
  if (!opened) {
    SDL_Quit();
    return nullptr;
  }
  {
    MonitorWindow window;
    MonitorKeyboard keyboard(link);
    bool ending = false;
    while (!link.stop.load(std::memory_order_acquire)) {
      const Nanoseconds now = now_ns();
      const Nanoseconds repeat = keyboard.next_repeat();
      wait_for_work(link.wake, repeat < now + event_poll_ns ? repeat : now + event_poll_ns);

      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
          case SDL_KEYDOWN:
          case SDL_KEYUP:
            keyboard.key(event.key, now_ns());
            break;
          case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && !ending) {
              ending = true;
              end_the_program();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
              keyboard.release_all();
            } else {
              window.present();
            }
            break;
          default:
            break;
        }
      }
      keyboard.repeat_due(now_ns());
      if (const DisplayCopy* copy = link.frames.take_latest()) {
        window.show(*copy);
      }
    }
  }
  SDL_Quit();
  return nullptr;
}

}  // namespace sim::monitor
