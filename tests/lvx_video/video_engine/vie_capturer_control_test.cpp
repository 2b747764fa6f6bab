// Capturer creation and control: the creation forms, start and stop of a
// module, the restart for a new format, rotation codes, module frames, the
// pull source, the no-data record and the capture thread under load.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capturer_test_util.h"
#include "data_hook.h"
#include "lvx_v_globals.h"
#include "video_type.h"

namespace lvx_engine {
namespace {

using capturer_test::CapturerTest;
using capturer_test::Delivered;
using capturer_test::Format;
using capturer_test::ModuleLog;
using capturer_test::Picture;
using capturer_test::RandomPicture;
using capturer_test::RecordingSink;
using capturer_test::StandInModule;

const int kW = 16, kH = 8;
// For the 16 by 8 picture this gives 192 bytes: 128 of luma and two chroma planes of 32.
const unsigned kI420 = kW * kH * 3 / 2;

ViECapturer *WithModule(ModuleLog &log, ProcessThread &process)
{
  // The new module belongs to the capturer from here on, even if creation fails, so a caller keeps
  // no pointer and follows it through the log. The log must outlive the capturer, because the
  // module still writes to it while it is being released.
  return ViECapturer::CreateViECapture(4098, 1, *new StandInModule(log, "cam-1"), process);
}

TEST_F(CapturerTest, ModuleCapturerRegistersAndReleasesItsModule)
{
  ModuleLog log;
  StandInModule *module = new StandInModule(log, "cam-1");
  ViECapturer *capturer = ViECapturer::CreateViECapture(4098, 1, *module, *process_);
  ASSERT_NE(capturer, nullptr);
  EXPECT_STREQ("cam-1", capturer->CurrentDeviceName());
  EXPECT_EQ(-1, process_->RegisterModule(module));  // the capturer registered it
  // This also ends the module, so its pointer is dead from here on and what follows reads the log
  // alone.
  delete capturer;
  EXPECT_TRUE(log.destroyed);
  // The whole list is compared, so an extra or reordered call fails too. The module must lose its
  // callbacks before Release, or it could still call into a capturer that is going away.
  EXPECT_EQ(
      std::vector<std::string>({"RegisterCaptureDataCallback", "DeRegisterCaptureDataCallback",
                                "DeRegisterCaptureFrameCallback 0", "Release"}),
      log.calls);
}

TEST_F(CapturerTest, FailedSetUpGivesNoCapturer)
{
  // A module the process thread already runs cannot be registered again.
  ModuleLog log;
  StandInModule *module = new StandInModule(log, "cam-1");
  // Taking the module's one registration first makes the capturer's own attempt fail during
  // set-up.
  ASSERT_EQ(0, process_->RegisterModule(module));
  EXPECT_EQ(nullptr, ViECapturer::CreateViECapture(4098, 1, *module, *process_));
  EXPECT_EQ(1, Records("RegisterModule failed!"));
  EXPECT_TRUE(log.destroyed);  // the half-built capturer owned it

  // No capture module for the name in this scene mode.
  const int8_t sceneMode = g_sceneMode;
  // The scene mode is a global shared with the other tests, so it is saved above and put back
  // straight after the call.
  g_sceneMode = 3;
  int error = 0;
  EXPECT_EQ(nullptr, ViECapturer::CreateViECapture(4099, 1, "cam-2", 5, *process_, &error, 0));
  g_sceneMode = sceneMode;
  EXPECT_EQ(1, Records("_captureModule is NULL!"));
}

TEST_F(CapturerTest, AppFedCapturerHasNoDeviceAndRefusesTheCameraRoles)
{
  auto capturer = AppFed();
  ASSERT_NE(capturer, nullptr);
  EXPECT_EQ(nullptr, capturer->CurrentDeviceName());
  EXPECT_EQ(1, Records("_captureModule is NULL"));
  // Without a module there is nothing to pass the rotation to, yet the call still succeeds.
  EXPECT_EQ(0, capturer->SetRotateCapturedFrames(static_cast<RotateCapturedFrame>(90)));
  VideoCodec codec = {};
  EXPECT_EQ(-1, capturer->PreEncodeToViEEncoder(codec, *reinterpret_cast<ViEEncoder *>(&codec), 0));
  EXPECT_EQ(-1, capturer->IncomingFrame(nullptr, 0, kW, kH, kVideoI420, 0));
  EXPECT_EQ(1, Records("_externalCaptureModule is NULL"));
  // Stop is accepted without a Start before it, and again when repeated.
  EXPECT_EQ(0, capturer->Stop());
  EXPECT_EQ(0, capturer->Stop());
}

TEST_F(CapturerTest, ModuleStartAndStopPassTheModulesRefusalsBack)
{
  ModuleLog log;
  std::unique_ptr<ViECapturer> capturer(WithModule(log, *process_));
  CaptureCapability configured = Format(640, 480, kVideoNV21);
  configured.maxFPS = 15;
  configured.interlaced = 1;
  configured.captureSource = 1;
  ASSERT_EQ(0, capturer->SetCaptureParam(configured));
  // A refused start must leave the capturer unstarted. The next Start therefore asks the module
  // again, which is why the log holds two starts below: the refused one and the accepted one.
  log.startResult = -2;
  EXPECT_EQ(-2, capturer->Start());
  log.startResult = 0;
  EXPECT_EQ(0, capturer->Start());
  EXPECT_EQ(0, capturer->Start());  // already started: the module is not asked
  ASSERT_EQ(2u, log.starts.size());
  // This refers into the vector of starts, so it may be used just until a later Start adds an
  // entry and possibly moves the storage.
  const VideoCaptureCapability &asked = log.starts.back();
  EXPECT_EQ(640, asked.width);
  EXPECT_EQ(480, asked.height);
  EXPECT_EQ(15, asked.maxFPS);
  EXPECT_EQ(kVideoNV21, asked.rawType);
  EXPECT_EQ(kVideoCodecUnknown, asked.codecType);
  EXPECT_EQ(1, asked.interlaced);
  EXPECT_EQ(1, asked.eCapSource);
  // A refused stop keeps the started state. The Start after it returns 0 without reaching the
  // module, and the log stays at two starts.
  log.stopResult = -1;
  EXPECT_EQ(-1, capturer->Stop());
  EXPECT_EQ(0, capturer->Start());  // still started
  EXPECT_EQ(2u, log.starts.size());
  // Once the module accepts the stop, the started state is cleared and the next Start goes through
  // as the third entry.
  log.stopResult = 0;
  EXPECT_EQ(0, capturer->Stop());
  EXPECT_EQ(0, capturer->Start());
  EXPECT_EQ(3u, log.starts.size());
}

TEST_F(CapturerTest, NewFrameCallbackFormatRestartsAStartedModule)
{
  // The first row meets every condition for a restart. Each later row breaks exactly one of them,
  // so a failing row names the condition that is no longer honoured.
  const struct {
    int cfgStatus;
    bool start;
    // Zero leaves the width open, so a callback's preference may decide; 320 fixes the capability.
    int configuredWidth;
    int preferred[3];
    bool restarts;
  } cases[] = {
      {1, true, 0, {640, 480, 15}, true},
      {0, true, 0, {640, 480, 15}, false},    // configuration status off
      {1, false, 0, {640, 480, 15}, false},   // not started
      {1, true, 320, {640, 480, 15}, false},  // capability fixed
      {1, true, 0, {640, 480, 0}, false},     // no frame rate preferred
      {1, true, 0, {320, 240, 10}, false},    // what the module already runs
  };
  for (const auto &c : cases) {
    // The loop variable refers to the array element itself, so the pointer difference is the row's
    // index.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    ModuleLog log;
    std::unique_ptr<ViECapturer> capturer(WithModule(log, *process_));
    CaptureCapability configured = Format(c.configuredWidth, 240, kVideoI420);
    configured.maxFPS = 10;
    ASSERT_EQ(0, capturer->SetCaptureParam(configured));
    capturer->SetCapDevCfgStatus(c.cfgStatus);
    if (c.start) {
      ASSERT_EQ(0, capturer->Start());
    }
    // These are the settings the module reports as running. The last row prefers just these
    // values, 320 by 240 at 10, so there is nothing to change.
    log.settings.width = 320;
    log.settings.height = 240;
    log.settings.maxFPS = 10;
    log.settings.codecType = kVideoCodecUnknown;
    // Creation and Start have logged calls of their own. Clearing them leaves only what the
    // registration below causes.
    log.calls.clear();
    RecordingSink sink;
    std::copy(c.preferred, c.preferred + 3, sink.preferred);
    ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
    const std::vector<std::string> restart = {"StopCapture", "StartCapture"};
    EXPECT_EQ(c.restarts ? restart : std::vector<std::string>(), log.calls);
    // The sink is declared after the capturer and so is destroyed first; it has to be taken out
    // before that.
    capturer->DeregisterFrameCallback(&sink);
  }
}

TEST_F(CapturerTest, RotationCodesAndTheAdvanceNotice)
{
  ModuleLog log;
  std::unique_ptr<ViECapturer> capturer(WithModule(log, *process_));
  RecordingSink sink;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  const struct {
    int degrees;
    int code;
    // The codes rise by 5 for each quarter turn, and 45, which is no quarter turn, falls back to
    // code 0. Sizes are swapped for codes 0 and 10 and kept for 5 and 15: 640 by 360 is announced
    // as 360 by 640 at 0 degrees but unchanged at 90.
    bool swapped;
  } cases[] = {{0, 0, true}, {45, 0, true}, {90, 5, false}, {180, 10, true}, {270, 15, false}};
  for (const auto &c : cases) {
    EXPECT_EQ(0, capturer->SetRotateCapturedFrames(static_cast<RotateCapturedFrame>(c.degrees)));
    EXPECT_EQ(c.code, log.rotations.back()) << c.degrees;
    // A fresh record is needed in each round, because the notice rewrites the size in place and a
    // reused one would carry the previous swap along.
    VFrameInfo info = {};
    info.width = 640;
    info.height = 360;
    int drop = 0;
    log.callback->IncomingFrameRemind(drop, info);
    const auto seen = sink.Reminded().back();
    EXPECT_EQ(c.swapped ? 360 : 640, seen.first) << c.degrees;
    EXPECT_EQ(c.swapped ? 640 : 360, seen.second) << c.degrees;
  }
  capturer->DeregisterFrameCallback(&sink);
}

class CountingBuffer : public NativeBuffer {
 public:
  // Counts instead of freeing, so the buffer can live on the test's stack and an unwanted release
  // shows up as a number.
  void Release() override
  {
    ++releases;
  }
  int releases = 0;
};

class CountingHook : public DataHook {
 public:
  void OutputHookData(HookParams *) override
  {
    ++calls;
  }
  // Atomic because a hook can run on another thread than the one that reads the count.
  std::atomic<int> calls{0};
};

TEST_F(CapturerTest, ModuleFramesByKind)
{
  ModuleLog log;
  std::unique_ptr<ViECapturer> capturer(WithModule(log, *process_));
  RecordingSink sink;
  CountingHook hook;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  ASSERT_EQ(0, capturer->RegisterCapDataHook(hook));

  // A native frame goes to the callbacks past the hooks.
  CountingBuffer handle;
  // The frame carries just a handle and a size, with no picture bytes that a hook could be given.
  VideoFrame native;
  native._nativeBuffer = &handle;
  native._surfType = kSurfaceNative;
  native.SetSize(kW, kH);
  log.callback->OnIncomingCapturedFrame(7, native, kVideoCodecUnknown);
  // This delivery does not happen within the call above, so the test has to wait for it.
  ASSERT_TRUE(sink.WaitForFrames(1));
  EXPECT_TRUE(sink.Frames()[0].native);
  EXPECT_EQ(0, hook.calls.load());

  // A metadata frame is delivered on the producer's thread, hooks and all.
  VideoFrame meta;
  ASSERT_EQ(0, meta.VerifyAndAllocate(kI420));
  meta._bufferLength = kI420;
  meta.SetSize(kW, kH);
  int marker = 0;
  meta._metaData = &marker;
  log.callback->OnIncomingCapturedFrame(7, meta, kVideoCodecUnknown);
  // No wait is needed here: the delivery happens inside the call, so the frame is already recorded
  // when it returns.
  ASSERT_EQ(2u, sink.Frames().size());
  EXPECT_EQ(std::this_thread::get_id(), sink.Frames()[1].thread);
  // One call in total: the metadata frame made it, and the native frame before it added none.
  EXPECT_EQ(1, hook.calls.load());

  // A coded frame is taken from the module by exchange and dropped: no
  // encoded-image callback is registered.
  VideoFrame coded;
  ASSERT_EQ(0, coded.VerifyAndAllocate(64));
  coded._bufferLength = 64;
  log.callback->OnIncomingCapturedFrame(7, coded, kVideoCodecH264Hardware);
  // The length was 64 before the call. Zero shows that the module's frame was swapped for an empty
  // one and not copied.
  EXPECT_EQ(0u, coded.Length());

  // A raw frame is exchanged too: the module gets the slot's old frame back.
  VideoFrame raw;
  ASSERT_EQ(0, raw.VerifyAndAllocate(kI420));
  raw._bufferLength = kI420;
  raw.SetSize(kW, kH);
  log.callback->OnIncomingCapturedFrame(7, raw, kVideoCodecUnknown);
  EXPECT_EQ(0u, raw.Length());
  // The third delivery is the raw frame, since the coded one in between reaches no sink.
  ASSERT_TRUE(sink.WaitForFrames(3));
  capturer->DeregisterFrameCallback(&sink);
  // Destroying the capturer ends its deliveries, so the count of three below is final and a late
  // coded frame could not slip past it.
  capturer.reset();
  EXPECT_EQ(3u, sink.Frames().size());
  EXPECT_EQ(0, handle.releases);  // the handle travelled with the frame
}

// Hands out one picture per fetch; can describe it wrongly.
class PullSource : public VieVideoCaptureExternal {
 public:
  int FetchFrame(unsigned char *buffer, int bufferSize, VideoCaptureCapability &capability) override
  {
    // Counted before the checks, so a refused fetch counts as well.
    ++fetches;
    if (buffer == nullptr || bufferSize < static_cast<int>(picture.size())) {
      return -1;
    }
    std::copy(picture.begin(), picture.end(), buffer);
    // Width and raw type come from fields the test can change, while the bytes copied above stay
    // the same. That lets the description disagree with the configured format without touching the
    // picture.
    capability.width = width.load();
    capability.height = kH;
    capability.rawType = rawType.load();
    return 0;
  }
  std::vector<uint8_t> picture = RandomPicture(kI420, 4);
  // These are atomic because the capturer's thread may fetch while the test reads or changes them.
  std::atomic<int> width{kW};
  std::atomic<RawVideoType> rawType{kVideoI420};
  std::atomic<int> fetches{0};
};

TEST_F(CapturerTest, PullSourceIsFetchedWhileStarted)
{
  PullSource source;
  std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(4100, 1, &source, *process_));
  ASSERT_NE(capturer, nullptr);
  RecordingSink sink;
  ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &sink));
  ASSERT_EQ(0, capturer->SetCaptureParam(Format(kW, kH, kVideoI420)));
  // Creation, registration and configuration alone must not touch the source; fetching begins with
  // Start.
  EXPECT_EQ(0, source.fetches.load());
  ASSERT_EQ(0, capturer->Start());
  // Nothing is pushed in this test, so a frame can arrive only because the capturer fetched it.
  ASSERT_TRUE(sink.WaitForFrames(1));
  EXPECT_EQ(source.picture, sink.Frames()[0].bytes);
  EXPECT_EQ(static_cast<uint32_t>(kW), sink.Frames()[0].width);
  ASSERT_EQ(0, capturer->Stop());
  capturer->DeregisterFrameCallback(&sink);

  // What the source describes must agree with the configured format.
  const struct {
    int width;
    RawVideoType rawType;
    const char *record;
  } refusals[] = {{kW + 2, kVideoI420, "Config _inputWidth"}, {kW, kVideoNV12, "Config rawType"}};
  // The first row gives 18 columns where 16 are configured. The second restores the 16 and changes
  // the raw type instead, so each refusal has a single cause.
  for (const auto &r : refusals) {
    source.width = r.width;
    source.rawType = r.rawType;
    // The fetch step is called directly, as the capturer was stopped above.
    EXPECT_EQ(-1, capturer->ViECaptureGetFrame());
    EXPECT_GE(Records(r.record), 1);
  }
  capturer.reset();
}

// A capturer whose capture thread is never started: the test runs the steps.
class SteppedCapturer : public ViECapturer {
 public:
  explicit SteppedCapturer(ProcessThread &process) : ViECapturer(4101, 1, process) {}
  using ViECapturer::ViECaptureProcess;
};

TEST_F(CapturerTest, NoDataRecordAfterFiftyOneEmptyWaits)
{
  SteppedCapturer capturer(*process_);
  // These 25 empty waits matter only through the frame that follows: had it not reset the count,
  // 25 and the later 50 would pass the limit of 51 and the record would come too early.
  for (int i = 0; i < 25; ++i) {
    capturer.ViECaptureProcess();
  }
  // A frame in between starts the count again.
  ASSERT_EQ(0, capturer.Start());
  const auto src = RandomPicture(kI420, 5);
  ASSERT_EQ(0, capturer.ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, kI420)));
  // This step takes the waiting frame, so it is not an empty wait and the count begins with the
  // loop below.
  capturer.ViECaptureProcess();
  for (int i = 0; i < 50; ++i) {
    capturer.ViECaptureProcess();
  }
  EXPECT_EQ(0, Records("No capture data in 5s"));
  // The 51st empty wait in a row writes the record.
  capturer.ViECaptureProcess();
  EXPECT_EQ(1, Records("CAP_ERROR:No capture data in 5s"));
}

TEST_F(CapturerTest, RegistrationAndDestructionBesideTheCaptureThread)
{
  for (int round = 0; round < 3; ++round) {
    auto capturer = AppFed();
    // One sink stays registered through the destruction of the capturer, while the other comes and
    // goes as frames flow. Both outlive the capturer, because it is reset before the round ends.
    RecordingSink steady, coming;
    ASSERT_EQ(0, capturer->RegisterFrameCallback(1, &steady));
    ASSERT_EQ(0, capturer->Start());
    std::atomic<bool> done{false};
    std::thread application([&] {
      const auto src = RandomPicture(kI420, 6);
      for (int i = 0; i < 100; ++i) {
        capturer->ViECaptureIncomingFrame(Picture(src.data(), kW, kH, kVideoI420, kI420));
      }
      done = true;
    });
    // Registration and removal run against the capture thread for as long as frames are fed, and
    // each pair must succeed whatever the thread is doing at that moment.
    while (!done) {
      EXPECT_EQ(0, capturer->RegisterFrameCallback(2, &coming));
      EXPECT_EQ(0, capturer->DeregisterFrameCallback(&coming));
    }
    // The feeding thread calls into the capturer, so it must have ended before the capturer goes.
    application.join();
    // Destroyed while frames may still wait and its thread waits for more.
    capturer.reset();
    // How many frames arrived is left open, since some may still be waiting at the destruction.
    // Those that did arrive must be whole, 192 bytes each.
    for (const Delivered &d : steady.Frames()) {
      ASSERT_EQ(kI420, d.length);
    }
  }
}

}  // namespace
}  // namespace lvx_engine
