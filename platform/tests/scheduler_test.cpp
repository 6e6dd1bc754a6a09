// The scheduler on a stepped clock of its own, with parts that note when they are served: a part
// is served at the first poll at or after its due time and not before, at every poll when it
// looks at every poll, and at the poll after a port access said it is re-armed; the clock's next
// due time is the earliest any part names.
#include "sim/machine/scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/core/bus.h"
#include "sim/vga/video_memory.h"

namespace {

using sim::Due;
using sim::Nanoseconds;
using sim::never;

// Due every `period` from the poll that serves it (never, with no period), or at every poll.
class NotingPart final : public sim::Scheduled {
 public:
  NotingPart(Nanoseconds period, bool at_every_poll) noexcept
      : period_(period), at_every_poll_(at_every_poll) {}

  Due serve(const sim::Poll& poll) noexcept override {
    served_at.push_back(poll.now);
    return {.at = period_ == 0 ? never : poll.now + period_, .at_every_poll = at_every_poll_};
  }

  std::vector<Nanoseconds> served_at;

 private:
  Nanoseconds period_;
  bool at_every_poll_;
};

// A scheduler over the parts of a machine of its own, none of them the process's machine.
struct Rig {
  sim::cpu::Doorbell doorbell;
  sim::ClockWords words;
  sim::Clock clock{doorbell, words};
  sim::Processor processor;
  sim::InterruptController pic;
  sim::IntervalTimer pit;
  sim::Pacing pacing;
  sim::monitor::MonitorConnection monitor;
  sim::DpmiHost dpmi;
  sim::Trace trace{clock, processor, doorbell};
  sim::HostSignals host;
  sim::InterruptDelivery delivery{
      {.processor = processor, .pic = pic, .dpmi = dpmi, .trace = trace, .host = host}};
  sim::Bus bus{clock};
  sim::WindowFastPath fast_path{};
  alignas(64) std::uint8_t planes[sim::VideoMemory::size_bytes] = {};
  sim::VideoWindow window{fast_path, planes, bus};
  NotingPart timer{1000, false};  // due at its times alone
  NotingPart keys{0, true};       // at every poll, with no time of its own
  NotingPart beam{300, true};     // at every poll, and a time of its own
  NotingPart frames{0, false};    // never due once served
  NotingPart pictures{5000, false};
  sim::Scheduler scheduler{{.clock = clock,
                            .processor = processor,
                            .pic = pic,
                            .pit = pit,
                            .pacing = pacing,
                            .monitor = monitor,
                            .delivery = delivery,
                            .trace = trace,
                            .window = window},
                           {.requests = {&timer, &keys}, .picture = {&beam, &frames, &pictures}}};

  Rig() {
    clock.reset(sim::Clock::Kind::stepped);
    scheduler.reset();
    scheduler.start();
  }

  void poll_at(Nanoseconds time) {
    clock.advance_to(time);
    scheduler.poll();
  }
};

TEST(Scheduler, ServesEachPartWhenItIsDueAndTheClockAtTheEarliestDueTime) {
  const auto rig = std::make_unique<Rig>();
  const std::vector<Nanoseconds> polls = {0, 250, 300, 999, 1000, 1001, 2500, 5000};
  std::vector<Nanoseconds> timer_due, beam_due, pictures_due;
  Nanoseconds timer_next = 0, beam_next = 0, pictures_next = 0;
  for (const Nanoseconds poll : polls) {
    rig->poll_at(poll);
    // What each part should have been served at, from its own period.
    if (poll >= timer_next) {
      timer_due.push_back(poll);
      timer_next = poll + 1000;
    }
    beam_due.push_back(poll);
    beam_next = poll + 300;
    if (poll >= pictures_next) {
      pictures_due.push_back(poll);
      pictures_next = poll + 5000;
    }
    EXPECT_EQ(rig->clock.next_due(), std::min({timer_next, beam_next, pictures_next}))
        << "after the poll at " << poll;
  }
  EXPECT_EQ(rig->timer.served_at, timer_due);
  EXPECT_EQ(rig->keys.served_at, polls);
  EXPECT_EQ(rig->beam.served_at, beam_due);
  EXPECT_EQ(rig->frames.served_at, std::vector<Nanoseconds>{0});
  EXPECT_EQ(rig->pictures.served_at, pictures_due);
}

TEST(Scheduler, ServesAPartAtThePollAfterItIsRearmedAndAsksForThatPoll) {
  const auto rig = std::make_unique<Rig>();
  rig->poll_at(0);
  sim::cpu::doorbell.clear();
  rig->scheduler.serve_at_next_poll(rig->timer);
  EXPECT_TRUE(sim::cpu::request_held());
  rig->poll_at(400);
  rig->poll_at(700);
  rig->poll_at(1400);
  // Served at 400 though due at 1000; then due at 1400 from there, not at 1000.
  EXPECT_EQ(rig->timer.served_at, (std::vector<Nanoseconds>{0, 400, 1400}));
  // A part that is never due is served once more when it is re-armed, and not after.
  rig->scheduler.serve_at_next_poll(rig->frames);
  rig->poll_at(1500);
  rig->poll_at(1600);
  EXPECT_EQ(rig->frames.served_at, (std::vector<Nanoseconds>{0, 1500}));
}

TEST(Scheduler, HandsTheFrameOverToThePartsThatTakeThePictureAlone) {
  const auto rig = std::make_unique<Rig>();
  rig->poll_at(0);
  rig->clock.advance_to(100);
  rig->scheduler.hand_over_frame();
  // The parts that raise requests wait for the next poll; those that take the picture are served
  // now, due or not.
  EXPECT_EQ(rig->timer.served_at, std::vector<Nanoseconds>{0});
  EXPECT_EQ(rig->keys.served_at, std::vector<Nanoseconds>{0});
  EXPECT_EQ(rig->beam.served_at, (std::vector<Nanoseconds>{0, 100}));
  EXPECT_EQ(rig->frames.served_at, (std::vector<Nanoseconds>{0, 100}));
  EXPECT_EQ(rig->pictures.served_at, (std::vector<Nanoseconds>{0, 100}));
  // The due time of the poll before stays, earlier than any the hand-over names.
  EXPECT_EQ(rig->clock.next_due(), 300);
}

}  // namespace
