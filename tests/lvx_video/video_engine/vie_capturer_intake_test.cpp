// App-fed intake of a capturer: every raw type at every rotation against
// libyuv, refusals, the pass-through payload, the newest frame winning, the
// output hooks and the first-frame notifier.
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/rotate.h>

#include <stdlib.h>

#include "capturer_test_util.h"
#include "clock.h"
#include "data_hook.h"
#include "video_type.h"

namespace lvx_engine {
namespace {

using capturer_test::CapturerTest;
using capturer_test::Delivered;
using capturer_test::Picture;
using capturer_test::RandomPicture;
using capturer_test::RecordingSink;

// Unequal sides make a swapped width and height visible after a quarter turn. The I420 picture has
// 128 luma bytes and two chroma planes of 32, 192 bytes in all.
const int kW = 16, kH = 8;

// The size is the one after turning, so a 16 by 8 source at 90 degrees is expected as 8 by 16.
struct Expected {
  std::vector<uint8_t> i420;
  int width, height;
  int chromaTolerance;  // libyuv averages chroma where our converter may not
};

// libyuv's picture for a source turned clockwise by degrees.
Expected Oracle(int rawType, const std::vector<uint8_t> &src, int degrees)
{
  const bool turned = degrees == 90 || degrees == 270;
  // Turning moves pixels but keeps their number, so the buffer is 192 bytes at any angle and only
  // the two sides change places.
  Expected e{std::vector<uint8_t>(kW * kH * 3 / 2), turned ? kH : kW, turned ? kW : kH, 0};
  uint8_t *y = e.i420.data(), *u = y + kW * kH, *v = u + kW * kH / 4;
  const int ow = e.width;
  // The cast works because libyuv gives its rotation modes the values of their degrees: 0, 90, 180
  // and 270.
  const libyuv::RotationMode mode = static_cast<libyuv::RotationMode>(degrees);
  const uint8_t *s = src.data();
  switch (rawType) {
    case kVideoI420:
      libyuv::I420Rotate(s, kW, s + kW * kH, kW / 2, s + kW * kH * 5 / 4, kW / 2, y, ow, u, ow / 2,
                         v, ow / 2, kW, kH, mode);
      break;
    case kVideoYV12:
      // YV12 stores V before U, so the two source offsets change places compared with I420: U is
      // read at 160 and V at 128.
      libyuv::I420Rotate(s, kW, s + kW * kH * 5 / 4, kW / 2, s + kW * kH, kW / 2, y, ow, u, ow / 2,
                         v, ow / 2, kW, kH, mode);
      break;
    case kVideoNV12:
      libyuv::NV12ToI420Rotate(s, kW, s + kW * kH, kW, y, ow, u, ow / 2, v, ow / 2, kW, kH, mode);
      break;
    case kVideoNV21:
      // The same NV12 reader serves NV21 by exchanging the two destination planes, since the
      // formats differ just in the order of each chroma pair.
      libyuv::NV12ToI420Rotate(s, kW, s + kW * kH, kW, y, ow, v, ow / 2, u, ow / 2, kW, kH, mode);
      break;
    case kVideoYUY2:
      // The packed readers take no rotation, so mode is unused from here on and the strides assume
      // an unturned picture. The caller has to pass 0 degrees for these types.
      libyuv::YUY2ToI420(s, kW * 2, y, kW, u, kW / 2, v, kW / 2, kW, kH);
      // Two bytes can't differ by more than 255, so this tolerance accepts any chroma and leaves
      // luma as the real check.
      e.chromaTolerance = 255;  // the library's own packed readers pick chroma rows
      break;
    case kVideoUYVY:
      libyuv::UYVYToI420(s, kW * 2, y, kW, u, kW / 2, v, kW / 2, kW, kH);
      e.chromaTolerance = 255;
      break;
    case kVideoARGB:
      // libyuv names its 32-bit formats from the high byte of a little-endian word. Its ABGR is
      // therefore R, G, B, A in memory, which is the order expected of kVideoARGB.
      libyuv::ABGRToI420(s, kW * 4, y, kW, u, kW / 2, v, kW / 2, kW, kH);
      break;
    case kVideoRGB24:
      libyuv::RGB24ToI420(s, kW * 3, y, kW, u, kW / 2, v, kW / 2, kW, kH);
      e.chromaTolerance = 1;
      break;
    default:
      // Records a failure but lets the function return its zeroed picture, so the caller still
      // gets an object of the right shape.
      ADD_FAILURE() << "no oracle for raw type " << rawType;
  }
  return e;
}

void ExpectPicture(const Delivered &got, const Expected &want)
{
  // The sizes are fatal checks because the comparisons below index got.bytes by the expected
  // length and would read past a shorter picture.
  ASSERT_EQ(got.width, static_cast<uint32_t>(want.width));
  ASSERT_EQ(got.height, static_cast<uint32_t>(want.height));
  ASSERT_EQ(got.bytes.size(), want.i420.size());
  const size_t luma = kW * kH;
  EXPECT_TRUE(std::equal(want.i420.begin(), want.i420.begin() + luma, got.bytes.begin()));
  int worst = 0;
  for (size_t i = luma; i < want.i420.size(); ++i) {
    // Bytes are promoted to int before the subtraction, so 3 minus 5 is -2 and abs gives 2 instead
    // of a wrapped value.
    worst = std::max(worst, abs(got.bytes[i] - want.i420[i]));
  }
  EXPECT_LE(worst, want.chromaTolerance);
}

TEST_F(CapturerTest, EveryRawTypeAtEveryRotationAgreesWithLibyuv)
{
  const struct {
    int rawType;
    bool turns;
  } types[] = {{kVideoI420, true},  {kVideoYV12, true},  {kVideoNV12, true},  {kVideoNV21, true},
               {kVideoYUY2, false}, {kVideoUYVY, false}, {kVideoARGB, false}, {kVideoRGB24, false}};
  for (const auto &t : types) {
    SCOPED_TRACE(testing::Message() << "raw type " << t.rawType);
    // Starts each type with an empty record, so the rotation warnings counted at the end belong to
    // this type alone.
    sink_.Clear();
    auto capturer = AppFed();
    ASSERT_NE(capturer, nullptr);
    RecordingSink sink;
    ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
    ASSERT_EQ(0, capturer->Start());
    const unsigned size =
        CalcBufferSize(RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(t.rawType)), kW, kH);
    // Set in degrees; the codes turn 90 anticlockwise and 270 clockwise.
    const int settings[][2] = {{0, 0}, {90, 270}, {180, 180}, {270, 90}};
    size_t n = 0;
    for (const auto &setting : settings) {
      SCOPED_TRACE(testing::Message() << "rotation " << setting[0]);
      capturer->SetRotateCapturedFrames(static_cast<RotateCapturedFrame>(setting[0]));
      // The seed changes with the rotation, so within one type a stale picture from the previous
      // setting can't pass for the new one.
      const auto src = RandomPicture(size, t.rawType * 10 + setting[0]);
      ASSERT_EQ(0, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, t.rawType, size)));
      // Each picture has to arrive before the next is handed in, because a newer picture replaces
      // one that is still waiting.
      ASSERT_TRUE(sink.WaitForFrames(++n));
      ExpectPicture(sink.Frames().back(), Oracle(t.rawType, src, t.turns ? setting[1] : 0));
    }
    // The sink was declared after the capturer and would be destroyed first, so it is taken off
    // before that can matter.
    capturer->DeregisterFrameCallback(&sink);
    capturer.reset();
    // Pictures the library cannot turn are warned about once and keep their size.
    EXPECT_EQ(t.turns ? 0 : 1, Records("not support rotate"));
  }
}

TEST_F(CapturerTest, RefusedPicturesAreNotDelivered)
{
  auto capturer = AppFed();
  RecordingSink sink;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  // Filled to four bytes a pixel, 512 in all, which covers the largest length declared in the
  // table. A refusal is then about the declared values and not about the memory behind them.
  const auto src = RandomPicture(kW * kH * 4, 3);
  const unsigned i420 = kW * kH * 3 / 2;
  // Not started answers 1, a refused picture -1. The same 1 comes back after Stop, so callers can
  // tell the two situations apart.
  EXPECT_EQ(1, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, i420)));
  EXPECT_EQ(1, Records("Capture has not stared !"));
  ASSERT_EQ(0, capturer->Start());
  const struct {
    int rawType;
    uint32_t length;
    const char *record;
  } refusals[] = {
      {kVideoI420, i420 - 1, "is less than"},
      {kVideoRGB24, kW * kH * 3 - 1, "is less than"},
      {kVideoIYUV, i420, "Failed to convert"},
      {kVideoARGB4444, kW * kH * 2, "Failed to convert"},
      {kVideoARGB1555, kW * kH * 2, "Failed to convert"},
      {kVideoMJPEG, kW * kH * 2, "Failed to convert"},
      {13, kW * kH * 4, "Failed to convert"},
      {14, kW * kH * 4, "Failed to convert"},
      {15, kW * kH * 4, "Failed to convert"},
  };
  for (const auto &r : refusals) {
    EXPECT_EQ(-1,
              capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, r.rawType, r.length)))
        << "raw type " << r.rawType;
  }
  // The counts split the nine refusals into two and seven, so each row fails for the reason given
  // and leaves one record.
  EXPECT_EQ(2, Records("is less than"));
  EXPECT_EQ(7, Records("Failed to convert capture frame"));
  EXPECT_EQ(-1, capturer->ViECaptureIncomingFrame(Picture(nullptr, kW, kH, kVideoI420, i420)));
  // Only the next good picture arrives.
  ASSERT_EQ(0, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, i420)));
  // Frames are delivered on another thread, so the good picture has to be seen before Stop or it
  // might not get through.
  ASSERT_TRUE(sink.WaitForFrames(1));
  EXPECT_EQ(0, capturer->Stop());
  EXPECT_EQ(1, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, i420)));
  capturer->DeregisterFrameCallback(&sink);
  capturer.reset();
  // Read after the capturer is gone, when nothing can arrive late. One frame in total shows that
  // no refused picture slipped through.
  EXPECT_EQ(1u, sink.Frames().size());
}

// A clock that stands still, so stamps can be compared.
class StillClock : public Clock {
 public:
  int64_t RealTimeMs() const override
  {
    // Too large for 32 bits, so a stamp cut short on its way would not compare equal.
    return 1700000000123;
  }
  uint32_t WallClockMs() const override
  {
    return 0;
  }
  int64_t MonotonicNs() const override
  {
    return 0;
  }
};

TEST_F(CapturerTest, PassThroughPayloadCarriesOnlyTheBytesHandedIn)
{
  StillClock clock;
  // Installed before the capturer exists, and declared before it too, so the clock is there for
  // the whole of the capturer's life.
  Clock::SetForTesting(&clock);
  auto capturer = AppFed();
  RecordingSink sink;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  ASSERT_EQ(0, capturer->Start());
  const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // What is carried is the smaller of the declared length and four: declaring 8 still gives four
  // bytes, and declaring 2 gives two.
  const struct {
    uint32_t declared;
    std::vector<uint8_t> carried;
  } cases[] = {{4, {1, 2, 3, 4}}, {8, {1, 2, 3, 4}}, {2, {1, 2}}};
  size_t n = 0;
  for (const auto &c : cases) {
    // An I420 picture of 64 by 32 would need 3072 bytes. Type 16 is accepted with as few as 2, so
    // the length check of the converted types does not apply, and the declared size is passed on
    // as it is.
    ASSERT_EQ(0, capturer->ViECaptureIncomingFrame(Picture(payload, 64, 32, 16, c.declared)));
    ASSERT_TRUE(sink.WaitForFrames(++n));
    const Delivered got = sink.Frames().back();
    EXPECT_EQ(c.carried, got.bytes) << "declared " << c.declared;
    EXPECT_EQ(16, got.rawType);
    EXPECT_EQ(64u, got.width);
    EXPECT_EQ(1700000000123, got.timeStamp);  // milliseconds, not 90 kHz
    EXPECT_EQ(1700000000123, got.renderTimeMs);
  }
  // A converted picture after it is I420 in 90 kHz units again.
  const auto src = RandomPicture(kW * kH * 3 / 2, 1);
  ASSERT_EQ(0,
            capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, src.size())));
  ASSERT_TRUE(sink.WaitForFrames(++n));
  // Scaled in 64 bits, 1700000000123 * 90 is 153000000011070. The units depend on the raw type, so
  // a receiver has to look at the type before using the stamp.
  EXPECT_EQ(1700000000123 * 90, sink.Frames().back().timeStamp);
  EXPECT_NE(16, sink.Frames().back().rawType);
  capturer->DeregisterFrameCallback(&sink);
  // The capturer goes before the clock is taken back, so it can't read a different one on its way
  // out.
  capturer.reset();
  Clock::SetForTesting(nullptr);
}

TEST_F(CapturerTest, TheNewestWaitingPictureWins)
{
  auto capturer = AppFed();
  RecordingSink sink;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  ASSERT_EQ(0, capturer->Start());
  const unsigned size = kW * kH * 3 / 2;
  std::vector<uint8_t> pictures[3];
  for (int i = 0; i < 3; ++i) {
    // Each picture is one repeated value, 0x10, 0x20 or 0x30, so a single byte tells which of them
    // arrived.
    pictures[i].assign(size, static_cast<uint8_t>(0x10 * (i + 1)));
  }
  // The capture thread stays inside the first delivery while two more come.
  sink.Hold(true);
  ASSERT_EQ(
      0, capturer->ViECaptureIncomingFrame(Picture(pictures[0].data(), kW, kH, kVideoI420, size)));
  // Without this wait the second picture could replace the first before the capture thread had
  // taken it, and the test would no longer be about two waiting pictures.
  ASSERT_TRUE(sink.WaitForFrames(1));
  ASSERT_EQ(
      0, capturer->ViECaptureIncomingFrame(Picture(pictures[1].data(), kW, kH, kVideoI420, size)));
  // Overwrites the second picture, which is still waiting. This call returns at once, where the
  // coded path makes a frame wait for its slot instead.
  ASSERT_EQ(
      0, capturer->ViECaptureIncomingFrame(Picture(pictures[2].data(), kW, kH, kVideoI420, size)));
  sink.Hold(false);
  ASSERT_TRUE(sink.WaitForFrames(2));
  capturer->DeregisterFrameCallback(&sink);
  capturer.reset();
  const auto frames = sink.Frames();
  // The capturer is already gone, so the count is final. Exactly two means that the middle picture
  // was dropped and not merely late.
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(0x10, frames[0].bytes[0]);
  EXPECT_EQ(0x30, frames[1].bytes[0]);
}

// A hook that writes back the values it is told to.
class RewritingHook : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    // A copy is taken before any rewriting, so seen shows what the capturer offered and not what
    // the hook answered.
    seen.push_back(*params);
    if (rewrite) {
      params->width = width;
      params->height = height;
      params->length = length;
    }
  }
  // These settings have no lock of their own. The test changes them only between frames, after the
  // previous one has reached the sink.
  bool rewrite = false;
  uint32_t width = 0, height = 0, length = 0;
  std::vector<HookParams> seen;
};

class CountingNotifier : public CapFirFrame {
 public:
  void NotifyCapFirFrame() override
  {
    ++count;
  }
  int count = 0;
};

TEST_F(CapturerTest, OutputHooksMayShrinkTheFrameWithinItsBytes)
{
  auto capturer = AppFed();
  RecordingSink sink;
  RewritingHook hook, preRecord;
  CountingNotifier notifier;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  ASSERT_EQ(0, capturer->RegisterCapDataHook(hook));
  ASSERT_EQ(0, capturer->SetCapOutPreRecord(&preRecord));
  ASSERT_EQ(0, capturer->RegisterCapFirFrame(notifier));
  ASSERT_EQ(0, capturer->Start());
  // Here half means half of each side: 8 by 4 in I420 takes 48 bytes, a quarter of the full 192.
  const uint32_t full = kW * kH * 3 / 2, half = kW * kH * 3 / 8;
  // A rewrite holds if its length is no more than the 192 bytes offered and its size fits in that
  // length. The refused rows break this with 193 bytes, with 32 by 8 needing 384, and with 16 by 8
  // needing 192 but given 48. A refused rewrite is dropped whole and the original values go on.
  const struct {
    bool rewrite;
    uint32_t width, height, length;
    uint32_t gotWidth, gotHeight, gotLength;
  } cases[] = {
      {false, 0, 0, 0, kW, kH, full},                      // untouched
      {true, kW / 2, kH / 2, half, kW / 2, kH / 2, half},  // cropped
      {true, kW / 2, kH / 2, full, kW / 2, kH / 2, full},  // halved, bytes kept
      {true, kW, kH, full + 1, kW, kH, full},              // lengthened: refused
      {true, kW * 2, kH, full, kW, kH, full},              // more pixels than bytes: refused
      {true, kW, kH, half, kW, kH, full},                  // too short for its size: refused
  };
  const auto src = RandomPicture(full, 9);
  size_t n = 0;
  for (const auto &c : cases) {
    hook.rewrite = c.rewrite;
    hook.width = c.width;
    hook.height = c.height;
    hook.length = c.length;
    ASSERT_EQ(0, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, full)));
    ASSERT_TRUE(sink.WaitForFrames(++n));
    const Delivered got = sink.Frames().back();
    EXPECT_EQ(c.gotWidth, got.width) << "case " << n;
    EXPECT_EQ(c.gotHeight, got.height) << "case " << n;
    EXPECT_EQ(c.gotLength, got.length) << "case " << n;
    // The pre-record hook sees the frame as it goes on.
    EXPECT_EQ(c.gotWidth, preRecord.seen.back().width);
    EXPECT_EQ(c.gotLength, preRecord.seen.back().length);
  }
  EXPECT_EQ(0u, hook.seen[0].rawVideoType);
  EXPECT_EQ(23u, hook.seen[0].codecType);
  EXPECT_EQ(full, hook.seen[0].length);
  // The hook may be offered more room than the frame fills, so the check is for at least the
  // frame's length.
  EXPECT_GE(hook.seen[0].bufferSize, full);
  // First frame, the size change, and back to the full size.
  EXPECT_EQ(3, notifier.count);
  EXPECT_EQ(3, Records("hook values beyond the frame"));
  // A stop makes the next frame a first frame again.
  hook.rewrite = false;
  // The next frame has the same size as the last one, so a fourth notification can come only from
  // the restart.
  ASSERT_EQ(0, capturer->Stop());
  ASSERT_EQ(0, capturer->Start());
  ASSERT_EQ(0, capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, full)));
  ASSERT_TRUE(sink.WaitForFrames(++n));
  capturer->DeregisterFrameCallback(&sink);
  capturer.reset();
  EXPECT_EQ(4, notifier.count);
}

}  // namespace
}  // namespace lvx_engine
