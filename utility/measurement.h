#pragma once

// The measurement run: one write pass and one read pass over the video window, timed in
// displayed frames. Sets write_frames and read_frames.
void perform_measurement_run();
