// Compiled into every program built on the installed library, by its CMake package and its
// pkg-config file: this file's own path, which lies beside the monitor installed with the
// library, so that such a program starts that monitor wherever the installation was put.
// Copyright (c) 2026 BLITMARK contributors; MIT licence (share/doc/blitmark/copyright).
extern "C" const char* blitmark_installed_monitor_place() {
  return __FILE__;
}
