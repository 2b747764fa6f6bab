/*
 * Feeds I420 pictures to VPMSimpleSpatialResampler and compares the output byte for byte with
 * references built by calling the scaling, cropping and libyuv routines directly. A test sets a
 * target size, loads in_ through Fill, calls ResampleFrame with a resize mode as the last
 * argument, then reads out_ and the target getters. Failures are checked by return code and, for
 * some, by the logged text, which is counted in sink_ after Flush. Two process-wide globals,
 * g_ResampleLog and g_sceneMode, are touched as well, so their state can carry over between tests.
 */
#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include "../trace_sink.h"
#include "i420_geometry.h"
#include "i420_scale.h"
#include "image_test_util.h"
#include "lvx_v_globals.h"
#include "spatial_resampler.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

namespace {

// A failed ASSERT here leaves only this helper, not the calling test. The time stamp 900 and frame
// id 7 are markers that tests look for in the output frame.
void Fill(VideoFrame &frame, unsigned w, unsigned h, const std::vector<uint8_t> &pixels)
{
  ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(pixels.size())), 0);
  std::copy(pixels.begin(), pixels.end(), frame._buffer);
  // Bytes() reads exactly this many bytes, so the length has to match the picture just copied.
  frame._bufferLength = static_cast<uint32_t>(pixels.size());
  frame.SetSize(w, h);
  frame._timeStamp = 900;
  frame._frameId = 7;
}

std::vector<uint8_t> Bytes(const VideoFrame &frame)
{
  return std::vector<uint8_t>(frame._buffer, frame._buffer + frame._bufferLength);
}

class CountingUpResample : public ViEUpResample {
 public:
  void UpResample() override
  {
    ++calls;
  }
  int calls = 0;
};

}  // namespace

// gtest builds a new fixture for each test, so no target or cached state passes between tests
// through these members. Within a test, out_ is reused from one ResampleFrame call to the next.
class ResamplerTest : public lvx_test::TracedTest {
 protected:
  VPMSimpleSpatialResampler resampler_;
  VideoFrame in_, out_;
};

TEST_F(ResamplerTest, FollowsTheInputsOrientation)
{
  ASSERT_EQ(resampler_.SetTargetFrameSize(1280, 720), 0);
  const auto pic = RandomBytes(I420Size(720, 1280), 1);
  Fill(in_, 720, 1280, pic);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusCurrent), 720);
  EXPECT_EQ(resampler_.TargetHeight(kVieStatusCurrent), 1280);
  EXPECT_EQ(Bytes(out_), pic);  // equal sizes after the swap: a copy
  EXPECT_EQ(resampler_.OutputWidth(), 720);

  // Mode 4 keeps the landscape target for the same portrait input, where mode 1 swapped its sides.
  VPMSimpleSpatialResampler keeping;
  keeping.SetTargetFrameSize(1280, 720);
  ASSERT_EQ(keeping.ResampleFrame(in_, out_, 4), 0);
  EXPECT_EQ(keeping.TargetWidth(kVieStatusCurrent), 1280);
  EXPECT_EQ(out_._width, 1280u);
  EXPECT_EQ(out_._height2, 720u);
  EXPECT_EQ(out_._bufferLength, I420Size(1280, 720));
  // The index is row 320, column 0. Fitted into 720 rows, the 720x1280 picture is 405 columns
  // wide, which leaves about 437 columns on each side, and 16 is black luma.
  EXPECT_EQ(out_._buffer[640 * 1280 / 2], 16);  // fitted: black bars left of the picture
}

TEST_F(ResamplerTest, CheapPathHalvesAndCrops)
{
  resampler_.SetInputFrameResampleMode(kFastRescaling);
  resampler_.SetTargetFrameSize(320, 180);
  auto pic = RandomBytes(I420Size(1280, 720), 2);
  Fill(in_, 1280, 720, pic);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  // The reference is halved in place, 1280x720 to 640x360 to 320x180, with each result at the
  // start of pic, so the resize trims the leftovers. in_ holds its own copy and is not affected.
  ScaleI420FrameQuarter(1280, 720, pic.data());
  ScaleI420FrameQuarter(640, 360, pic.data());
  pic.resize(I420Size(320, 180));
  EXPECT_EQ(Bytes(out_), pic);
  EXPECT_EQ(out_._timeStamp, 900);
  EXPECT_EQ(out_._frameId, 7);

  VPMSimpleSpatialResampler crop;
  crop.SetInputFrameResampleMode(kFastRescaling);
  // Halving 1000x720 would leave 500 columns, fewer than the 600 wanted, so the expected output is
  // cut from the full-size picture.
  crop.SetTargetFrameSize(600, 360);
  const auto wide = RandomBytes(I420Size(1000, 720), 3);
  Fill(in_, 1000, 720, wide);
  ASSERT_EQ(crop.ResampleFrame(in_, out_, 1), 0);
  std::vector<uint8_t> centre(I420Size(600, 360));
  ConvertI420ToI420(wide.data(), 1000, 720, centre.data(), 600, 360);
  EXPECT_EQ(Bytes(out_), centre);
}

TEST_F(ResamplerTest, ExactUpscaleAndItsLimit)
{
  resampler_.SetInputFrameResampleMode(kFastRescaling);
  resampler_.SetTargetFrameSize(640, 360);
  CountingUpResample told;
  resampler_.SetUpResampleCallback(&told);
  const auto pic = RandomBytes(I420Size(320, 180), 4);
  Fill(in_, 320, 180, pic);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  // ScaleI420Up2 enlarges within the one buffer, so it is allocated for the 640x360 result
  // although only the 320x180 picture is copied in.
  unsigned char *buffer = AllocateFrameBuffer(static_cast<uint32_t>(I420Size(640, 360)));
  std::copy(pic.begin(), pic.end(), buffer);
  unsigned nw, nh;
  ScaleI420Up2(320, 180, buffer, static_cast<unsigned>(I420Size(640, 360)), nw, nh);
  EXPECT_EQ(Bytes(out_), std::vector<uint8_t>(buffer, buffer + I420Size(640, 360)));
  FreeFrameBuffer(buffer);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(told.calls, 1);  // told once only

  resampler_.SetTargetFrameSize(2560, 1440);  // 8x: no scaling step covers it
  EXPECT_EQ(resampler_.ResampleFrame(in_, out_, 1), -1);
  Flush();
  EXPECT_EQ(sink_.Count("Invaild scale. scaledWidth:0 scaledHeight:0", 1), 1);
}

TEST_F(ResamplerTest, CropByCopyInResizeMode2)
{
  resampler_.SetTargetFrameSize(1920, 1080);
  const auto pic = RandomBytes(I420Size(1920, 1200), 5);
  Fill(in_, 1920, 1200, pic);
  // The widths are equal and the height is 120 rows too large; mode 2 drops those rows instead of
  // squeezing the picture.
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 2), 0);
  std::vector<uint8_t> centre(I420Size(1920, 1080));
  ConvertI420ToI420(pic.data(), 1920, 1200, centre.data(), 1920, 1080);
  EXPECT_EQ(Bytes(out_), centre);
}

TEST_F(ResamplerTest, CropByCopyOfAnOddPictureFails)
{
  // The copy into another size is laid out for even sizes only: an odd
  // picture is not delivered as if it had been copied.
  resampler_.SetTargetFrameSize(1920, 1080);
  Fill(in_, 1920, 1201, RandomBytes(I420Size(1920, 1201), 6));
  EXPECT_EQ(resampler_.ResampleFrame(in_, out_, 2), -1);
  Flush();
  EXPECT_EQ(sink_.Count("ConvertI420ToI420 failed: 1920x1201 to 1920x1080", 1), 1);
}

TEST_F(ResamplerTest, ScalerPathMatchesTheBoxScale)
{
  resampler_.SetTargetFrameSize(1280, 720);
  const auto pic = RandomBytes(I420Size(1920, 1080), 6);
  Fill(in_, 1920, 1080, pic);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  std::vector<uint8_t> ref(I420Size(1280, 720));
  I420View s(const_cast<uint8_t *>(pic.data()), 1920, 1080), r(ref.data(), 1280, 720);
  libyuv::I420Scale(s.y, 1920, s.u, 960, s.v, 960, 1920, 1080, r.y, 1280, r.u, 640, r.v, 640, 1280,
                    720, libyuv::kFilterBox);
  EXPECT_EQ(Bytes(out_), ref);
  EXPECT_EQ(out_._timeStamp, 900);
  // The cached handle serves the next frame.
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(Bytes(out_), ref);
}

TEST_F(ResamplerTest, HandleReusedOnlyInResizeMode1)
{
  // Every creation stores the log callback; a reused handle stores nothing.
  resampler_.SetTargetFrameSize(640, 360);
  Fill(in_, 1280, 720, RandomBytes(I420Size(1280, 720), 12));
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_NE(g_ResampleLog, nullptr);
  // Clearing the global turns it into a probe: if it is still null after the next frame, no handle
  // was created.
  g_ResampleLog = nullptr;
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(g_ResampleLog, nullptr);
  // Size and input are unchanged, so only the switch to mode 3 accounts for the new handle; the
  // second mode 3 frame creates one again.
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 3), 0);
  EXPECT_NE(g_ResampleLog, nullptr);
  g_ResampleLog = nullptr;
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 3), 0);
  EXPECT_NE(g_ResampleLog, nullptr);
}

TEST_F(ResamplerTest, NeverWritesItsInput)
{
  // A 642 x 362 picture: chroma planes of 58101 bytes, so its U and V planes
  // are not 8-byte aligned. They are scaled from aligned copies; the input
  // stays as it was and the output equals a zoom of aligned planes.
  const unsigned w = 642, h = 362, tw = 640, th = 360;
  resampler_.SetTargetFrameSize(tw, th);
  const auto pic = RandomBytes(I420Size(w, h), 7);
  Fill(in_, w, h, pic);
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(Bytes(in_), pic);
  ASSERT_EQ(out_._bufferLength, I420Size(tw, th));

  int32_t size = 0;
  ASSERT_EQ(RESIZE_QuerryMem(2, w, h, w, tw, th, tw, &size, 1), 0);
  // The handle is created in this caller-owned block, so the block has to outlive the zoom below.
  std::vector<uint8_t> block(size);
  ResizeHandle *handle = nullptr;
  ASSERT_EQ(RESIZE_Create(&handle, 0, 2, w, h, w, tw, th, tw, block.data(), size, nullptr, 1), 0);
  const size_t inChroma = w * h / 4, outChroma = tw * th / 4;
  // Luma takes 642 * 362 = 232404 bytes, so U starts 4 bytes past an 8-byte boundary and V, 58101
  // bytes later, 1 byte past one. Separate vectors give both planes aligned starts.
  std::vector<uint8_t> srcU(pic.begin() + w * h, pic.begin() + w * h + inChroma);
  std::vector<uint8_t> srcV(pic.begin() + w * h + inChroma, pic.end());
  // The frame's buffer is 16-byte aligned on every target; a vector's is 8 on 32-bit ones.
  VideoFrame ref;
  ASSERT_EQ(ref.VerifyAndAllocate(I420Size(tw, th) + 64), 0);
  uint8_t *r = ref._buffer;
  uint8_t *src[3] = {const_cast<uint8_t *>(in_._buffer), srcU.data(), srcV.data()};
  uint8_t *dst[3] = {r, r + tw * th, r + tw * th + outChroma};
  ASSERT_EQ(RESIZE_Zoom(handle, src, dst, 1), 0);
  EXPECT_EQ(Bytes(out_), std::vector<uint8_t>(r, r + I420Size(tw, th)));
}

// For H.263 the requested 1280x720 gives way to a size chosen for the input: 640x480 comes out as
// 352x288, while 100x80 is refused with -3.
TEST_F(ResamplerTest, H263Ladder)
{
  resampler_.SetTargetCodecType(kVideoCodecH263);
  resampler_.SetTargetFrameSize(1280, 720);
  Fill(in_, 640, 480, RandomBytes(I420Size(640, 480), 8));
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusCurrent), 352);
  EXPECT_EQ(resampler_.TargetHeight(kVieStatusCurrent), 288);
  EXPECT_EQ(out_._width, 352u);
  Fill(in_, 100, 80, RandomBytes(I420Size(100, 80), 9));
  EXPECT_EQ(resampler_.ResampleFrame(in_, out_, 1), -3);
}

TEST_F(ResamplerTest, TargetsAndSettings)
{
  EXPECT_EQ(resampler_.SetTargetFrameSize(640, 360), 0);
  EXPECT_EQ(resampler_.SetTargetFrameSize(0, 720), -3);
  // The refused 0x720 left no trace in the statistics; counted as a width of 0, it would have
  // pulled the average down to 320.
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusAverage), 640);
  resampler_.SetTargetFrameSize(1280, 720);
  resampler_.SetTargetFrameSize(320, 180);
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusMin), 320);
  EXPECT_EQ(resampler_.TargetHeight(kVieStatusMax), 720);
  EXPECT_EQ(resampler_.TargetWidth(static_cast<VieStatusType>(4)), 0);
  resampler_.SetInputFrameResampleMode(kNoRescaling);
  // Without rescaling a zero size is accepted, yet the earlier 320x180 target stays in place.
  EXPECT_EQ(resampler_.SetTargetFrameSize(0, 0), 0);
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusCurrent), 320);
  // Copy only: the output keeps the input's size.
  Fill(in_, 64, 32, RandomBytes(I420Size(64, 32), 10));
  ASSERT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  EXPECT_EQ(out_._width, 64u);
  resampler_.Reset();
  EXPECT_EQ(resampler_.TargetWidth(kVieStatusCurrent), 0);
  EXPECT_EQ(resampler_.ResampleFrame(in_, out_, 1), -3);
  EXPECT_EQ(resampler_.Release(), 0);
}

TEST_F(ResamplerTest, SceneModeOnlyReportsTheTarget)
{
  resampler_.SetTargetFrameSize(640, 360);
  Fill(in_, 64, 32, RandomBytes(I420Size(64, 32), 11));
  g_sceneMode = 1;
  // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the global
  // for later tests.
  EXPECT_EQ(resampler_.ResampleFrame(in_, out_, 1), 0);
  g_sceneMode = 0;
  EXPECT_EQ(resampler_.OutputWidth(), 640);
  EXPECT_EQ(out_._buffer, nullptr);
}

TEST_F(ResamplerTest, GrayScalesTheLumaOnly)
{
  resampler_.SetTargetFrameSize(640, 360);
  Fill(in_, 1280, 720, std::vector<uint8_t>(I420Size(1280, 720), 50));
  ASSERT_EQ(out_.VerifyAndAllocate(static_cast<uint32_t>(I420Size(640, 360) + 16)), 0);
  // The 9s mark untouched bytes: index 640 * 360 is the first one after the luma plane and must
  // keep its 9. The flat input of 50 stays 50 under averaging, so no reference picture is needed.
  std::fill(out_._buffer, out_._buffer + I420Size(640, 360), 9);
  ASSERT_EQ(resampler_.ResampleFrameGray(in_, out_, 1), 0);
  EXPECT_EQ(out_._buffer[0], 50);
  EXPECT_EQ(out_._buffer[640 * 360], 9);
}
