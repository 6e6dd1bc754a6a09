// The machine's hand-over of frames to a monitor that records every frame (a capture), with the
// ring of slots they share full: the machine waits for the next slot while the monitor runs, as
// slow as a loaded host makes it, and drops the frame at once for a monitor that is stopped.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/video_bios.h"
#include "sim/monitor/frame_copy.h"
#include "sim/monitor/shared_frames.h"
#include "sim/testing/testing.h"
#include "sim/vga/vga.h"

namespace {

using sim::monitor::SharedFrames;

// A process that stands for the monitor: it waits until it is killed.
class StandIn {
 public:
  StandIn() : pid_(fork()) {
    if (pid_ == 0) {
      for (;;) {
        pause();
      }
    }
  }
  ~StandIn() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool stop() const {
    int status = 0;
    return kill(pid_, SIGSTOP) == 0 && waitpid(pid_, &status, WUNTRACED) == pid_ &&
           WIFSTOPPED(status);
  }

 private:
  pid_t pid_;
};

struct Case {
  const char* name;
  bool stopped;
  bool kept;
};

class FrameCopyToARecordingMonitor : public ::testing::TestWithParam<Case> {};

// The monitor gives a slot back 1.5 s after the ring filled: longer than a loaded host may keep
// it from its next frame, and far less than the 10 s after which a running monitor that gives
// none back is taken for lost.
TEST_P(FrameCopyToARecordingMonitor, WaitsForTheNextSlotWhileTheMonitorRuns) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  sim::testing::step(30'000'000);
  const auto shared = std::make_unique<SharedFrames>();
  ASSERT_EQ(sem_init(&shared->wake, 1, 0), 0);
  shared->keeps_every_frame.store(1);
  while (sim::monitor::FrameSlot* slot = shared->frames.free_slot()) {
    static_cast<void>(slot);
    shared->frames.publish();
  }
  const StandIn monitor;
  ASSERT_GT(monitor.pid(), 0);
  if (GetParam().stopped) {
    ASSERT_TRUE(monitor.stop());
  }
  sim::monitor::FrameCopy copy;
  copy.restart(monitor.pid());
  std::thread gives_back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    shared->frames.give_back(1);
  });
  copy.copy_final(sim::machine().vga, sim::machine_time(), *shared);
  gives_back.join();
  const bool kept = shared->dropped.load() == 0;
  EXPECT_EQ(kept, GetParam().kept);
  EXPECT_EQ(shared->frames.waiting(),
            kept ? sim::monitor::FrameRing::slots : sim::monitor::FrameRing::slots - 1);
  sem_destroy(&shared->wake);
}

INSTANTIATE_TEST_SUITE_P(Monitor, FrameCopyToARecordingMonitor,
                         ::testing::Values(Case{"running", false, true},
                                           Case{"stopped", true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
