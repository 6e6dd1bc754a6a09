#pragma once

#include <atomic>
#include <cstdint>

#include "platform/handler.h"

// The retrace-synchronised frame timer: channel 0 restarted at the start of every vertical
// retrace with a period a little shorter than a frame, so one tick is one displayed frame.

// Shared with frame_timer_handler, its only incrementer: the main line zeroes and reads them
// with single relaxed loads and stores, afresh at every test.
extern std::atomic<std::uint32_t> tick_count;   // paces wait_frames
extern std::atomic<std::uint32_t> frame_count;  // measures, through reset and get
extern platform::HandlerAddress saved_timer_vector;

void frame_timer_handler();

// Installing while already installed keeps the first saved vector and only resynchronises the
// timer to the retrace, so the removal still puts back the system's handler.
void install_frame_timer();
void remove_frame_timer();

// Returns just after tick max(n, k + 1), k being tick_count at the call; wait_frames(0) acts as
// wait_frames(1), which is what that rule gives for n = 0.
void wait_frames(std::uint32_t n);
std::uint16_t get_frame_count();
void reset_frame_count();
