#pragma once

// The results report: one pass's frame count turned into the utility's figures of merit. Each
// prints nothing when its count is 0.
void report_read_results();
void report_write_results();
