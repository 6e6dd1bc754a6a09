#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "test_support/child.h"
#include "test_support/scratch_directory.h"

// blitmark-picture-diff reads a picture's header before any of its data: a file of a few bytes
// can claim a picture of billions of pixels.

namespace {

void put_u32(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>(value >> shift & 0xFF);
  }
}

void put_chunk(std::string& file, const char* type, const std::string& data) {
  std::string typed = type + data;
  put_u32(file, static_cast<std::uint32_t>(data.size()));
  file += typed;
  put_u32(file, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// A PNG whose header says `width` x `height` RGB pixels, with one compressed row of data.
void write_claim(const std::string& path, std::uint32_t width, std::uint32_t height) {
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  const std::string row(100, '\0');                  // far from all the data the header names
  uLongf packed_size = compressBound(row.size());
  std::string packed(packed_size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
           reinterpret_cast<const Bytef*>(row.data()), row.size());
  packed.resize(packed_size);
  std::string file = "\x89PNG\r\n\x1a\n";
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", packed);
  put_chunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}

struct Claim {
  std::uint32_t width;
  std::uint32_t height;
};

class PictureDiffClaimTest : public ::testing::TestWithParam<Claim> {};

TEST_P(PictureDiffClaimTest, APictureLargerThanAnyFrameIsRefusedBeforeItsMemoryIsTaken) {
  const test_support::ScratchDirectory scratch;
  const std::string claim = scratch.file("claim.png");
  write_claim(claim, GetParam().width, GetParam().height);

  const test_support::Finished run = test_support::run_to_end(
      {.arguments = {BLITMARK_PICTURE_DIFF, claim, claim, scratch.file("difference.png")}}, 60);

  EXPECT_TRUE(test_support::exited_with(run.status, 2)) << run.errors;
  EXPECT_EQ(run.errors, "blitmark-picture-diff: cannot read " + claim + ": a picture of " +
                            std::to_string(GetParam().width) + " x " +
                            std::to_string(GetParam().height) +
                            ", more than the 4096 x 4096 pixels this compares\n");
  // The first two claim 2.7 and 30 GB: a comparison that took the memory the header names would
  // have touched gigabytes, where a refused header takes next to none (a picture it does compare,
  // of 4096 x 4096 at the most, takes 48 MB).
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 64 * 1024) << "kilobytes at the most";
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"claim.png"});
}

INSTANTIATE_TEST_SUITE_P(Claims, PictureDiffClaimTest,
                         ::testing::Values(Claim{30000, 30000}, Claim{100000, 100000},
                                           Claim{4097, 4096}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
