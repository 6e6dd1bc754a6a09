#pragma once

#include <atomic>
#include <cstdint>

#include "platform/handler.h"

// The retrace-synchronised frame timer: channel 0 restarted at the start of every vertical
// retrace with a period a little shorter than a frame, so one tick is one displayed frame.

extern std::atomic<std::uint32_t> tick_count;   // paces wait_frames
extern std::atomic<std::uint32_t> frame_count;  // measures, through reset and get
extern platform::HandlerAddress saved_timer_vector;

void frame_timer_handler();
void install_frame_timer();
void remove_frame_timer();
void wait_frames(std::uint32_t n);
std::uint16_t get_frame_count();
void reset_frame_count();
