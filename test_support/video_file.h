#pragma once

// A video file as FFmpeg's own tools read it back: what ffprobe says of its first video stream,
// its frames as ffmpeg decodes them or their digests, for the tests of the monitor's capture.
// Bounded: a tool that hangs is killed and the file reads as nothing.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sim/display/picture.h"
#include "test_support/child.h"
#include "test_support/read_file.h"

namespace test_support {

struct Video {
  std::string codec;
  double rate = 0;             // r_frame_rate
  std::string display_aspect;  // display_aspect_ratio, "4:3"
  unsigned width = 0;
  unsigned height = 0;
  unsigned streams = 0;            // of every kind, in the whole file
  std::vector<sim::Frame> frames;  // only when decoded
};

namespace video_file {

inline constexpr int tool_wait_s = 60;

// Runs a tool (found on PATH) with its standard output into `output`: whether it ran and exited
// with 0 within the bound.
inline bool tool_output(const std::vector<std::string>& arguments, std::string& output) {
  Finished finished = run_to_end(
      {.arguments = arguments, .redirections = {Redirection::the_tests_own(STDERR_FILENO)}},
      tool_wait_s);
  output = std::move(finished.output);
  return exited_with(finished.status, 0);
}

}  // namespace video_file

// What ffprobe says of the file's first video stream; no frames.
inline Video probe_video(const std::string& path) {
  Video video;
  std::string probe;
  if (!video_file::tool_output(
          {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=codec_name,r_frame_rate,width,height,display_aspect_ratio:format=nb_streams",
           "-of", "default=nw=1", path},
          probe)) {
    return video;
  }
  for (const std::string& line : lines_of(probe)) {
    long numerator = 0;
    long denominator = 0;
    if (line.starts_with("codec_name=")) {
      video.codec = line.substr(11);
    } else if (std::sscanf(line.c_str(), "r_frame_rate=%ld/%ld", &numerator, &denominator) == 2 &&
               denominator != 0) {
      video.rate = double(numerator) / double(denominator);
    } else if (line.starts_with("display_aspect_ratio=")) {
      video.display_aspect = line.substr(21);
    } else if (line.starts_with("width=")) {
      video.width = unsigned(std::atoi(line.c_str() + 6));
    } else if (line.starts_with("height=")) {
      video.height = unsigned(std::atoi(line.c_str() + 7));
    } else if (line.starts_with("nb_streams=")) {
      video.streams = unsigned(std::atoi(line.c_str() + 11));
    }
  }
  return video;
}

// The same, and every frame decoded as 8-bit RGB.
inline Video read_video(const std::string& path) {
  Video video = probe_video(path);
  std::string pixels;
  if (video.width == 0 || video.height == 0 ||
      !video_file::tool_output(
          {"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
          pixels)) {
    return video;
  }
  const std::size_t frame_bytes = std::size_t(video.width) * video.height * 3;
  for (std::size_t at = 0; at + frame_bytes <= pixels.size(); at += frame_bytes) {
    sim::Frame frame;
    frame.width = video.width;
    frame.height = video.height;
    frame.rgb.assign(pixels.begin() + long(at), pixels.begin() + long(at + frame_bytes));
    video.frames.push_back(std::move(frame));
  }
  return video;
}

// Every frame decoded, as the MD5 of its pixels, in order (ffmpeg's framemd5): `decoded` false,
// with ffmpeg's words in `errors`, when the file cannot be decoded whole without an error.
struct FrameDigests {
  bool decoded = false;
  std::vector<std::string> digests;
  std::string errors;
};

inline FrameDigests frame_digests(const std::string& path) {
  FrameDigests result;
  const Finished decoding = run_to_end(
      {.arguments = {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "framemd5", "-"}},
      video_file::tool_wait_s);
  result.errors = decoding.errors;
  result.decoded = exited_with(decoding.status, 0) && decoding.errors.empty();
  if (!result.decoded) {
    return result;
  }
  for (const std::string& line : lines_of(decoding.output)) {
    if (!line.empty() && line[0] != '#') {
      result.digests.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  return result;
}

// The picture in a captured screen at the mode's own size, for a mode that draws each row on two
// scan lines: `width` x `height`, each row the first line of its pair, from the picture's top
// left at `x`, `y` of the screen (past its border).
inline sim::Frame doubled_picture_in_screen(const sim::Frame& screen, unsigned x, unsigned y,
                                            unsigned width, unsigned height) {
  sim::Frame picture;
  picture.width = width;
  picture.height = height;
  for (unsigned row = 0; row < height; ++row) {
    const std::size_t line = y + 2 * row;
    const auto from = screen.rgb.begin() + long((line * screen.width + x) * 3);
    picture.rgb.insert(picture.rgb.end(), from, from + long(width) * 3);
  }
  return picture;
}

}  // namespace test_support
