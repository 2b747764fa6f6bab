// Delivered frames through the encoder's drop rules, preprocessing and input
// hooks into the coding module.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../video_coding/fake_clock.h"
#include "corvane_platform.h"
#include "encoder_fixture.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

// Raw frames go into an encoder whose coded output lands in a recording encoder, so drop rules,
// scaling and input hooks are judged by the pictures that arrive there. The fixture installs that
// encoder before each test. The early-drop test builds its own encoder on a fake clock, because
// the age of the encoder matters there. The motion tests switch to a hardware codec type and look
// at the grade written back through the delivery call instead.
class FramePathTest : public EncoderTest {
 protected:
  void SetUp() override
  {
    SetUpRecordingEncoder(Codec(320, 240));
  }
  size_t Encoded() const
  {
    return recording_.pictures.size();
  }
};

class CountingNativeBuffer : public NativeBuffer {
 public:
  void Release() override
  {
    ++releases;
  }
  int releases = 0;
};

TEST_F(FramePathTest, PausedOrNotSendingMediaDropsAndReleasesTheFrame)
{
  const struct {
    const char *name;
    bool paused;
    bool sendingMedia;
    size_t encoded;
  } cases[] = {{"paused", true, true, 0},
               {"not sending media", false, false, 0},
               {"running", false, true, 1}};
  for (const auto &c : cases) {
    // All cases share one encoder and one recording, so the count has to start from zero for each
    // of them.
    EncoderTest::recording_.pictures.clear();
    if (c.paused) {
      encoder_->Pause();
    } else {
      // Lifts the pause left by the first case; otherwise the later frames would be dropped for
      // the wrong reason.
      encoder_->Restart();
    }
    encoder_->SendRtpRtcpModule()->SetSendingMediaStatus(c.sendingMedia);
    CountingNativeBuffer native;
    VideoFrame frame;
    Fill(frame, 320, 240, Picture(320, 240, 1), kRawTypeUnprocessed);
    frame._nativeBuffer = &native;
    frame._surfType = kSurfaceNative;
    Deliver(frame);
    EXPECT_EQ(Encoded(), c.encoded) << c.name;
    // A dropped frame never reaches an encoder, so the delivery path itself must give the native
    // buffer back, exactly once, and clear the pointer so that nobody releases it again.
    if (c.encoded == 0) {
      EXPECT_EQ(native.releases, 1) << c.name;
      EXPECT_EQ(frame._nativeBuffer, nullptr) << c.name;
    }
    // The encoded case makes no claim about releases, so whatever the frame still holds is let go
    // here while the native object is alive.
    frame.ReleaseNativeBuffer();
  }
}

TEST(EncoderEarlyDrops, ADataChannelDropsAtMostTwentyFramesOfItsFirst299Ms)
{
  const struct {
    int32_t dataType;
    int64_t sinceCreationMs;
    int frames;
    size_t encoded;
  } cases[] = {
      {1, 0, 21, 1},   // twenty dropped, the 21st passes
      {1, 299, 1, 0},  // still early
      {1, 300, 1, 1},  // late enough
      {1, -5, 1, 0},   // a clock that went back counts as early
      {0, 0, 21, 21},  // not a data channel
  };
  for (const auto &c : cases) {
    FakeClock clock;
    ProcessThread *processThread = ProcessThread::CreateProcessThread();
    RecordingEncoder recording;
    {
      // The encoder holds on to the process thread and the recording, so this scope destroys it
      // before either of them goes.
      ViEEncoder encoder(0, 1, 1, *processThread);
      const VideoCodec codec = Codec(320, 240);
      ASSERT_EQ(encoder.RegisterExternalEncoder(&recording, codec.plType, 0), 0);
      ASSERT_EQ(encoder.SetEncoder(codec, 0), 0);
      ASSERT_EQ(encoder.SetSessionStarting(1), 0);
      encoder.SetChannelDataType(c.dataType);
      // Time moves only after the encoder exists, so this is its age at the first frame. No time
      // passes between frames: with 21 frames at age 0 the limit of twenty lets the last one
      // through, while a single frame at 299 ms is dropped and one at 300 ms passes.
      clock.AdvanceMs(c.sinceCreationMs);
      for (int i = 0; i < c.frames; ++i) {
        VideoFrame frame;
        Fill(frame, 320, 240, Picture(320, 240, i), kRawTypeUnprocessed);
        int motion = -1;
        encoder.DeliverFrame(4097, frame, 0, nullptr, &motion);
      }
    }
    EXPECT_EQ(recording.pictures.size(), c.encoded)
        << "data type " << c.dataType << " at " << c.sinceCreationMs << " ms";
    ProcessThread::DestroyProcessThread(processThread);
  }
}

TEST_F(FramePathTest, AKeyFrameSentWithADeltaDropRequestDropsExactlyTheNextFrame)
{
  const uint8_t frame[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  RTPFragmentationHeader fragmentation;
  OutgoingData key;
  key.frameType = kVideoFrameKey;
  key.payloadType = 120;
  key.timeStamp = 9000;
  key.payloadData = frame;
  key.payloadSize = sizeof(frame);
  key.bufferSize = sizeof(frame);
  key.fragmentation = &fragmentation;
  key.width = 320;
  key.height = 240;
  // Sending a key frame while a drop request is pending arms a flag that costs the next incoming
  // frame.
  const auto sendKey = [&] { encoder_->SendData(key, nullptr); };
  ASSERT_EQ(encoder_->DropDeltaAfterKey(1), 0);
  sendKey();
  DeliverUnprocessed(320, 240, 1);
  DeliverUnprocessed(320, 240, 2);
  // The picture with seed 1 used up the flag and was dropped, so only seed 2 was coded.
  EXPECT_EQ(Encoded(), 1u);

  // The provider's advance notice may see the flag first.
  sendKey();
  int skip = 0;
  VFrameInfo info = {};
  EXPECT_EQ(encoder_->IncomingFrameRemind(skip, info), 0);
  // The notice reports the skip and uses up the flag, so the frame delivered next is coded and the
  // count rises to 2. If the notice only peeked, that frame would be dropped as well.
  EXPECT_EQ(skip, 1);
  DeliverUnprocessed(320, 240, 3);
  EXPECT_EQ(Encoded(), 2u);
}

TEST_F(FramePathTest, ACsrcOfOneStandsForTheSendersOwnSsrc)
{
  RtpRtcp *send = encoder_->SendRtpRtcpModule();
  // A real source sits between two placeholders, so the list must become own SSRC, 77, own SSRC:
  // replacement works in the first and last place and leaves other values alone.
  const unsigned int csrcs[] = {1, 77, 1};
  VideoFrame frame;
  Fill(frame, 320, 240, Picture(320, 240, 1), kRawTypeUnprocessed);
  Deliver(frame, nullptr, 3, csrcs);
  uint32_t stored[kRtpCsrcSize] = {};
  ASSERT_EQ(send->CSRCs(stored), 3);
  EXPECT_EQ(stored[0], send->SSRC());
  EXPECT_EQ(stored[1], 77u);
  EXPECT_EQ(stored[2], send->SSRC());
}

TEST_F(FramePathTest, RawType16SkipsPreprocessingWhileOtherFramesAreScaled)
{
  VideoFrame scaled;
  Fill(scaled, 640, 480, Picture(640, 480, 1));
  Deliver(scaled);
  DeliverUnprocessed(640, 480, 2);
  ASSERT_EQ(Encoded(), 2u);
  // The first frame takes the preprocessing path and comes out at the codec's 320x240. The second
  // keeps its own 640x480 and its exact bytes, although the codec is set up for the smaller size.
  EXPECT_EQ(recording_.pictures[0].width, 320u);
  EXPECT_EQ(recording_.pictures[0].height, 240u);
  EXPECT_EQ(recording_.pictures[1].width, 640u);
  EXPECT_EQ(recording_.pictures[1].height, 480u);
  EXPECT_EQ(recording_.pictures[1].rawType, static_cast<uint32_t>(kRawTypeUnprocessed));
  EXPECT_EQ(recording_.pictures[1].bytes, Picture(640, 480, 2));
}

TEST_F(FramePathTest, TheInputHookTrimsThePictureOnlyWithinTheFramesBytes)
{
  const uint32_t full = 320 * 240 * 3 / 2;
  const uint32_t quarter = 160 * 120 * 3 / 2;
  // A picture needs three halves of a byte per pixel: 115200 bytes for 320x240 and 28800 for
  // 160x120. A length above the buffer falls back to 115200. A changed size is taken only if the
  // resulting length can hold it, so 640x480, which needs 460800, is refused, and so is 160x120 in
  // 16 bytes, though the length of 16 stays. An unchanged size may go with a shorter length.
  const struct {
    const char *name;
    uint32_t width, height, length;
    uint32_t expectWidth, expectHeight, expectLength;
  } cases[] = {
      {"unchanged", 320, 240, full, 320, 240, full},
      {"cropped to a quarter", 160, 120, quarter, 160, 120, quarter},
      {"shortened only", 320, 240, full / 2, 320, 240, full / 2},
      {"longer than the buffer", 320, 240, full * 4, 320, 240, full},
      {"larger than its bytes", 640, 480, full, 320, 240, full},
      {"a size its new length cannot hold", 160, 120, 16, 320, 240, 16},
  };
  RecordingHook hook;
  RecordingHook preRecord;
  ASSERT_EQ(encoder_->RegisterEncInputDataHook(hook), 0);
  ASSERT_EQ(encoder_->SetEncInPreRecord(&preRecord), 0);
  uint32_t seed = 0;
  for (const auto &c : cases) {
    hook.edit = [&](HookParams &p) {
      p.width = c.width;
      p.height = c.height;
      p.length = c.length;
    };
    const size_t before = Encoded();
    DeliverUnprocessed(320, 240, ++seed);
    // Has to be fatal: without a new picture, back() would return the one from the previous case,
    // or be undefined on an empty list.
    ASSERT_EQ(Encoded(), before + 1) << c.name;
    const EncodedPicture &got = recording_.pictures.back();
    EXPECT_EQ(got.width, c.expectWidth) << c.name;
    EXPECT_EQ(got.height, c.expectHeight) << c.name;
    EXPECT_EQ(got.length, c.expectLength) << c.name;
    // The pre-record hook sees the picture as the input hook left it.
    const HookCall seen = preRecord.Calls().back();
    EXPECT_EQ(seen.in.width, c.expectWidth) << c.name;
    EXPECT_EQ(seen.in.length, c.expectLength) << c.name;
  }
  const HookCall first = hook.Calls().front();
  EXPECT_EQ(first.in.rawVideoType, 0u);
  EXPECT_EQ(first.in.codecType, static_cast<uint32_t>(kVideoCodecUnknown));
  EXPECT_EQ(first.in.bufferSize, full);
  // The first delivery used seed 1, so the hook was given the untouched picture.
  EXPECT_EQ(first.data, Picture(320, 240, 1));

  ASSERT_EQ(encoder_->DeregisterEncInputDataHook(), 0);
  ASSERT_EQ(encoder_->SetEncInPreRecord(nullptr), 0);
  // Counted after both hooks are removed, so one more delivery must leave the number as it is.
  const size_t calls = hook.Calls().size();
  DeliverUnprocessed(320, 240, 99);
  EXPECT_EQ(hook.Calls().size(), calls);
}

// The pre-analysis is created only for a hardware H.264 codec on a device
// that offers one; this platform name and SDK level make the mask non-zero
// while the software encoder still codes.
class MotionTest : public EncoderTest {
 protected:
  void SetUp() override
  {
    CorvanePlatform_SetProperty("ro.board.platform", "mt6785");
    CorvanePlatform_SetProperty("ro.build.version.sdk", "26");
    // The properties must be in place before this query and before the codec is set up. If the
    // mask were zero there would be no pre-analysis to test, and a fatal failure here keeps the
    // test body from running.
    ASSERT_NE(VideoCodingModule::IsSupportHardCodec(), 0);
    SetUpRecordingEncoder(Codec(320, 240, kVideoCodecH264Hardware));
    encoder_->EnableMotionDetect(1);
  }
  void TearDown() override
  {
    CorvanePlatform_ClearProperties();
  }
};

TEST_F(MotionTest, ThePreAnalysisGradesTheChangeBetweenPictures)
{
  // Grades start at 0, so minus one marks a slot that has not been filled. The first picture has
  // nothing to be compared with, hence only the lower bound.
  int first = -1;
  DeliverUnprocessed(320, 240, 5, &first);
  EXPECT_GE(first, 0);
  int same = -1;
  DeliverUnprocessed(320, 240, 5, &same);
  EXPECT_EQ(same, 0);
  int changed = -1;
  DeliverUnprocessed(320, 240, 200, &changed);
  EXPECT_GT(changed, 0);
  // A slot another encoder already filled is left alone.
  int graded = 3;
  DeliverUnprocessed(320, 240, 5, &graded);
  EXPECT_EQ(graded, 3);
}

TEST_F(MotionTest, AFrameThatHoldsLessThanItsPictureIsGradedZero)
{
  // Raw type 16 as the capturer makes it: a handle of four bytes.
  VideoFrame frame;
  // A 640x480 picture would take 460800 bytes, so the analysis must not read this one as pixels.
  // The frame is graded 0 and still goes on to the encoder.
  Fill(frame, 640, 480, Bytes{1, 2, 3, 4}, kRawTypeUnprocessed);
  int motion = -1;
  Deliver(frame, &motion);
  EXPECT_EQ(motion, 0);
  EXPECT_EQ(recording_.pictures.size(), 1u);
}

TEST_F(MotionTest, ACodecChangeWhileFramesArriveReplacesTheAnalysisSafely)
{
  // Grading runs on the delivery thread while the control thread sets up a
  // new size, which replaces the pre-analysis.
  std::thread control([&] {
    for (int i = 0; i < 20; ++i) {
      encoder_->SetEncoder(
          Codec(i % 2 == 0 ? 320 : 160, i % 2 == 0 ? 240 : 120, kVideoCodecH264Hardware), 0);
    }
  });
  std::vector<int> levels;
  // Frames stay at 320x240 while the codec flips between that size and 160x120, so some may meet
  // an analysis made for the other size.
  for (uint32_t seed = 0; seed < 20; ++seed) {
    int motion = -1;
    DeliverUnprocessed(320, 240, seed, &motion);
    levels.push_back(motion);
  }
  control.join();
  for (int level : levels) {
    // The grade depends on timing, so only the range is checked; a minus one would mean a frame
    // came back ungraded.
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 4);
  }
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine
