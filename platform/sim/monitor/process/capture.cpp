#include "sim/monitor/process/capture.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sim/display/screenshot_name.h"
#include "sim/host/output_file.h"
#include "sim/host/quoted_text.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {
namespace {

// The pictures waiting for the encoder, in bytes: ten screens of 328 x 414 (407,376 bytes
// each), a seventh of a second of mode 13h. A frame that finds the queue full waits for room: the
// monitor then gives the machine no slot back, and the machine, which loses no machine time by
// waiting, waits for one, so a capture holds every frame of the run however fast the machine runs,
// in memory of a bounded size. A frame larger than the bound waits alone. An encoder that moves
// nothing for this long (stuck on its disk) loses frames, and says so.
constexpr std::size_t most_waiting_bytes = std::size_t{4} << 20;
constexpr std::chrono::seconds longest_wait_for_room{2};

const AVOutputFormat* container_of(const std::string& path) {
  return av_guess_format(nullptr, path.c_str(), nullptr);
}

// ZMBV is what DOS captures have been in AVI; FFV1 everywhere else.
AVCodecID codec_for(const AVOutputFormat* container) {
  return std::strcmp(container->name, "avi") == 0 ? AV_CODEC_ID_ZMBV : AV_CODEC_ID_FFV1;
}

AVRational frame_rate_of(const RasterTiming& timing) {
  AVRational rate{};
  av_reduce(&rate.num, &rate.den, timing.dot_clock_khz * 1000, timing.frame_clocks(), 1 << 30);
  return rate;
}

// FFmpeg's writes go to the capture's WholeFile through these.
constexpr int io_buffer_bytes = 64 * 1024;

// A monitor's screen is 4:3 whatever the mode's pixels: each pixel (4 x height) / (3 x width)
// as wide as it is high, so that players show mode 13h's 328 x 414 as 4:3, not nearly 4:5.
AVRational sample_aspect_of(unsigned width, unsigned height) {
  AVRational aspect{};
  av_reduce(&aspect.num, &aspect.den, 4L * height, 3L * width, 1 << 16);
  return aspect;
}

std::string shown(const std::string& path) {
  return QuotedPath(path.c_str()).c_str();
}

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

bool Capture::usable(const std::string& path, std::string& error) {
  const AVOutputFormat* container = container_of(path);
  if (container == nullptr) {
    error = "no container is known by the name " + shown(path) + " (.mkv or .avi)";
    return false;
  }
  const AVCodecID codec = codec_for(container);
  if (avcodec_find_encoder(codec) == nullptr ||
      avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 1) {
    error = std::string("the ") + container->name + " container of " + shown(path) +
            " takes no lossless video (.mkv or .avi)";
    return false;
  }
  return true;
}

int Capture::write_packet(void* capture, std::uint8_t* bytes, int length) {
  auto* self = static_cast<Capture*>(capture);
  if (!self->file_.write(bytes, static_cast<std::size_t>(length))) {
    self->file_error_ = errno;
    return AVERROR(errno);
  }
  return length;
}

std::int64_t Capture::seek(void* capture, std::int64_t offset, int whence) {
  const int fd = static_cast<Capture*>(capture)->file_.descriptor();
  if ((whence & AVSEEK_SIZE) != 0) {
    struct stat file {};
    return fstat(fd, &file) == 0 ? file.st_size : AVERROR(errno);
  }
  const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at >= 0 ? at : AVERROR(errno);
}

Capture::Capture(std::string path, NameGiven given) : path_(std::move(path)), given_(given) {
  encoder_ = std::thread([this] { encode_all(); });
}

Capture::~Capture() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  ready_.notify_one();
  encoder_.join();
}

void Capture::add(const Frame& picture, const RasterTiming& timing, std::uint64_t retrace) {
  {
    std::unique_lock lock(mutex_);
    const std::size_t bytes = picture.rgb.size();
    if (!room_.wait_for(lock, longest_wait_for_room, [this, bytes] {
          return waiting_bytes_ == 0 || waiting_bytes_ + bytes <= most_waiting_bytes;
        })) {
      ++refused_;
      return;
    }
    waiting_bytes_ += bytes;
    queue_.push_back(Item{picture, timing, retrace});
  }
  ready_.notify_one();
}

void Capture::skip(std::uint64_t retrace) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Item{Frame{}, RasterTiming{}, retrace, true});
  }
  ready_.notify_one();
}

void Capture::encode_all() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) {
        break;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
      waiting_bytes_ -= item.picture.rgb.size();
    }
    room_.notify_one();
    encode(item);
  }
  end_file();
}

bool Capture::repeat(const Item& item) {
  if (!intra_only_ || encoded_packet_ == nullptr || encoded_packet_->data == nullptr ||
      written_ != sent_ || item.picture.width != encoded_.width ||
      item.picture.height != encoded_.height || item.picture.rgb != encoded_.rgb ||
      av_packet_ref(packet_, encoded_packet_) < 0) {
    return false;
  }
  packet_->pts = packet_->dts = static_cast<std::int64_t>(item.retrace - first_retrace_);
  av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
  packet_->stream_index = stream_->index;
  av_interleaved_write_frame(format_, packet_);
  last_retrace_ = item.retrace;
  ++frames_;
  skipped_ += skipped_pending_;
  skipped_pending_ = 0;
  return true;
}

void Capture::encode(Item& item) {
  if (item.skipped) {
    skipped_pending_ += format_ != nullptr ? 1 : 0;
    return;
  }
  if (format_ != nullptr && (item.picture.width != width_ || item.picture.height != height_ ||
                             !(frame_rate_of(item.timing).num == frame_rate_of(timing_).num &&
                               frame_rate_of(item.timing).den == frame_rate_of(timing_).den))) {
    end_file();
  }
  if (format_ == nullptr && (failed_ || !begin_file(item))) {
    return;
  }
  if (repeat(item)) {
    return;
  }
  if (av_frame_make_writable(frame_) < 0) {
    return;
  }
  // RGB, three bytes a pixel, to the codecs' B, G, R and a byte unused.
  for (unsigned y = 0; y < height_; ++y) {
    const std::uint8_t* from = &item.picture.rgb[std::size_t{y} * width_ * 3];
    std::uint8_t* to = frame_->data[0] + std::size_t{y} * std::size_t(frame_->linesize[0]);
    for (unsigned x = 0; x < width_; ++x) {
      to[4 * x + 0] = from[3 * x + 2];
      to[4 * x + 1] = from[3 * x + 1];
      to[4 * x + 2] = from[3 * x + 0];
      to[4 * x + 3] = 0;
    }
  }
  frame_->pts = static_cast<std::int64_t>(item.retrace - first_retrace_);
  if (avcodec_send_frame(codec_, frame_) == 0) {
    last_retrace_ = item.retrace;
    ++frames_;
    ++sent_;
    skipped_ += skipped_pending_;
    skipped_pending_ = 0;
    std::swap(encoded_, item.picture);
  }
  drain(false);
}

bool Capture::begin_file(const Item& first) {
  ++file_number_;
  file_path_ = numbered_screenshot_name(path_, file_number_);
  width_ = first.picture.width;
  height_ = first.picture.height;
  timing_ = first.timing;
  first_retrace_ = last_retrace_ = first.retrace;
  frames_ = 0;
  skipped_ = 0;
  skipped_pending_ = 0;
  file_error_ = 0;
  const AVRational rate = frame_rate_of(timing_);

  // The first file's name is the one asked for; the numbered ones after it are the capture's own.
  if (!file_.begin(file_path_.c_str(), file_number_ == 1 ? given_ : NameGiven::by_program)) {
    say("no capture to " + shown(file_path_) + ": " + output_error_text(errno, file_path_.c_str()));
    failed_ = true;
    return false;
  }
  streamed_ = file_.in_place();
  const AVOutputFormat* container = container_of(file_path_);
  const AVCodec* codec =
      container != nullptr ? avcodec_find_encoder(codec_for(container)) : nullptr;
  int result = -1;
  if (codec != nullptr &&
      avformat_alloc_output_context2(&format_, container, nullptr, file_path_.c_str()) >= 0) {
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
  }
  if (stream_ != nullptr && codec_ != nullptr) {
    codec_->width = static_cast<int>(width_);
    codec_->height = static_cast<int>(height_);
    codec_->pix_fmt = AV_PIX_FMT_BGR0;
    codec_->time_base = av_inv_q(rate);
    codec_->framerate = rate;
    codec_->sample_aspect_ratio = sample_aspect_of(width_, height_);
    codec_->thread_count = 1;
    intra_only_ = codec->id == AV_CODEC_ID_FFV1;
    if (intra_only_) {
      codec_->gop_size = 1;
    }
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    result = avcodec_open2(codec_, codec, nullptr);
  }
  if (result >= 0) {
    result = avcodec_parameters_from_context(stream_->codecpar, codec_);
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    stream_->r_frame_rate = rate;
  }
  if (result >= 0) {
    // A FIFO or a terminal cannot be sought in: the container is written as a stream.
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_bytes));
    io_ = buffer != nullptr ? avio_alloc_context(buffer, io_buffer_bytes, 1, this, nullptr,
                                                 write_packet, streamed_ ? nullptr : seek)
                            : nullptr;
    if (io_ == nullptr) {
      av_free(buffer);
      result = AVERROR(ENOMEM);
    } else {
      io_->seekable = streamed_ ? 0 : AVIO_SEEKABLE_NORMAL;
      format_->pb = io_;
      format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
  }
  if (result >= 0) {
    result = avformat_write_header(format_, nullptr);
  }
  if (result >= 0) {
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    encoded_packet_ = av_packet_alloc();
    sent_ = written_ = 0;
    if (frame_ != nullptr && packet_ != nullptr && encoded_packet_ != nullptr) {
      frame_->format = AV_PIX_FMT_BGR0;
      frame_->width = codec_->width;
      frame_->height = codec_->height;
      result = av_frame_get_buffer(frame_, 0);
    } else {
      result = AVERROR(ENOMEM);
    }
  }
  if (result < 0) {
    say("no capture to " + shown(file_path_) + ": " +
        (file_error_ != 0 ? output_error_text(file_error_, file_path_.c_str()) : av_error(result)));
    failed_ = true;
    release_encoder();
    file_.abandon();
    return false;
  }
  return true;
}

// The encoder and the container of the file that ended or failed; the next file makes its own.
void Capture::release_encoder() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (format_ != nullptr) {
    format_->pb = nullptr;
  }
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  av_packet_free(&encoded_packet_);
  encoded_ = Frame{};
  avcodec_free_context(&codec_);
  avformat_free_context(format_);
  format_ = nullptr;
  stream_ = nullptr;
}

void Capture::drain(bool ending) {
  if (ending) {
    avcodec_send_frame(codec_, nullptr);
  }
  while (avcodec_receive_packet(codec_, packet_) == 0) {
    ++written_;
    if (intra_only_) {
      av_packet_unref(encoded_packet_);
      av_packet_ref(encoded_packet_, packet_);
    }
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    av_interleaved_write_frame(format_, packet_);
  }
}

void Capture::end_file() {
  if (format_ == nullptr) {
    return;
  }
  drain(true);
  const bool written = av_write_trailer(format_) == 0;
  avio_flush(io_);
  const bool flushed = io_->error == 0;
  release_encoder();

  std::uint64_t refused = 0;
  {
    std::lock_guard lock(mutex_);
    refused = refused_;
    refused_ = 0;
  }
  int error = 0;
  if (!written || !flushed) {
    error = file_error_ != 0 ? file_error_ : EIO;
  } else if (!file_.finish()) {
    error = errno;
  }
  if (error != 0) {
    file_.abandon();
    say("capture to " + shown(file_path_) +
        " not written: " + output_error_text(error, file_path_.c_str()));
    return;
  }
  // The retraces of the file's span that ended none of its frames and were not left out on
  // purpose: frames the host lost.
  const std::uint64_t span = last_retrace_ - first_retrace_ + 1;
  const std::uint64_t lost = span - std::min(span, frames_ + skipped_);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.2f", timing_.frames_per_second());
  std::string line = "capture " + shown(file_path_) + ": " + std::to_string(frames_) +
                     (frames_ == 1 ? " frame of " : " frames of ") + std::to_string(width_) +
                     " x " + std::to_string(height_) + " at " + rate + " Hz";
  if (lost > 0 || refused > 0) {
    line += ", " + std::to_string(lost > 0 ? lost : refused) +
            " missing (the host was too busy to keep them)";
  }
  if (streamed_) {
    // Neither container can go back to write its index and its length: the frames are all there,
    // to be played from the start.
    line += ", written as a stream: no index or length, it plays from the start";
  }
  say(line);
}

}  // namespace sim::monitor
