/*
 * Matches a key and the held Ctrl and Alt exactly: where one modifier is asked for, the other must
 * be up, so Ctrl+Alt+F12 gives none.
 */
#include "sim/monitor/process/host_keys.h"

namespace sim::monitor {

HostKey host_key(SDL_Scancode key, Modifiers held) {
  switch (key) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return held.alt && !held.ctrl ? HostKey::fullscreen : HostKey::none;
    case SDL_SCANCODE_F5:
      // Ctrl is needed for both; Alt then chooses the capture over the screenshot.
      if (held.ctrl) {
        return held.alt ? HostKey::capture : HostKey::screenshot;
      }
      return HostKey::none;
    case SDL_SCANCODE_F11:
      return held.ctrl && !held.alt ? HostKey::frame_step : HostKey::none;
    case SDL_SCANCODE_F12:
      return held.alt && !held.ctrl ? HostKey::speed : HostKey::none;
    case SDL_SCANCODE_PAUSE:
      return held.alt && !held.ctrl ? HostKey::pause : HostKey::none;
    default:
      return HostKey::none;
  }
}

}  // namespace sim::monitor
