/*
 * Exercises the static luma statistics: a picture is sampled on a grid into a histogram, and the
 * sum, mean and sample count describe the same samples. Each test builds a picture whose result
 * can be worked out by hand, runs GetFrameStats on raw bytes or on a VideoFrame, and compares the
 * record. Refused input has to leave the record as it was, and a cleared record has to stop
 * counting as valid.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../trace_sink.h"
#include "video_processing.h"

using namespace lvx_engine;
using Stats = VideoProcessingModule::FrameStats;

class FrameStatsTest : public lvx_test::TracedTest {};

TEST_F(FrameStatsTest, SubsamplingFollowsThePictureSize)
{
  // The shift gives the sampling step as a power of two on both axes: 640 x 480 with shift 3 takes
  // every 8th pixel, 80 x 60 = 4800 samples, while 160 x 120 with shift 0 takes all 19200.
  const struct {
    unsigned w, h;
    uint8_t shift;
    uint32_t pixelCount;
  } cases[] = {{640, 480, 3, 4800},  {352, 288, 2, 6336},    {176, 144, 1, 6336},
               {160, 120, 0, 19200}, {1920, 1080, 3, 32400}, {1, 1, 0, 1}};
  for (const auto &c : cases) {
    // With one grey value everywhere, all samples fall into bin 100, so the sum is 100 times the
    // count at whatever step was chosen.
    std::vector<uint8_t> luma(static_cast<size_t>(c.w) * c.h, 100);
    Stats stats;
    ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, luma.data(), c.w, c.h), 0);
    EXPECT_EQ(stats.widthShift, c.shift) << c.w << "x" << c.h;
    EXPECT_EQ(stats.heightShift, c.shift);
    EXPECT_EQ(stats.pixelCount, c.pixelCount) << c.w << "x" << c.h;
    EXPECT_EQ(stats.histogram[100], c.pixelCount);
    EXPECT_EQ(stats.sum, 100u * c.pixelCount);
    EXPECT_EQ(stats.mean, 100u);
    EXPECT_TRUE(VideoProcessingModule::ValidFrameStats(stats));
  }
}

TEST_F(FrameStatsTest, SamplesEveryStepthPixelOfTheLumaPlane)
{
  // 640 x 480 samples rows and columns 0, 8, 16 ...; the chroma after the
  // luma plane is never read.
  const unsigned w = 640, h = 480;
  // The whole buffer starts at 255 and the luma written below stays at or under 250, so anything
  // in bin 255 could only come from the chroma.
  std::vector<uint8_t> picture(w * h * 3 / 2, 255);
  uint64_t sum = 0;
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % 251);
      picture[y * w + x] = v;
      if (y % 8 == 0 && x % 8 == 0) {
        sum += v;
      }
    }
  }
  Stats stats;
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, picture.data(), w, h), 0);
  EXPECT_EQ(stats.sum, sum);
  // 4800 is 80 columns times 60 rows, and the mean is rounded down by the integer division.
  EXPECT_EQ(stats.mean, sum / 4800);
  EXPECT_EQ(stats.histogram[255], 0u);
  uint32_t counted = 0;
  for (uint32_t n : stats.histogram) {
    counted += n;
  }
  EXPECT_EQ(counted, 4800u);
}

TEST_F(FrameStatsTest, SidesThatAreNoMultipleOfTheStepCountEverySample)
{
  // 641 x 481 takes 81 x 61 samples: the count and the mean are those of the
  // samples taken.
  std::vector<uint8_t> luma(641 * 481, 100);
  // Both sides round up: 641 / 8 gives 81 and 481 / 8 gives 61, 4941 samples in all. Dividing
  // their sum, 494100, by 80 x 60 would give a mean of 102 instead of 100.
  Stats stats;
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, luma.data(), 641, 481), 0);
  EXPECT_EQ(stats.pixelCount, 81u * 61u);
  EXPECT_EQ(stats.histogram[100], stats.pixelCount);
  EXPECT_EQ(stats.mean, 100u);
}

TEST_F(FrameStatsTest, FrameFormReadsTheFramesLumaPlane)
{
  VideoFrame frame;
  ASSERT_EQ(frame.VerifyAndAllocate(176 * 144 * 3 / 2), 0);
  memset(frame._buffer, 42, 176 * 144 * 3 / 2);
  // The length is set by hand because the frame form checks it against the luma plane; a frame
  // that claims too few bytes is refused.
  frame._bufferLength = 176 * 144 * 3 / 2;
  frame.SetSize(176, 144);
  Stats stats;
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, frame), 0);
  EXPECT_EQ(stats.histogram[42], 6336u);
  EXPECT_EQ(stats.mean, 42u);
}

TEST_F(FrameStatsTest, BadInputIsRefusedAndLeavesTheRecord)
{
  std::vector<uint8_t> luma(64, 9);
  Stats stats;
  // A non-zero pattern makes a stray write visible, even one that only stores zeros.
  memset(&stats, 0x5A, sizeof(stats));
  Stats before = stats;
  EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, nullptr, 8, 8), -3);
  EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, luma.data(), 0, 8), -3);
  EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, luma.data(), 8, 0), -3);
  VideoFrame empty;  // no bytes at all
  empty.SetSize(8, 8);
  EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, empty), -3);
  VideoFrame shortFrame;  // fewer bytes than its luma plane
  ASSERT_EQ(shortFrame.VerifyAndAllocate(32), 0);
  // 32 bytes cannot hold the 8 x 8 = 64 bytes of luma.
  shortFrame._bufferLength = 32;
  shortFrame.SetSize(8, 8);
  EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, shortFrame), -3);
  EXPECT_EQ(memcmp(stats.histogram, before.histogram, sizeof(stats.histogram)), 0);
  EXPECT_EQ(stats.mean, before.mean);
  EXPECT_EQ(stats.sum, before.sum);
  EXPECT_EQ(stats.pixelCount, before.pixelCount);
  EXPECT_EQ(stats.widthShift, before.widthShift);
  EXPECT_EQ(stats.heightShift, before.heightShift);
  Flush();
  // The null pointer and the frame without bytes give the two null records; the two zero sides and
  // the short frame give the three size records.
  EXPECT_EQ(sink_.Count("Null frame pointer", 1), 2);
  EXPECT_EQ(sink_.Count("Invalid frame size", 1), 3);
}

TEST_F(FrameStatsTest, ClearMakesTheRecordInvalid)
{
  std::vector<uint8_t> luma(16, 3);
  Stats stats;
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, luma.data(), 4, 4), 0);
  // The record has to be valid first, or the refusal after the clear would prove nothing.
  ASSERT_TRUE(VideoProcessingModule::ValidFrameStats(stats));
  EXPECT_EQ(VideoProcessingModule::ClearFrameStats(stats), 0);
  EXPECT_FALSE(VideoProcessingModule::ValidFrameStats(stats));
  Stats zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(stats.histogram, zero.histogram, sizeof(zero.histogram)), 0);
  EXPECT_EQ(stats.mean + stats.sum + stats.widthShift + stats.heightShift, 0u);
}
