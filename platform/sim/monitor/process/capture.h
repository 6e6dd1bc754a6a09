#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim/display/picture.h"
#include "sim/host/whole_file.h"
#include "sim/vga/raster_timing.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace sim::monitor {

// A recording of every displayed frame, lossless, at the mode's own refresh rate, in the
// container that the file's extension names: FFV1 in Matroska (.mkv) and in the others that
// take it, ZMBV in AVI (.avi). Frames are encoded by a thread of the capture's own, so that
// handing one over costs a copy of the picture. Each file appears whole or not at all, as a
// screenshot does (WholeFile): a monitor that ends on the way leaves none of it. A name that is no
// regular file (a FIFO, a terminal, a device) is written in place, as a stream. A change of the
// mode's size or rate ends the file and goes on in the next, numbered as screenshots are
// (x-2.mkv), a name of the capture's own.
class Capture {
 public:
  // false, and why, when the file's extension names no container that takes lossless video.
  static bool usable(const std::string& path, std::string& error);

  // `given`: whose the name is (see NameGiven).
  Capture(std::string path, NameGiven given);
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Writes what is left, renames the file into place, and says what it holds on standard error.
  ~Capture();

  // The frame shown at the `retrace`th retrace. Never waits for the encoder: when it is so far
  // behind that a frame cannot be kept, the frame is counted as missing.
  void add(const Frame& picture, const RasterTiming& timing, std::uint64_t retrace);
  // The `retrace`th retrace ended no frame of the capture's (a frame in which the mode or its
  // timing changed): a frame left out on purpose, never one the host lost.
  void skip(std::uint64_t retrace);

 private:
  struct Item {
    Frame picture;
    RasterTiming timing;
    std::uint64_t retrace;
    bool skipped = false;
  };
  void encode_all();
  bool begin_file(const Item& first);
  void encode(Item& item);
  // The picture of the frame encoded last again: its packet again, at the item's time.
  bool repeat(const Item& item);
  void drain(bool ending);
  void release_encoder();
  void end_file();
  static int write_packet(void* capture, std::uint8_t* bytes, int length);
  static std::int64_t seek(void* capture, std::int64_t offset, int whence);

  std::string path_;
  NameGiven given_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a frame waits to be encoded, or the capture ends
  std::condition_variable room_;   // the queue has room for a frame
  std::deque<Item> queue_;
  std::size_t waiting_bytes_ = 0;  // the pictures' bytes in the queue
  bool ending_ = false;
  std::uint64_t refused_ = 0;  // frames the queue had no room for
  std::thread encoder_;

  // The encoder thread's.
  unsigned file_number_ = 0;
  std::string file_path_;
  WholeFile file_;
  AVIOContext* io_ = nullptr;
  bool streamed_ = false;  // written in place, where it cannot be sought in
  int file_error_ = 0;     // why a write to the file failed
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  // With FFV1 every frame is a key frame, which decodes alone: a frame like the last is its
  // packet again, not encoded again. The last picture encoded, and its packet once written.
  bool intra_only_ = false;
  Frame encoded_;
  AVPacket* encoded_packet_ = nullptr;
  std::uint64_t sent_ = 0;     // frames given to the encoder
  std::uint64_t written_ = 0;  // packets written of them
  bool failed_ = false;
  unsigned width_ = 0;
  unsigned height_ = 0;
  RasterTiming timing_{};
  std::uint64_t first_retrace_ = 0;
  std::uint64_t last_retrace_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t skipped_ = 0;          // retraces left out on purpose between the file's frames
  std::uint64_t skipped_pending_ = 0;  // ... since its last frame, counted once another comes
};

}  // namespace sim::monitor
