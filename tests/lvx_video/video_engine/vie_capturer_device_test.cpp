// The capturer's device side: camera controls and forwarders to its module,
// CVO and metadata switches, device queries, the capture observer with its
// alarms, the effect filter and the padded device image.
#include <gtest/gtest.h>
#include <libyuv/planar_functions.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "capturer_test_util.h"
#include "data_hook.h"
#include "lvx_v_globals.h"
#include "vie_effect_filter.h"

namespace lvx_engine {
namespace {

using capturer_test::CapturerTest;
using capturer_test::ModuleLog;
using capturer_test::RandomPicture;
using capturer_test::StandInModule;

// A module whose controls each answer with their own code.
class ControlModule : public StandInModule {
 public:
  explicit ControlModule(ModuleLog &log) : StandInModule(log, "cam-1"), log_(log) {}
  // Each control from here to SetDeviceImage that returns a number of its own, 11 to 25, ignores
  // its arguments. The number tells which method was reached, so a forwarder wired to the wrong
  // one shows at once.
  int32_t RotateCamera(int, int) override
  {
    return 11;
  }
  int32_t OpenFlashLight(int) override
  {
    return 12;
  }
  int32_t GetCameraOrientation(const unsigned char *) override
  {
    return 13;
  }
  int32_t EnableCVO(int) override
  {
    return 14;
  }
  int32_t EnableMetaDataMode(int) override
  {
    return 15;
  }
  int32_t SetCaptureDSDeinterleave(int) override
  {
    return 16;
  }
  int32_t SetCaptureDSInputDataHook(DataHook *) override
  {
    return 17;
  }
  int32_t SetCaptureDSInputPreRecord(DataHook *) override
  {
    return 18;
  }
  int32_t SetCaptureCursorParams(CaptureCursorParams) override
  {
    return 19;
  }
  int32_t SetCaptureScale(float) override
  {
    return 20;
  }
  int32_t SetCaptureMoveSateCallback(int (*)(unsigned int)) override
  {
    return 21;
  }
  int32_t SetCapturePreview(void *) override
  {
    return 22;
  }
  int32_t GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *) const override
  {
    return 23;
  }
  int32_t SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *) override
  {
    return 24;
  }
  // Null until a test sets it, which plays a module that has no current format to report.
  const VideoCaptureCapability *CurrentDeviceCfgCap() const override
  {
    return current;
  }
  void CurrentCaptureState(VideoCaptureState *state) const override
  {
    // Only the address is kept and the record is left unfilled; the test asks whose record it was.
    stateReads.push_back(state);
  }
  int32_t SetDeviceImage(const VideoFrame &image, int frameRate) override
  {
    // The address serves for comparison alone. Sizes and bytes are copied during the call, because
    // a padded image may belong to the capturer and be gone once the call returns.
    imageFrame = &image;
    imageRate = frameRate;
    imageWidth = image.Width();
    imageHeight = image.Height();
    image2 = {image._width2, image._height2};
    imageBytes.assign(image.Buffer(), image.Buffer() + image.Length());
    return 25;
  }
  int32_t RegisterCaptureCallback(VideoCaptureFeedBack &callback) override
  {
    // Kept so that a test can send reports as the module would. Deregistering does not clear it,
    // which allows a late report to be tried after the observer has gone.
    feedback = &callback;
    log_.Add("RegisterCaptureCallback");
    return 0;
  }
  int32_t DeRegisterCaptureCallback() override
  {
    log_.Add("DeRegisterCaptureCallback");
    return 0;
  }
  int32_t EnableFrameRateCallback(int on) override
  {
    // The argument is part of the entry, so switching on and switching off can be told apart in
    // the log.
    log_.Add("EnableFrameRateCallback " + std::to_string(on));
    return 0;
  }
  int32_t EnableNoPictureAlarm(int on) override
  {
    log_.Add("EnableNoPictureAlarm " + std::to_string(on));
    return 0;
  }

  const VideoCaptureCapability *current = nullptr;
  // Mutable because the query that fills it is const.
  mutable std::vector<const VideoCaptureState *> stateReads;
  VideoCaptureFeedBack *feedback = nullptr;
  const VideoFrame *imageFrame = nullptr;
  int imageRate = 0;
  uint32_t imageWidth = 0, imageHeight = 0;
  std::pair<uint32_t, uint32_t> image2;
  std::vector<uint8_t> imageBytes;

 private:
  ModuleLog &log_;
};

class CapturerDeviceTest : public CapturerTest {
 protected:
  // The capturer owns the module, and module_ is a plain pointer that stays valid only as long as
  // capturer_ does.
  ViECapturer &ModuleCapturer()
  {
    module_ = new ControlModule(log_);
    capturer_.reset(ViECapturer::CreateViECapture(4098, 1, *module_, *process_));
    return *capturer_;
  }
  void TearDown() override
  {
    // The capturer uses the base fixture's process thread, so it goes before the base is torn
    // down. Left to the member's destructor, it would go only after TearDown had finished.
    capturer_.reset();
    CapturerTest::TearDown();
  }

  // Declared before capturer_ and therefore destroyed after it, since the module logs its own
  // release.
  ModuleLog log_;
  ControlModule *module_ = nullptr;
  std::unique_ptr<ViECapturer> capturer_;
};

int MoveState(unsigned int)
{
  return 0;
}

TEST_F(CapturerDeviceTest, ControlsGiveTheModulesAnswerAndTheirOwnWithoutOne)
{
  DataHook *hook = nullptr;
  LVX_V_CAP_VIE_CHR_STATISTICS statistics = {};
  _LVX_V_CAP_CHR_PARAMS params = {};
  const struct {
    const char *name;
    // Lambdas without captures convert to this pointer type, and their auto parameters take their
    // types from it. One loop can thus run controls with different signatures.
    int (*call)(ViECapturer &, DataHook *, LVX_V_CAP_VIE_CHR_STATISTICS *, _LVX_V_CAP_CHR_PARAMS *);
    // Without a module most controls quietly succeed with 0. The preview and the two statistics
    // calls return -1 instead, so a caller can tell that nothing was set or read.
    int withModule, without;
  } cases[] = {
      {"RotateCamera", [](ViECapturer &c, DataHook *, auto, auto) { return c.RotateCamera(1, 0); },
       11, 0},
      {"OpenFlashLight", [](ViECapturer &c, DataHook *, auto, auto) { return c.OpenFlashLight(1); },
       12, 0},
      {"GetCameraOrientation",
       [](ViECapturer &c, DataHook *, auto, auto) {
         return c.GetCameraOrientation(reinterpret_cast<const unsigned char *>("cam-1"));
       },
       13, 0},
      {"SetVieDeinterleave",
       [](ViECapturer &c, DataHook *, auto, auto) { return c.SetVieDeinterleave(1); }, 16, 0},
      {"SetInputDataHook",
       [](ViECapturer &c, DataHook *h, auto, auto) { return c.SetInputDataHook(h); }, 17, 0},
      {"SetInputPreRecord",
       [](ViECapturer &c, DataHook *h, auto, auto) { return c.SetInputPreRecord(h); }, 18, 0},
      {"SetCaptureCursorParams",
       [](ViECapturer &c, DataHook *, auto, auto) {
         return c.SetCaptureCursorParams(CaptureCursorParams{1, 2, 1});
       },
       19, 0},
      {"SetCaptureScale",
       [](ViECapturer &c, DataHook *, auto, auto) { return c.SetCaptureScale(0.5f); }, 20, 0},
      {"SetCaptureMoveSateCallback",
       [](ViECapturer &c, DataHook *, auto, auto) {
         return c.SetCaptureMoveSateCallback(MoveState);
       },
       21, 0},
      {"SetCapturePreview",
       [](ViECapturer &c, DataHook *, auto, auto) { return c.SetCapturePreview(&c); }, 22, -1},
      {"GetChrCapStatistics",
       [](ViECapturer &c, DataHook *, LVX_V_CAP_VIE_CHR_STATISTICS *s, auto) {
         return c.GetChrCapStatistics(s);
       },
       23, -1},
      {"SetChrCapStatistics",
       [](ViECapturer &c, DataHook *, auto, _LVX_V_CAP_CHR_PARAMS *p) {
         return c.SetChrCapStatistics(p);
       },
       24, -1},
  };
  ViECapturer &withModule = ModuleCapturer();
  auto appFed = AppFed();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same call is made on both capturers, so a row checks that the module's number comes back
    // unchanged and that the fallback is used without a module.
    EXPECT_EQ(c.withModule, c.call(withModule, hook, &statistics, &params));
    EXPECT_EQ(c.without, c.call(*appFed, hook, &statistics, &params));
  }
  EXPECT_EQ(module_, withModule.GetVideoCaptureModule());
  EXPECT_EQ(nullptr, appFed->GetVideoCaptureModule());
  EXPECT_EQ(nullptr, appFed->GetSpecialSourceModule());
}

TEST_F(CapturerDeviceTest, CvoKeepsTheReportedSizeAndIsRefusedWithoutAModule)
{
  auto appFed = AppFed();
  EXPECT_EQ(-1, appFed->EnableCVO(1));
  EXPECT_EQ(1, Records("external capture not support cvo"));

  ViECapturer &capturer = ModuleCapturer();
  VFrameInfo info = {};
  info.width = 640;
  info.height = 480;
  int drop = 0;
  // The size is changed in place, from 640 by 480 to 480 by 640.
  capturer.IncomingFrameRemind(drop, info);  // rotation code 0 swaps
  EXPECT_EQ(480, info.width);
  // The module's 14 is passed back as it is, and the mode counts as switched on although the
  // answer is not 0.
  EXPECT_EQ(14, capturer.EnableCVO(1));
  // The record still holds 480 by 640 from the first notice. With CVO on it must stay so; another
  // swap would bring back 640 by 480.
  capturer.IncomingFrameRemind(drop, info);
  EXPECT_EQ(480, info.width);
  EXPECT_EQ(640, info.height);
}

TEST_F(CapturerDeviceTest, MetaDataReachesTheModuleOnlyInSceneModeOne)
{
  ViECapturer &capturer = ModuleCapturer();
  auto appFed = AppFed();
  const int8_t sceneMode = g_sceneMode;
  // The answer 0, not the module's 15, shows that the module was not asked.
  EXPECT_EQ(0, capturer.EnableMetaData(1));
  g_sceneMode = 1;
  EXPECT_EQ(15, capturer.EnableMetaData(1));
  EXPECT_EQ(0, appFed->EnableMetaData(1));
  // The scene mode is a global, so the value found at the start is put back for the tests that
  // follow.
  g_sceneMode = sceneMode;
}

TEST_F(CapturerDeviceTest, CurrentFormatOfModuleAndAppFedCapturers)
{
  ViECapturer &capturer = ModuleCapturer();
  CaptureCapability asked;
  asked.maxFPS = 7;
  // The module's current format is still null here, so the query fails and leaves a record.
  EXPECT_EQ(-1, capturer.CurrentDeviceCfgCap(&asked));
  EXPECT_EQ(1, Records("pstVideoCaptureCap is NULL"));
  VideoCaptureCapability current;
  current.width = 1280;
  current.height = 720;
  current.maxFPS = 30;
  current.rawType = kVideoNV12;
  current.codecType = kVideoCodecH264;
  module_->current = &current;
  EXPECT_EQ(0, capturer.CurrentDeviceCfgCap(&asked));
  EXPECT_EQ(1280, asked.width);
  EXPECT_EQ(720, asked.height);
  EXPECT_EQ(30, asked.maxFPS);
  EXPECT_EQ(kVideoNV12, asked.rawType);
  EXPECT_EQ(kVideoCodecH264, asked.codecType);
  // A null target is refused even though the module has a format to give.
  EXPECT_EQ(-1, capturer.CurrentDeviceCfgCap(nullptr));

  // Without a pull source: no codec, unknown raw type, no size; rate untouched.
  auto appFed = AppFed();
  asked = CaptureCapability();
  asked.maxFPS = 7;
  // Set to something other than the expected answer, so that reading unknown back proves the field
  // was written. The rate of 7 works the other way round and must survive.
  asked.codecType = kVideoCodecH264;
  EXPECT_EQ(0, appFed->CurrentDeviceCfgCap(&asked));
  EXPECT_EQ(kVideoCodecUnknown, asked.codecType);
  EXPECT_EQ(kVideoUnknown, asked.rawType);
  EXPECT_EQ(0, asked.width);
  EXPECT_EQ(0, asked.height);
  EXPECT_EQ(7, asked.maxFPS);
}

TEST_F(CapturerDeviceTest, CaptureStateNeedsAModuleAndARecord)
{
  auto appFed = AppFed();
  CaptureState state;
  EXPECT_EQ(-1, appFed->CurrentCaptureState(&state));
  EXPECT_EQ(-1, appFed->CurrentCaptureState(nullptr));
  // The missing module is noticed before the missing record: the null passed above leaves no
  // message about it.
  EXPECT_EQ(0, Records("pstVideoCaptureCap is NULL"));

  ViECapturer &capturer = ModuleCapturer();
  EXPECT_EQ(-1, capturer.CurrentCaptureState(nullptr));
  EXPECT_EQ(1, Records("pstVideoCaptureCap is NULL"));
  // The null record is refused before the module is asked, so no read is logged.
  EXPECT_TRUE(module_->stateReads.empty());
  EXPECT_EQ(0, capturer.CurrentCaptureState(&state));
  // The module fills a record of the capturer's own, never the caller's.
  ASSERT_EQ(1u, module_->stateReads.size());
  EXPECT_NE(nullptr, module_->stateReads[0]);
  // The two records are of different types, so their addresses are compared as plain pointers.
  EXPECT_NE(static_cast<const void *>(&state), static_cast<const void *>(module_->stateReads[0]));
}

TEST_F(CapturerDeviceTest, AppFedCapturerKeepsTheWholeCapability)
{
  auto appFed = AppFed();
  // Each field gets a value, so one that is lost on the way cannot pass as a default. 152064 is
  // 352 * 288 * 3 / 2, the bytes of an I420 picture of that size.
  const CaptureCapability given = {352, 288, 25, 152064, kVideoI420, kVideoCodecH264, 1, 1};
  EXPECT_EQ(0, appFed->SetCaptureParam(given));
  CaptureCapability read;
  EXPECT_EQ(0, appFed->GetCaptureParam(read));
  // Comparing the raw bytes covers the whole record without naming its fields.
  EXPECT_EQ(0, memcmp(&given, &read, sizeof(read)));
}

class RecordingObserver : public ViECaptureObserver {
 public:
  void BrightnessAlarm(int, int) override {}
  // The rate arrives as an unsigned char, so larger values have already lost their upper bits.
  // Storing it as an int keeps the pairs printable as numbers.
  void CapturedFrameRate(int captureId, unsigned char frameRate) override
  {
    rates.push_back({captureId, frameRate});
  }
  void NoPictureAlarm(int captureId, int alarm) override
  {
    alarms.push_back({captureId, alarm});
  }

  std::vector<std::pair<int, int>> rates, alarms;
};

TEST_F(CapturerDeviceTest, ObserverHearsTheModulesReportsWhileRegistered)
{
  ViECapturer &capturer = ModuleCapturer();
  RecordingObserver observer, second;
  // Removing an observer that was never set fails and is recorded.
  EXPECT_EQ(-1, capturer.DeRegisterObserver());
  EXPECT_EQ(1, Records("No observer registered"));
  EXPECT_EQ(0, capturer.RegisterObserver(observer));
  EXPECT_TRUE(capturer.IsObserverRegistered());
  // A second observer is refused and does not replace the first, which goes on to receive the
  // reports below.
  EXPECT_EQ(-1, capturer.RegisterObserver(second));
  EXPECT_EQ(1, Records("Observer already registered"));
  ASSERT_NE(nullptr, module_->feedback);

  // 300 does not fit in eight bits: 300 - 256 leaves 44.
  module_->feedback->OnCaptureFrameRate(7, 300);  // the low 8 bits: 44
  module_->feedback->OnNoPictureAlarm(7, Raised);
  module_->feedback->OnNoPictureAlarm(7, Cleared);
  // The rate is reported under the capturer's id 4098, not the 7 the module gave. The alarms below
  // do pass the module's 7 on, with Raised as 0 and Cleared as 1.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{4098, 44}}), observer.rates);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 0}, {7, 1}}), observer.alarms);

  EXPECT_EQ(0, capturer.DeRegisterObserver());
  EXPECT_FALSE(capturer.IsObserverRegistered());
  // The module can still hold the callback at this point, but the report must no longer reach the
  // observer, so the count stays at two.
  module_->feedback->OnNoPictureAlarm(7, Cleared);
  EXPECT_EQ(2u, observer.alarms.size());
  // The callback is in place before the reports are switched on, and they are switched off before
  // it is removed. The module thus has no report enabled without a receiver.
  const std::vector<std::string> expected = {
      "RegisterCaptureCallback",   "EnableFrameRateCallback 1", "EnableNoPictureAlarm 1",
      "EnableFrameRateCallback 0", "EnableNoPictureAlarm 0",    "DeRegisterCaptureCallback"};
  std::vector<std::string> observerCalls;
  for (const std::string &call : log_.calls) {
    // Searching for "Callback" alone would also pick up the data callback registered at creation,
    // so names with "Data" are left out. The alarm switch has no "Callback" in its name and needs
    // the second branch.
    if (call.find("Callback") != std::string::npos && call.find("Data") == std::string::npos) {
      observerCalls.push_back(call);
    } else if (call.find("NoPictureAlarm") != std::string::npos) {
      observerCalls.push_back(call);
    }
  }
  EXPECT_EQ(expected, observerCalls);
}

// A module whose clock runs two seconds a reading, so each Process reports.
class HurriedModule : public StandInModule {
 public:
  explicit HurriedModule(ModuleLog &log) : StandInModule(log, "cam-1") {}

 protected:
  int64_t NowUs() override
  {
    return now_ += 2000000;
  }

 private:
  // Atomic because the test's own thread and the process thread the module is registered with can
  // both read the clock.
  std::atomic<int64_t> now_{0};
};

TEST_F(CapturerDeviceTest, ObserverSwapsBesideTheModulesReports)
{
  // The module reports under its own lock and takes it again when the
  // observer goes: the capturer must never hold its observer lock then.
  HurriedModule *module = new HurriedModule(log_);
  // ControlModule would not do here: its overrides only log the observer calls, while this test
  // needs the module's own reporting and locking.
  std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(4098, 1, *module, *process_));
  RecordingObserver observer;
  std::atomic<bool> done{false};
  std::thread reports([&] {
    while (!done) {
      module->Process();
    }
  });
  // Both threads take the two locks again and again. If the capturer held its observer lock while
  // calling the module, each could wait for the other and the test would hang, so finishing is the
  // main result.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(0, capturer->RegisterObserver(observer));
    ASSERT_EQ(0, capturer->DeRegisterObserver());
  }
  done = true;
  // The thread uses the module through a plain pointer, so it must end before the capturer
  // releases the module.
  reports.join();
}

class NoFilter : public ViEEffectFilter {
 public:
  int Transform(int, uint8_t *, uint32_t, uint32_t, uint32_t) override
  {
    return 0;
  }
};

TEST_F(CapturerDeviceTest, EffectFilterIsAddedOnceAndRemovedOnce)
{
  auto capturer = AppFed();
  NoFilter filter, other;
  // The steps depend on their order, since each starts from the state the last one left. A null
  // filter means removal. The other filter is refused while the first is in place, after which one
  // removal succeeds and the next finds nothing.
  const struct {
    ViEEffectFilter *given;
    int result;
    const char *record;
  } steps[] = {
      {nullptr, -1, "no effect filter added for capture device 4097"},
      {&filter, 0, "register effect filter for device 4097"},
      {&other, -1, "effect filter already added for capture device 4097"},
      {nullptr, 0, "deregister effect filter for device 4097"},
      {nullptr, -1, "no effect filter added for capture device 4097"},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.record);
    // The first and last steps write the same record, so the growth by one is checked and not the
    // total.
    const int before = Records(step.record);
    EXPECT_EQ(step.result, capturer->RegisterEffectFilter(step.given));
    EXPECT_EQ(before + 1, Records(step.record));
  }
}

TEST_F(CapturerDeviceTest, DeviceImageIsPaddedToSixteenColumns)
{
  ViECapturer &capturer = ModuleCapturer();
  // 112 is 7 * 16, the next multiple of 16 above 100. The padded picture takes 112 * 50 * 3 / 2 =
  // 8400 bytes against 7500 for the source.
  const int w = 100, h = 50, pw = 112;
  std::vector<uint8_t> source = RandomPicture(w * h * 3 / 2, 5);
  VideoFrame image;
  ASSERT_EQ(0, image.VerifyAndAllocate(source.size()));
  memcpy(image.Buffer(), source.data(), source.size());
  image._bufferLength = source.size();
  image.SetSize(w, h);
  EXPECT_EQ(25, capturer.SetCaptureDeviceImage(image));
  EXPECT_EQ(1, module_->imageRate);
  EXPECT_EQ(static_cast<uint32_t>(pw), module_->imageWidth);
  EXPECT_EQ(static_cast<uint32_t>(h), module_->imageHeight);
  // The frame's second pair of sizes must follow the padding as well, or it would still describe
  // 100 columns.
  EXPECT_EQ(std::make_pair(uint32_t(pw), uint32_t(h)), module_->image2);

  // libyuv copies the picture into the middle of a black padded one.
  std::vector<uint8_t> expected(pw * h * 3 / 2, 128);
  // Luma 0 with chroma 128 is black. The luma plane takes 5600 bytes and each chroma plane 56 * 25
  // = 1400, so U begins at 5600 and V at 7000.
  memset(expected.data(), 0, pw * h);
  uint8_t *u = expected.data() + pw * h;
  uint8_t *v = u + (pw / 2) * (h / 2);
  // The 12 added columns are split evenly, which puts luma 6 columns in and chroma, at half the
  // width, 3 columns in. The height is unchanged, so there are no rows to skip.
  libyuv::I420Copy(source.data(), w, source.data() + w * h, w / 2,
                   source.data() + w * h + (w / 2) * (h / 2), w / 2, expected.data() + 6, pw, u + 3,
                   pw / 2, v + 3, pw / 2, w, h);
  EXPECT_EQ(expected, module_->imageBytes);

  // A width of whole blocks goes as it is.
  image.SetSize(96, h);
  // The same buffer is now read as 96 by 50, which needs 7200 of its 7500 bytes. 96 is 6 * 16 and
  // calls for no padding.
  image._bufferLength = 96 * h * 3 / 2;
  EXPECT_EQ(25, capturer.SetCaptureDeviceImage(image));
  // The same address shows that the caller's frame was handed on itself, without a padded copy.
  EXPECT_EQ(&image, module_->imageFrame);

  // Fewer bytes than the size needs are refused, not read past.
  image.SetSize(w, h);
  // This is 5000 bytes, enough for the luma plane alone, where 7500 are needed.
  image._bufferLength = w * h;
  // Cleared so that a null afterwards proves the module was not called.
  module_->imageFrame = nullptr;
  EXPECT_EQ(-1, capturer.SetCaptureDeviceImage(image));
  EXPECT_EQ(nullptr, module_->imageFrame);
}

}  // namespace
}  // namespace lvx_engine
