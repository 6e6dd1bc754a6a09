#pragma once

// A standard stream that the program was started without (`>&-`) is held by a descriptor that
// fails every write or read with EBADF, so that no file opened later takes its number: the
// report can never land in a trace file, and its loss is seen at the end.
void hold_closed_standard_streams();

// Delivers what is buffered for standard output. A write error there, then or before (a full
// disk, a closed descriptor), is said in one line on standard error, naming `what` was lost
// ("the report"); false after one.
bool deliver_standard_output(const char* what);

// The report is all on standard output: once it is written, a write error there is said.
// Returns the exit status: 1 after a write error, 0 otherwise.
int finish_standard_output();
