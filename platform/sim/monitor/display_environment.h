#pragma once

// The desktop's display as the environment names it, looked up in this one place by the machine
// (to name it in what it says) and by the monitor's process (to choose SDL's driver and to say
// what is missing): a Wayland session's, or an X server's.

#include <cstdlib>

namespace sim::monitor {

struct DisplayEnvironment {
  const char* wayland = nullptr;  // WAYLAND_DISPLAY, when not empty
  const char* x = nullptr;        // DISPLAY, when not empty

  static DisplayEnvironment look_up() noexcept {
    const auto named = [](const char* variable) -> const char* {
      const char* value = std::getenv(variable);
      return value != nullptr && value[0] != '\0' ? value : nullptr;
    };
    return DisplayEnvironment{.wayland = named("WAYLAND_DISPLAY"), .x = named("DISPLAY")};
  }

  bool wayland_session() const noexcept { return wayland != nullptr; }
  bool named() const noexcept { return wayland != nullptr || x != nullptr; }
  // The display the window opens on, or "".
  const char* name() const noexcept { return wayland != nullptr ? wayland : x != nullptr ? x : ""; }
};

}  // namespace sim::monitor
