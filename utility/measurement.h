#pragma once

// The measurement run: one write pass and one read pass over the video window, timed in
// displayed frames. It leaves the counts, 0 to 65535, in write_frames and read_frames.
void perform_measurement_run();

// Sets BIOS mode 13h and nothing else: no register or palette is programmed here.
void set_mode_13h();

// 1024 passes of 16384 aligned 32-bit stores of 0 from 0xA0000 (64 MB in all).
void write_video_memory();

// 1024 passes of 4096 aligned 32-bit loads from 0xA0000 (16 MB in all).
void read_video_memory();
