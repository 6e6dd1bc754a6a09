// Under AddressSanitizer: what SDL and the X and D-Bus libraries it loads keep until the process
// ends (allocations they make once and never free) is theirs, not the machine's, and is left
// out of the leak report at exit.

#if defined(__SANITIZE_ADDRESS__)

#include "sim/monitor/process/sanitizer_suppressions.h"

#include <dlfcn.h>

#include <initializer_list>

namespace sim::monitor {

void keep_display_libraries_loaded() {
  // SDL loads these itself and unloads them at SDL_Quit; loaded here too and never unloaded,
  // they keep their names, which the suppressions below match, until the report is written.
  for (const char* library : {"libX11.so.6",
                              "libX11-xcb.so.1",
                              "libxcb.so.1",
                              "libXext.so.6",
                              "libXcursor.so.1",
                              "libXi.so.6",
                              "libXrandr.so.2",
                              "libXss.so.1",
                              "libXfixes.so.3",
                              "libXrender.so.1",
                              "libdbus-1.so.3",
                              "libasound.so.2",
                              "libpulse.so.0",
                              "libsamplerate.so.0",
                              "libdrm.so.2",
                              "libgbm.so.1",
                              "libwayland-egl.so.1",
                              "libwayland-client.so.0",
                              "libwayland-cursor.so.0",
                              "libxkbcommon.so.0",
                              "libdecor-0.so.0",
                              "libGL.so.1",
                              "libGLX.so.0",
                              "libGLX_mesa.so.0",
                              "libGLdispatch.so.0",
                              "libglapi.so.0",
                              "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(library, RTLD_NOW | RTLD_NODELETE);
  }
}

}  // namespace sim::monitor

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\n"
         "leak:libX11\n"
         "leak:libxcb\n"
         "leak:libXext\n"
         "leak:libXcursor\n"
         "leak:libXi\n"
         "leak:libXrandr\n"
         "leak:libXss\n"
         "leak:libXfixes\n"
         "leak:libXrender\n"
         "leak:libdbus-1\n"
         "leak:libasound\n"
         "leak:libpulse\n"
         "leak:libsamplerate\n"
         "leak:libdrm\n"
         "leak:libgbm\n"
         "leak:libwayland\n"
         "leak:libxkbcommon\n"
         "leak:libdecor\n"
         "leak:libGL\n"
         "leak:libglapi\n"
         "leak:swrast_dri\n"
         "leak:libLLVM\n";
}

// The suppressions matched are not worth a report of their own on every run.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}

#else

#include "sim/monitor/process/sanitizer_suppressions.h"

namespace sim::monitor {

void keep_display_libraries_loaded() {}

}  // namespace sim::monitor

#endif
