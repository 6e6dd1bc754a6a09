#pragma once

#include <limits.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "sim/display/picture.h"

namespace sim {

// The screenshots of a run (BLITMARK_SCREENSHOT): the first to the name as given, the later ones
// numbered (shot.png, shot-2.png, ...), each written whole or not at all, and one that cannot be
// written said on standard error with the reason while the run goes on. The name is kept without
// allocation, as a machine short of memory still powers on.
class Screenshots {
 public:
  // Screenshots to `path`, none when it is null or empty.
  void reset(const char* path) noexcept;
  bool wanted() const noexcept { return path_[0] != '\0'; }

  // The next screenshot: the picture that `render()` gives, when there is the memory to render
  // and write it (a run without it goes on without its screenshot, as with a full disk); then
  // `beside(name)`, what goes beside the picture, 0 or an errno.
  template <class Render, class Beside>
  void take(Render render, Beside beside) noexcept {
    if (!wanted()) {
      return;
    }
    char name[PATH_MAX] = {};
    int error = next_name(name, sizeof name);
    if (error == 0) {
      try {
        errno = 0;
        // The first name is the user's; shot-2.png and on are the machine's own.
        const NameGiven given = written_ == 1 ? NameGiven::by_user : NameGiven::by_program;
        error = write_png(render(), name, given) ? 0 : (errno != 0 ? errno : no_picture);
        if (error == 0) {
          error = beside(static_cast<const char*>(name));
        }
      } catch (const std::bad_alloc&) {
        error = ENOMEM;
      }
    }
    if (error != 0) {
      say_not_written(name, error);
    }
  }

 private:
  // Not an errno: a screenshot asked for while no graphics picture is on display.
  static constexpr int no_picture = -1;
  // The next numbered name into `name`, and the memory for the picture and the PNG coder asked
  // for: 0, or the errno of what is missing.
  int next_name(char* name, std::size_t size) noexcept;
  void say_not_written(const char* name, int error) const noexcept;

  char path_[PATH_MAX] = {};
  bool path_too_long_ = false;  // longer than any file's name: said at the screenshot
  unsigned written_ = 0;
};

}  // namespace sim
