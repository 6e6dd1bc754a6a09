#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#include "sim/monitor/frame_exchange.h"
#include "sim/key_ring.h"

namespace sim::monitor {

// What the machine and the monitor's thread share, and nothing else: the copies of the frame one
// way, the scan codes the other way.
struct Link {
  FrameExchange frames;
  KeyRing keys;
  sem_t wake{};      // posted with every copy published, and to stop
  sem_t answered{};  // posted by the thread once it knows whether it has a display
  std::atomic<bool> stop{false};
  bool opened = false;   // written by the thread before it posts `answered`
  char error[200] = {};  // why not, when not
  pthread_t main_thread{};
  int keyboard_signal = 0;
};

// The monitor's thread: the window, its rendering and its keys. Takes a Link*.
void* run_monitor_thread(void* link);

}  // namespace sim::monitor
