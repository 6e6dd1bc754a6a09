#include "sim/recording/input_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "sim/host/output_file.h"
#include "sim/host/quoted_text.h"
#include "sim/host/whole_file.h"

namespace sim {

void InputRecorder::start(const char* path, const char* profile, const char* program) {
  discard();
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  // The room for every input is taken now, as the recorder never allocates while it records: a
  // memory limit (ulimit -v) that leaves none is said, and the run goes on unrecorded.
  try {
    recording_.inputs.reserve(most_inputs);
  } catch (const std::bad_alloc&) {
    recording_ = Recording{};
    std::fprintf(stderr,
                 "blitmark: the run is not recorded to %s: no memory for its %zu inputs (%zu KB) "
                 "(%s)\n",
                 QuotedPath(path).c_str(), most_inputs, most_inputs * sizeof(RecordedInput) / 1024,
                 std::strerror(ENOMEM));
    return;
  }
  path_ = path;
  recording_.profile = profile;
  recording_.program = program;
}

void InputRecorder::record(Nanoseconds now, std::uint8_t byte) noexcept {
  if (path_.empty()) {
    return;
  }
  if (recording_.inputs.size() == recording_.inputs.capacity()) {
    overflowed_ = true;  // never grown here: no allocation in a signal handler
    return;
  }
  recording_.inputs.push_back({now, byte});
}

void InputRecorder::finish(Nanoseconds end) {
  if (path_.empty()) {
    return;
  }
  const QuotedPath name(path_.c_str());
  if (overflowed_) {
    std::fprintf(stderr,
                 "blitmark: the recording %s is not written: it holds more than %zu inputs\n",
                 name.c_str(), most_inputs);
    discard();
    return;
  }
  recording_.end = end;
  const std::string text = format_recording(recording_);
  WholeFile file;
  const bool written =
      file.begin(path_.c_str()) && file.write(text.data(), text.size()) && file.finish();
  if (!written) {
    const int error = errno;
    std::fprintf(stderr, "blitmark: cannot write the recording %s (%s)\n", name.c_str(),
                 output_error_text(error, path_.c_str()));
  }
  discard();
}

void InputRecorder::discard() noexcept {
  path_.clear();
  recording_ = Recording{};
  overflowed_ = false;
}

}  // namespace sim
