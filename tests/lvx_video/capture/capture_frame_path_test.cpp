// The captured-frame path: conversion, rotation, native buffers, encoded and
// screen pictures, drops and statistics. libyuv is the conversion oracle.
#include <libyuv.h>

#include <chrono>
#include <thread>

#include "capture_test_support.h"
#include "guard_page.h"
#include "convert_to_i420.h"
#include "lvx_v_globals.h"
#include "trace_sink.h"

namespace {

using namespace capture_test;
using lvx_engine::kVideoCodecUnknown;

// Sends pictures through the capture module and compares the sink's copies with what libyuv makes
// of the same input. The fixture's Feed moves two clocks before each picture, the wall clock for
// the rate decimator and the module's own clock, since either one standing still gets a picture
// dropped. Set-up uses up the start-up phase and clears the sink, so a test's first picture is
// frame 0. CountingBuffer stands in for a native buffer and counts releases, which shows when the
// module lets go of it.
class CountingBuffer : public lvx_engine::NativeBuffer {
 public:
  void Release() override
  {
    ++releases;
  }
  int releases = 0;
};

// The module's frame-rate decimator measures arrivals on the wall clock, so
// pictures are fed 20 ms apart (50 per second, below its 60 per second), after
// the start-up pictures it always drops.
class FramePathTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    module_.RegisterCaptureDataCallback(sink_frames_);
    std::vector<uint8_t> warm(16 * 16 * 3 / 2, 0);
    for (int i = 0; i < 3; ++i) {
      Feed(warm.data(), static_cast<int>(warm.size()), Capability(16, 16, lvx_engine::kVideoI420));
    }
    // Discards whatever got through during the warm-up, so that tests can expect exact frame
    // counts.
    sink_frames_.Clear();
  }
  void TearDown() override
  {
    // The scene mode is a global; without this reset a test that sets it to 1 would change the
    // tests after it.
    g_sceneMode = 0;
    TracedTest::TearDown();
  }
  // Waits in real time and advances the module's clock by the same 20 ms. A test that calls the
  // module directly must do both itself.
  int Feed(uint8_t *bytes, int length, const VideoCaptureCapability &c, int64_t captureTime = 0,
           int keepEvenLines = 0)
  {
    // The wait counts from the previous picture, so time already spent on checks is part of the 20
    // ms and a slow test does not wait again.
    std::this_thread::sleep_until(last_ + std::chrono::milliseconds(20));
    last_ = std::chrono::steady_clock::now();
    module_.AdvanceMs(20);
    return module_.IncomingFrame(bytes, length, c, keepEvenLines, captureTime, 0);
  }
  int Records(const std::string &needle)
  {
    Flush();
    return sink_.Count(needle, 1);
  }

  ClockedCapture module_{7};
  RecordingDataSink sink_frames_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::vector<uint8_t> LibyuvNV21ToI420(const std::vector<uint8_t> &nv21, int w, int h)
{
  std::vector<uint8_t> out(w * h * 3 / 2);
  // U starts at w*h and V at w*h*5/4. For 64x48 that is 3072 and 3840 in a buffer of 4608 bytes.
  // The helper is for even sizes.
  libyuv::NV21ToI420(nv21.data(), w, nv21.data() + w * h, w, out.data(), w, out.data() + w * h,
                     w / 2, out.data() + w * h * 5 / 4, w / 2, w, h);
  return out;
}

std::vector<uint8_t> LibyuvRotate(const std::vector<uint8_t> &i420, int w, int h, int degrees)
{
  std::vector<uint8_t> out(i420.size());
  const bool swap = degrees == 90 || degrees == 270;
  // A quarter turn makes the old height the new row length: 64x48 gets strides of 48 and 24. Plane
  // sizes do not change, so the offsets stay the same.
  const int dw = swap ? h : w;
  // The cast works because libyuv's RotationMode values equal their angle in degrees.
  libyuv::I420Rotate(i420.data(), w, i420.data() + w * h, w / 2, i420.data() + w * h * 5 / 4, w / 2,
                     out.data(), dw, out.data() + w * h, dw / 2, out.data() + w * h * 5 / 4, dw / 2,
                     w, h, static_cast<libyuv::RotationMode>(degrees));
  return out;
}

TEST_F(FramePathTest, Nv21PictureArrivesAsI420WithTheGivenCaptureTime)
{
  std::vector<uint8_t> nv21 = Pattern(640 * 480 * 3 / 2, 1);
  ASSERT_EQ(Feed(nv21.data(), static_cast<int>(nv21.size()),
                 Capability(640, 480, lvx_engine::kVideoNV21), 123456),
            0);
  std::vector<DeliveredFrame> frames = sink_frames_.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 7);
  // A converted raw picture carries no codec type; encoded pictures keep theirs.
  EXPECT_EQ(frames[0].codecType, kVideoCodecUnknown);
  EXPECT_EQ(frames[0].width, 640u);
  EXPECT_EQ(frames[0].height, 480u);
  EXPECT_EQ(frames[0].rotation, 0);
  // A capture time other than 0 is passed on as the render time, in place of the module's clock.
  EXPECT_EQ(frames[0].renderTimeMs, 123456);
  EXPECT_EQ(frames[0].bytes, LibyuvNV21ToI420(nv21, 640, 480));
}

TEST_F(FramePathTest, WrongLengthsAndSizesAreRefused)
{
  std::vector<uint8_t> nv21 = Pattern(640 * 480 * 3 / 2, 2);
  // 640x480 NV21 needs 460800 bytes; one byte less is already refused, with both numbers in the
  // trace.
  EXPECT_EQ(Feed(nv21.data(), static_cast<int>(nv21.size()) - 1,
                 Capability(640, 480, lvx_engine::kVideoNV21)),
            -1);
  EXPECT_EQ(Records("Wrong incoming frame length. size460800, videoFrameLength:460799"), 1);
  // Sizes whose byte count does not fit 32 bits, and negative ones.
  EXPECT_EQ(Feed(nv21.data(), 0, Capability(65536, 65536, lvx_engine::kVideoARGB)), -1);
  // The signs cancel: -2 * -2 * 3 / 2 is 6, which equals the given length. Comparing sizes alone
  // would accept it, so the dimensions themselves have to be checked.
  EXPECT_EQ(Feed(nv21.data(), 6, Capability(-2, -2, lvx_engine::kVideoI420)), -1);
  // Size and length agree here at 6 bytes, which leaves the null pointer as the reason to refuse.
  EXPECT_EQ(Feed(nullptr, 6, Capability(2, 2, lvx_engine::kVideoI420)), -1);
  EXPECT_TRUE(sink_frames_.Frames().empty());
}

TEST_F(FramePathTest, RotationCodesTurnThePicture)
{
  struct Case {
    // The capability's rotation code and the clockwise angle the picture must be turned by.
    int code, degrees;
  };
  for (Case c : {Case{5, 90}, Case{10, 180}, Case{15, 270}}) {
    SCOPED_TRACE(c.code);
    // Without this, frames[0] would still be the picture of the previous case.
    sink_frames_.Clear();
    std::vector<uint8_t> nv21 = Pattern(64 * 48 * 3 / 2, c.code);
    VideoCaptureCapability cap = Capability(64, 48, lvx_engine::kVideoNV21);
    cap.eRotation = c.code;
    ASSERT_EQ(Feed(nv21.data(), static_cast<int>(nv21.size()), cap), 0);
    std::vector<DeliveredFrame> frames = sink_frames_.Frames();
    ASSERT_EQ(frames.size(), 1u);
    // 90 and 270 degrees exchange width and height; 180 keeps them.
    const bool swapped = c.degrees != 180;
    EXPECT_EQ(frames[0].width, swapped ? 48u : 64u);
    EXPECT_EQ(frames[0].height, swapped ? 64u : 48u);
    EXPECT_EQ(frames[0].width2, frames[0].width);
    EXPECT_EQ(frames[0].height2, frames[0].height);
    // The pixels are already turned, so the frame must not ask for another turn.
    EXPECT_EQ(frames[0].rotation, 0);
    EXPECT_EQ(frames[0].bytes, LibyuvRotate(LibyuvNV21ToI420(nv21, 64, 48), 64, 48, c.degrees));
  }
}

TEST_F(FramePathTest, OddSizedPicturesAreTakenAtTheSizeLibyuvReads)
{
  // 640 x 479 NV21 carries 240 chroma rows; the picture ends at a guard page.
  const int w = 640, h = 479;
  // The odd row count is rounded up for chroma: 640 * 479 + 2 * 320 * 240 is 460160 bytes. The
  // plain w * h * 3 / 2 gives 459840, which is 320 too few.
  const size_t size = w * h + 2 * (w / 2) * ((h + 1) / 2);
  std::vector<uint8_t> nv21 = Pattern(size, 3);
  corvane_test::GuardPageBuffer picture(size);
  // Copies the pattern up against the guard page, so reading past the picture's end faults instead
  // of going unnoticed.
  std::copy(nv21.begin(), nv21.end(), picture.data());
  ASSERT_EQ(Feed(picture.data(), static_cast<int>(size), Capability(w, h, lvx_engine::kVideoNV21)),
            0);
  std::vector<DeliveredFrame> frames = sink_frames_.Frames();
  ASSERT_EQ(frames.size(), 1u);
  std::vector<uint8_t> expected(size);
  uint8_t *u = expected.data() + w * h;
  // Both chroma planes have 240 rows of 320 bytes, so V starts 76800 bytes after U and the output
  // is as long as the input.
  libyuv::NV21ToI420(nv21.data(), w, nv21.data() + w * h, w, expected.data(), w, u, w / 2,
                     u + (w / 2) * ((h + 1) / 2), w / 2, w, h);
  EXPECT_EQ(frames[0].bytes, expected);
  // The size that rounds the chroma rows down is one the picture does not have.
  EXPECT_EQ(Feed(picture.data(), w * h * 3 / 2, Capability(w, h, lvx_engine::kVideoNV21)), -1);
}

TEST_F(FramePathTest, SceneOneTurnsBy270WhenTheSettingSaysSo)
{
  // SetCaptureRotation(270) keeps -90; the conversion takes it as 270.
  g_sceneMode = 1;
  module_.SetCaptureRotation(lvx_engine::kCameraRotate270, 0, 0);
  std::vector<uint8_t> nv21 = Pattern(64 * 48 * 3 / 2, 9);
  ASSERT_EQ(
      Feed(nv21.data(), static_cast<int>(nv21.size()), Capability(64, 48, lvx_engine::kVideoNV21)),
      0);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  const DeliveredFrame f = sink_frames_.Frames()[0];
  // The capability itself asks for no turn here; the exchange of 64x48 to 48x64 comes from the
  // module's setting.
  EXPECT_EQ(f.width, 48u);
  EXPECT_EQ(f.height, 64u);
  EXPECT_EQ(f.bytes, LibyuvRotate(LibyuvNV21ToI420(nv21, 64, 48), 64, 48, 270));
}

TEST_F(FramePathTest, RotatingAFormatWithoutRotationSupportWarnsOnce)
{
  std::vector<uint8_t> rgb565 = Pattern(32 * 16 * 2, 3);
  VideoCaptureCapability cap = Capability(32, 16, lvx_engine::kVideoRGB565);
  cap.eRotation = 5;
  EXPECT_EQ(Feed(rgb565.data(), static_cast<int>(rgb565.size()), cap), 0);
  EXPECT_EQ(Feed(rgb565.data(), static_cast<int>(rgb565.size()), cap), 0);
  // Two pictures were fed with the same capability, yet the trace holds a single warning.
  EXPECT_EQ(Records("not support rotate:90"), 1);
  ASSERT_EQ(sink_frames_.Frames().size(), 2u);
  // The unsupported turn is no error: both pictures arrive, and their sizes are exchanged, so
  // 32x16 is reported as 16 wide.
  EXPECT_EQ(sink_frames_.Frames()[1].width, 16u);
}

TEST_F(FramePathTest, SecondPictureInTheSameMillisecondIsDropped)
{
  std::vector<uint8_t> i420 = Pattern(16 * 16 * 3 / 2, 4);
  VideoCaptureCapability cap = Capability(16, 16, lvx_engine::kVideoI420);
  ASSERT_EQ(Feed(i420.data(), static_cast<int>(i420.size()), cap), 0);
  // Lets the decimator's wall clock move on, so the drop can only come from the module's own
  // clock, which a direct call leaves where it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The module's clock has not moved.
  EXPECT_EQ(module_.IncomingFrame(i420.data(), static_cast<int>(i420.size()), cap, 0, 0, 0), 0);
  // A dropped picture also returns 0, so the drop shows in the frame count and the trace rather
  // than in the result.
  EXPECT_EQ(sink_frames_.Frames().size(), 1u);
  EXPECT_EQ(Records("Current time is the same as _lastRenderTime"), 1);
}

TEST_F(FramePathTest, NativeBuffersAreTakenOverAndReleasedExactlyOnce)
{
  // Declared outside the inner scope because the module still holds a buffer when it is destroyed
  // and releases it then.
  CountingBuffer first, second;
  {
    ClockedCapture module(8);
    RecordingDataSink sink;
    module.RegisterCaptureDataCallback(sink);
    VideoCaptureCapability cap = Capability(1280, 720, lvx_engine::kVideoNV12);
    // With this surface type the byte pointer carries a NativeBuffer object instead of pixels,
    // which is why the length passed is 0.
    cap.surfType = 2;
    // The module's clock is not advanced in this test; the calls pass capture times 1 to 4, so no
    // two pictures share a time.
    module.IncomingFrame(reinterpret_cast<uint8_t *>(&first), 0, cap, 0, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The start-up pictures of the decimator are dropped and released.
    EXPECT_EQ(module.IncomingFrame(reinterpret_cast<uint8_t *>(&second), 0, cap, 0, 2, 0), 0);
    EXPECT_EQ(second.releases, 1);
    // The same object is offered three times, so the counter is reset to judge each hand-over by
    // itself.
    second.releases = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    module.IncomingFrame(reinterpret_cast<uint8_t *>(&second), 0, cap, 0, 3, 0);
    EXPECT_EQ(second.releases, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    second.releases = 0;
    ASSERT_EQ(module.IncomingFrame(reinterpret_cast<uint8_t *>(&second), 0, cap, 0, 4, 0), 0);
    // Accepting the new buffer replaces the held one: the first is released at this moment, while
    // the second stays unreleased as long as the module holds it.
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 0);
    // Of the four hand-overs two were dropped, leaving the first and the last.
    ASSERT_EQ(sink.Frames().size(), 2u);
    EXPECT_EQ(sink.Frames()[1].surfType, 2);
    EXPECT_EQ(sink.Frames()[1].width, 1280u);
  }
  // The first keeps its count of 1 from the replacement; the second gets its release from the
  // module's destruction.
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.releases, 1);
}

TEST_F(FramePathTest, EncodedPicturesAreCopiedAsTheyCome)
{
  std::vector<uint8_t> stream = Pattern(1000, 5);
  // The codec type marks the bytes as encoded. 1000 bytes have no relation to 1280x720, so the
  // raw-size check must not apply to them.
  VideoCaptureCapability cap = Capability(1280, 720, lvx_engine::kVideoUnknown);
  cap.codecType = lvx_engine::kVideoCodecH264;
  ASSERT_EQ(Feed(stream.data(), static_cast<int>(stream.size()), cap), 0);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  EXPECT_EQ(sink_frames_.Frames()[0].codecType, lvx_engine::kVideoCodecH264);
  EXPECT_EQ(sink_frames_.Frames()[0].bytes, stream);
  // Even without a size to compare with, a negative length is refused.
  EXPECT_EQ(Feed(stream.data(), -5, cap), -1);
}

TEST_F(FramePathTest, KeepEvenLinesRepeatsEveryEvenRow)
{
  // 4x4 I420 takes 24 bytes: 16 of luma, then U at 16 and V at 20 with 4 bytes each.
  std::vector<uint8_t> i420 = Pattern(4 * 4 * 3 / 2, 6);
  ASSERT_EQ(Feed(i420.data(), 24, Capability(4, 4, lvx_engine::kVideoI420), 0, 1), 0);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  const std::vector<uint8_t> f = sink_frames_.Frames()[0].bytes;
  ASSERT_EQ(f.size(), 24u);
  for (int row : {1, 3}) {
    // Output row 1, bytes 4 to 7, must equal source row 0, bytes 0 to 3; row 3 repeats row 2 in
    // the same way.
    EXPECT_TRUE(
        std::equal(f.begin() + row * 4, f.begin() + row * 4 + 4, i420.begin() + (row - 1) * 4));
  }
  // A chroma plane has two rows of two samples, so offsets 2 and 3 repeat offsets 0 and 1.
  for (int plane : {16, 20}) {
    EXPECT_EQ(f[plane + 2], i420[plane]);
    EXPECT_EQ(f[plane + 3], i420[plane + 1]);
  }
}

TEST_F(FramePathTest, StartCaptureKeepsTheRequestedInterlacing)
{
  // The start returns -1, but the module must still remember the interlaced flag of the request.
  EXPECT_EQ(module_.StartCapture([] {
    VideoCaptureCapability c = Capability(32, 16, lvx_engine::kVideoYUY2);
    c.interlaced = 1;
    return c;
  }()),
            -1);
  std::vector<uint8_t> yuy2 = Pattern(32 * 16 * 2, 7);
  ASSERT_EQ(
      Feed(yuy2.data(), static_cast<int>(yuy2.size()), Capability(32, 16, lvx_engine::kVideoYUY2)),
      0);
  std::vector<uint8_t> expected(32 * 16 * 3 / 2);
  // The expected picture is converted as interlaced, although the capability fed with the picture
  // does not set that flag; it has to come from the earlier request.
  lvx_engine::ConvertToI420(lvx_engine::kVplibYUY2, yuy2.data(), 32, 16, expected.data(), 1,
                            lvx_engine::kRotateNone);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  EXPECT_EQ(sink_frames_.Frames()[0].bytes, expected);
}

TEST_F(FramePathTest, SceneModeOneRefusesAShortNv21Picture)
{
  g_sceneMode = 1;
  std::vector<uint8_t> nv21 = Pattern(64 * 48 * 3 / 2, 8);
  // The picture needs 4608 bytes. The full one fed afterwards shows that a refusal leaves the
  // module usable.
  EXPECT_EQ(Feed(nv21.data(), 100, Capability(64, 48, lvx_engine::kVideoNV21)), -1);
  ASSERT_EQ(
      Feed(nv21.data(), static_cast<int>(nv21.size()), Capability(64, 48, lvx_engine::kVideoNV21)),
      0);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  EXPECT_EQ(sink_frames_.Frames()[0].bytes, LibyuvNV21ToI420(nv21, 64, 48));
}

TEST_F(FramePathTest, ScreenEntryTakesATextureIdInMetadataMode)
{
  int32_t texture = 0x01020304;
  VideoCaptureCapability cap = Capability(720, 1280, static_cast<lvx_engine::RawVideoType>(15));
  // Feed goes through IncomingFrame, so for the screen entry the test moves both clocks itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  module_.AdvanceMs(20);
  ASSERT_EQ(
      module_.IncomingScreenCaptureFrame(reinterpret_cast<uint8_t *>(&texture), 4, cap, 0, 0, 1),
      0);
  ASSERT_EQ(sink_frames_.Frames().size(), 1u);
  const DeliveredFrame f = sink_frames_.Frames()[0];
  // The four bytes pass through untouched, in little-endian order: 0x01020304 is stored as 04 03
  // 02 01.
  EXPECT_EQ(f.bytes, std::vector<uint8_t>({0x04, 0x03, 0x02, 0x01}));
  // The last argument of the call comes back as the frame's metadata flag.
  EXPECT_EQ(f.bMetaData, 1);
  // The time stamp runs at 90 ticks per millisecond, the 90 kHz clock of RTP video, so 20 ms are
  // 1800 ticks.
  EXPECT_EQ(f.timeStamp, f.renderTimeMs * 90);
  EXPECT_EQ(f.width, 720u);
  EXPECT_EQ(module_.CurrentDeviceCfgCap()->rawType, 15);
}

TEST_F(FramePathTest, ScreenEntryCarriesTheRotationOnlyWithCvo)
{
  int32_t texture = 1;
  VideoCaptureCapability cap = Capability(16, 16, static_cast<lvx_engine::RawVideoType>(15));
  module_.SetCaptureRotation(lvx_engine::kCameraRotate270, 0, 0);
  // One pass of the loop: the CVO switch, the rotation code to set and the rotation the frame must
  // carry. The steps build on each other, because an unknown code leaves the earlier setting in
  // force.
  struct Step {
    int cvo;
    int code;
    int16_t rotation;
  };
  // Code 7 is not a rotation: the earlier -90 stays.
  for (Step s : {Step{1, 15, 270}, Step{0, 15, 0}, Step{1, 7, 270}, Step{1, 10, 180}}) {
    module_.EnableCVO(s.cvo);
    module_.SetCaptureRotation(static_cast<lvx_engine::VideoCaptureRotation>(s.code), 0, 0);
    sink_frames_.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    module_.AdvanceMs(20);
    ASSERT_EQ(
        module_.IncomingScreenCaptureFrame(reinterpret_cast<uint8_t *>(&texture), 4, cap, 0, 0, 1),
        0);
    ASSERT_EQ(sink_frames_.Frames().size(), 1u);
    // The kept -90 is reported as 270. With CVO off the frame says 0 although the setting is still
    // there.
    EXPECT_EQ(sink_frames_.Frames()[0].rotation, s.rotation) << s.cvo << " " << s.code;
  }
}

TEST_F(FramePathTest, StatisticsCountPicturesAndLongIntervals)
{
  // Sets the interval limit to 30 ms; longer gaps between pictures are counted as overtime.
  lvx_engine::_LVX_V_CAP_CHR_PARAMS params = {30};
  EXPECT_EQ(module_.SetChrCapStatistics(&params), 0);
  EXPECT_EQ(module_.SetChrCapStatistics(nullptr), -1);
  // The warm-up pictures have been counted too, so the test compares differences instead of
  // totals.
  lvx_engine::LVX_V_CAP_VIE_CHR_STATISTICS before = {};
  ASSERT_EQ(module_.GetChrCapStatistics(&before), 0);
  std::vector<uint8_t> i420(16 * 16 * 3 / 2, 9);
  VideoCaptureCapability cap = Capability(16, 16, lvx_engine::kVideoI420);
  Feed(i420.data(), static_cast<int>(i420.size()), cap);  // 20 ms
  // Together with the 20 ms of Feed the gap becomes 50 ms, over the limit of 30. The picture
  // before it came after 20 ms and does not count.
  module_.AdvanceMs(30);
  Feed(i420.data(), static_cast<int>(i420.size()), cap);  // 50 ms
  lvx_engine::LVX_V_CAP_VIE_CHR_STATISTICS after = {};
  ASSERT_EQ(module_.GetChrCapStatistics(&after), 0);
  EXPECT_EQ(after.uiOutCapFrames - before.uiOutCapFrames, 2);
  EXPECT_EQ(after.uiCapOvertimeCnt - before.uiCapOvertimeCnt, 1);
  EXPECT_EQ(module_.GetChrCapStatistics(nullptr), -1);
  // One record comes from the null passed to SetChrCapStatistics and one from the null passed to
  // GetChrCapStatistics.
  EXPECT_EQ(Records("NULL == pCapStatistics"), 2);
}

TEST(PlainCaptureModule, AnswersAsTheInterfaceSays)
{
  lvx_engine::VideoCaptureExternal *external = nullptr;
  lvx_engine::VideoCaptureModule *module = lvx_engine::VideoCaptureModule::Create(3, external);
  ASSERT_NE(module, nullptr);
  // The two pointers have different interface types, so both are cast to the common implementation
  // class to show that they are one object. Destroying the module therefore ends the external
  // interface as well.
  EXPECT_EQ(static_cast<lvx_engine::VideoCaptureImpl *>(module),
            static_cast<lvx_engine::VideoCaptureImpl *>(external));
  EXPECT_EQ(module->StartCapture(VideoCaptureCapability()), -1);
  EXPECT_EQ(module->StopCapture(), -1);
  EXPECT_EQ(module->SetCapturePreview(nullptr), -1);
  EXPECT_EQ(module->OpenFlashLight(1), -1);
  EXPECT_EQ(module->InputFrame(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(module->Release(), -1);
  EXPECT_FALSE(module->CaptureStarted());
  EXPECT_EQ(module->RotateCamera(1, 1), 0);
  EXPECT_EQ(module->UpdateSurface(nullptr), 0);
  EXPECT_EQ(module->GetSpecialSourceModule(), nullptr);
  EXPECT_EQ(module->CurrentDeviceName(), nullptr);
  EXPECT_EQ(module->CurrentDeviceCfgCap()->rawType, lvx_engine::kVideoUnknown);
  // Starts at -1 so that the 0 below proves the call wrote the value even with no sink registered.
  int rate = -1;
  EXPECT_EQ(module->capGetEncodeFrameRate(rate), 0);
  EXPECT_EQ(rate, 0);
  lvx_engine::VideoCaptureModule::Destroy(module);
  // Destroying null has to be harmless.
  lvx_engine::VideoCaptureModule::Destroy(nullptr);
}

TEST(CaptureCapability, DefaultsAndSize)
{
  VideoCaptureCapability c;
  // Pins the size of the structure: a field added or widened makes this fail.
  EXPECT_EQ(sizeof(c), 1600u);
  EXPECT_EQ(c.rawType, lvx_engine::kVideoUnknown);
  EXPECT_EQ(c.codecType, kVideoCodecUnknown);
  EXPECT_EQ(c.surfType, 5);
  EXPECT_EQ(c.fastMotionState, 1);
  EXPECT_EQ(c.width, 0);
}

}  // namespace
