// The capture interface over one shared data: the initialisation check,
// release counting, missing devices, connection rules, the start refusals
// told apart and the application's pictures seen by the input hooks.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "capturer_test_util.h"
#include "data_hook.h"
#include "encoder_fixture.h"
#include "vie_capture_impl.h"
#include "vie_channel_manager.h"
#include "vie_types.h"
#include "video_type.h"

namespace lvx_engine {
namespace {

using capturer_test::Format;
using capturer_test::ModuleLog;
using capturer_test::Picture;
using capturer_test::StandInModule;

// The interface as the engine object holds it.
class EngineCapture : public ViECaptureImpl {
 public:
  using ViESharedData::SetInitialized;
  int CreateChannel()
  {
    int channel = -1;
    // The condition runs first and fills in channel, so the id is valid when it is returned. A
    // failed creation gives -1 whatever the call left in the variable.
    return _channelManager->CreateChannel(channel, kViEChannelRtpRtcp) == 0 ? channel : -1;
  }
  // The scoped accessor ends on return, so the pointer is good only while the channel exists.
  ViEEncoder *Encoder(int channel)
  {
    ViEChannelManagerScoped channels(*_channelManager);
    return channels.Encoder(channel);
  }
};

// Each test gets a new engine that is not initialised and has no references. Tests that need
// devices or channels call SetInitialized first.
class CaptureInterfaceTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    lvx_test::TracedTest::SetUp();
    capture_.reset(new EngineCapture());
  }
  void TearDown() override
  {
    // The engine goes before the base class takes down its part, the reverse of SetUp. Resetting
    // twice does no harm, so a test may drop the engine earlier itself.
    capture_.reset();
    lvx_test::TracedTest::TearDown();
  }
  int Records(const std::string &text)
  {
    // Pending records are handed to the sink first, otherwise the count could miss the latest
    // ones.
    Flush();
    return sink_.Count(text, 1);
  }
  // The caller picks the capture id.
  int AppFedDevice(int captureId)
  {
    ViEExternalCapture *external = nullptr;
    EXPECT_EQ(0, capture_->AllocateExternalCaptureDevice(captureId, external));
    // Returned even if the allocation failed, which is recorded as a test failure but does not
    // stop the test.
    return captureId;
  }

  std::unique_ptr<EngineCapture> capture_;
};

TEST_F(CaptureInterfaceTest, EngineOperationsWaitForInit)
{
  int captureId = 0;
  ViEExternalCapture *external = nullptr;
  RotateCapturedFrame orientation;
  CaptureCapability capability;
  // SetInitialized is deliberately not called in this test, so each of these has to stop at the
  // initialisation check.
  const std::vector<std::pair<const char *, std::function<int()>>> calls = {
      {"RefreshCaptureDevices", [&] { return capture_->RefreshCaptureDevices(); }},
      {"NumberOfCaptureDevices", [&] { return capture_->NumberOfCaptureDevices(); }},
      {"AllocateExternalCaptureDevice",
       [&] { return capture_->AllocateExternalCaptureDevice(captureId, external); }},
      {"AllocateScreenCaptureDevice",
       [&] { return capture_->AllocateScreenCaptureDevice(captureId); }},
      {"GetCaptureCapability",
       [&] {
         return capture_->GetCaptureCapability(reinterpret_cast<const uint8_t *>("cam"), 3, 0,
                                               capability);
       }},
      {"GetOrientation",
       [&] {
         return capture_->GetOrientation(reinterpret_cast<const uint8_t *>("cam"), orientation);
       }},
  };
  for (const auto &call : calls) {
    SCOPED_TRACE(call.first);
    EXPECT_EQ(-1, call.second());
    EXPECT_EQ(12000, capture_->LastErrorInternal());
  }
  // Six calls are refused, but only one of them leaves this text in the trace. The error code is
  // the sign they all share.
  EXPECT_EQ(1, Records(" - ViE instance "));
}

TEST_F(CaptureInterfaceTest, ReleaseBeyondTheReferencesIsRefused)
{
  // The engine was made directly and not fetched through GetInterface, so its count is still 0.
  EXPECT_EQ(-1, capture_->Release());
  EXPECT_EQ(12003, capture_->LastErrorInternal());
  EXPECT_EQ(1, Records("ViECapture release too many times"));
  // Raises the count by hand from 0 to 2. The releases below then answer 1 and 0, which also shows
  // that the refused release took nothing off: from -1 they would answer 0 and -1.
  ++static_cast<ViERefCount &>(*capture_);
  ++static_cast<ViERefCount &>(*capture_);
  EXPECT_EQ(1, capture_->Release());
  EXPECT_EQ(0, capture_->Release());
}

TEST_F(CaptureInterfaceTest, DeviceOperationsOnAMissingDeviceRecord12301)
{
  // Rules out 12000 as the reason for the failures below.
  capture_->SetInitialized();
  const int missing = 4200;
  CaptureCapability capability;
  CaptureState state;
  DataHook *hook = nullptr;
  const std::vector<std::pair<const char *, std::function<int()>>> calls = {
      {"ReleaseCaptureDevice", [&] { return capture_->ReleaseCaptureDevice(missing); }},
      {"StartCapture", [&] { return capture_->StartCapture(missing); }},
      {"StopCapture", [&] { return capture_->StopCapture(missing); }},
      {"SetCaptureParams", [&] { return capture_->SetCaptureParams(missing, capability); }},
      {"GetCaptureParams", [&] { return capture_->GetCaptureParams(missing, capability); }},
      {"DeregisterObserver", [&] { return capture_->DeregisterObserver(missing); }},
      {"EnableCVO", [&] { return capture_->EnableCVO(missing, 1); }},
      {"CurrentCaptureState", [&] { return capture_->CurrentCaptureState(missing, &state); }},
      {"SetCapInputDataHook", [&] { return capture_->SetCapInputDataHook(missing, hook, 1); }},
      {"ViECaptureIncomingFrame",
       [&] { return capture_->ViECaptureIncomingFrame(missing, RawImage()); }},
  };
  for (const auto &call : calls) {
    SCOPED_TRACE(call.first);
    EXPECT_EQ(-1, call.second());
    EXPECT_EQ(12301, capture_->LastErrorInternal());
  }
  // This call returns a pointer and does not fit the table of int results: a missing device gives
  // null with the same error code.
  EXPECT_EQ(nullptr, capture_->CurrentDeviceName(missing));
  EXPECT_EQ(12301, capture_->LastErrorInternal());
}

TEST_F(CaptureInterfaceTest, ConnectionRules)
{
  capture_->SetInitialized();
  const int device = AppFedDevice(4097);
  const int other = AppFedDevice(4098);
  const int channel = capture_->CreateChannel();
  ASSERT_GE(channel, 0);
  // The steps share one channel and two devices and depend on their order, since each meets the
  // connection left by the one before. The second device is refused with 12300 while the first is
  // connected and accepted once that one is disconnected. As only one channel is made, channel + 1
  // is a missing one.
  const struct {
    const char *step;
    std::function<int()> call;
    int result, lastError;
  } steps[] = {
      {"unknown channel", [&] { return capture_->ConnectCaptureDevice(device, channel + 1); }, -1,
       12302},
      {"unknown device", [&] { return capture_->ConnectCaptureDevice(4300, channel); }, -1, 12301},
      {"nothing to disconnect", [&] { return capture_->DisconnectCaptureDevice(channel); }, -1,
       12303},
      {"connect", [&] { return capture_->ConnectCaptureDevice(device, channel); }, 0, 0},
      {"a second device", [&] { return capture_->ConnectCaptureDevice(other, channel); }, -1,
       12300},
      {"disconnect unknown channel", [&] { return capture_->DisconnectCaptureDevice(channel + 1); },
       -1, 12302},
      {"disconnect", [&] { return capture_->DisconnectCaptureDevice(channel); }, 0, 0},
      {"the other device now", [&] { return capture_->ConnectCaptureDevice(other, channel); }, 0,
       0},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.step);
    EXPECT_EQ(step.result, step.call());
    // Checked after successes too: a step that works must leave 0 behind.
    EXPECT_EQ(step.lastError, capture_->LastErrorInternal());
  }
  EXPECT_EQ(1, Records("already connected to a capture device."));
}

TEST_F(CaptureInterfaceTest, ModuleStartRefusalsAreReturnedNotRecorded)
{
  capture_->SetInitialized();
  ModuleLog log;
  int captureId = 4099;
  // The module is handed over with new and not deleted here. Releasing the device destroys it, as
  // log.destroyed shows at the end, so log has to outlive the device.
  ASSERT_EQ(0, capture_->AllocateCaptureDevice(*new StandInModule(log, "cam-1"), captureId));
  const struct {
    int32_t moduleResult;
    int result, lastError;
  } cases[] = {{-2, 12310, 0}, {-3, 12312, 0}, {-1, -1, 12313}, {-7, -1, 12313}, {0, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.moduleResult);
    log.startResult = c.moduleResult;
    EXPECT_EQ(c.result, capture_->StartCapture(captureId));
    EXPECT_EQ(c.lastError, capture_->LastErrorInternal());
  }
  // One record for each of the four failing starts, including the two whose codes are returned
  // directly.
  EXPECT_EQ(4, Records("Start(captureCapability) fail!"));
  // A failed stop can be repeated: the first answers -1 with 12313, the second succeeds once the
  // module does.
  log.stopResult = -1;
  EXPECT_EQ(-1, capture_->StopCapture(captureId));
  EXPECT_EQ(12313, capture_->LastErrorInternal());
  log.stopResult = 0;
  EXPECT_EQ(0, capture_->StopCapture(captureId));
  EXPECT_EQ(0, capture_->ReleaseCaptureDevice(captureId));
  EXPECT_TRUE(log.destroyed);
}

TEST_F(CaptureInterfaceTest, ObserverTwiceAndNoneAreTheInterfacesCodes)
{
  capture_->SetInitialized();
  const int device = AppFedDevice(4097);
  class Quiet : public ViECaptureObserver {
    void BrightnessAlarm(int, int) override {}
    void CapturedFrameRate(int, unsigned char) override {}
    void NoPictureAlarm(int, int) override {}
  } observer;
  // Nothing is registered yet, so there is nothing to remove.
  EXPECT_EQ(-1, capture_->DeregisterObserver(device));
  EXPECT_EQ(12309, capture_->LastErrorInternal());
  EXPECT_EQ(0, capture_->RegisterObserver(device, observer));
  EXPECT_EQ(-1, capture_->RegisterObserver(device, observer));
  EXPECT_EQ(12308, capture_->LastErrorInternal());
  // Succeeds because the refused second registration left the first one in place.
  EXPECT_EQ(0, capture_->DeregisterObserver(device));
}

TEST_F(CaptureInterfaceTest, SetCaptureParamsAnswersZeroEvenWhenTheCapturerRefuses)
{
  capture_->SetInitialized();
  const int device = AppFedDevice(4097);
  const CaptureCapability kept = Format(320, 240, kVideoI420);
  ASSERT_EQ(0, capture_->SetCaptureParams(device, kept));
  // 40000 x 40000 in I420 is past what a size can hold: the capturer refuses.
  EXPECT_EQ(0, capture_->SetCaptureParams(device, Format(40000, 40000, kVideoI420)));
  // The call answered 0, so this record is the only direct sign of the refusal. 40000 * 40000 * 3
  // / 2 is 2,400,000,000, above the largest signed 32-bit value of 2,147,483,647.
  EXPECT_EQ(1, Records("<= 0"));
  CaptureCapability read;
  EXPECT_EQ(0, capture_->GetCaptureParams(device, read));
  // The refused format changed nothing: the size set before is still read back.
  EXPECT_EQ(320, read.width);
  EXPECT_EQ(240, read.height);
}

// Keeps what each call showed: raw type, size and the length it may read.
class RecordingHook : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    // Both lists grow by one entry per call. The data pointer is kept as it is, without a copy, so
    // it is only good for comparing addresses.
    seen.push_back({params->rawVideoType, params->width, params->height, params->length});
    data.push_back(params->data);
  }
  std::vector<std::vector<uint32_t>> seen;
  std::vector<uint8_t *> data;
};

TEST_F(CaptureInterfaceTest, InputHooksSeeEveryAppFedPictureWithinItsBytes)
{
  capture_->SetInitialized();
  const int first = AppFedDevice(4097);
  const int second = AppFedDevice(4098);
  RecordingHook hook, preRecord;
  // Set through the first device, while the pictures below go to the second: the hooks belong to
  // all devices and not to the one named here.
  ASSERT_EQ(0, capture_->SetCapInputDataHook(first, &hook, 1));
  ASSERT_EQ(0, capture_->SetCapInputPreRecord(first, &preRecord, 1));

  const struct {
    const char *name;
    int width, height, rawType;
    // What the picture claims to hold, and the length the hooks must be given: the smaller of the
    // claim and the I420 size. RGB24 claims 2,764,800 bytes and gives 1280 * 720 * 3 / 2 =
    // 1,382,400, a claim of 100 stays 100, and 0x80000000 comes down to 3072.
    uint32_t declared, expected;
  } cases[] = {
      {"RGB24 whole: the I420 size", 1280, 720, kVideoRGB24, 1280 * 720 * 3, 1382400},
      {"I420 whole", 64, 32, kVideoI420, 64 * 32 * 3 / 2, 64 * 32 * 3 / 2},
      {"declared shorter than the size", 64, 32, kVideoI420, 100, 100},
      {"declared past 2 GiB: the I420 size", 64, 32, kVideoI420, 0x80000000u, 64 * 32 * 3 / 2},
  };
  // Large enough for the biggest picture really held, the RGB24 one. The claim past 2 GiB is never
  // backed by memory.
  std::vector<uint8_t> bytes(1280 * 720 * 3, 7);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    hook.seen.clear();
    preRecord.seen.clear();
    const RawImage picture = Picture(bytes.data(), c.width, c.height, c.rawType, c.declared);
    // Not started: the capturer answers 1, the hooks have looked already.
    EXPECT_EQ(1, capture_->ViECaptureIncomingFrame(second, picture));
    const std::vector<uint32_t> expected = {static_cast<uint32_t>(c.rawType),
                                            static_cast<uint32_t>(c.width),
                                            static_cast<uint32_t>(c.height), c.expected};
    // Comparing whole lists also proves that the hook was called exactly once for the picture.
    EXPECT_EQ(std::vector<std::vector<uint32_t>>({expected}), hook.seen);
    EXPECT_EQ(hook.seen, preRecord.seen);
    // The hook looks at the application's own buffer and not at a copy.
    EXPECT_EQ(bytes.data(), hook.data.back());
  }
  // Taken away through the second device and then tried on the first, the reverse of how they were
  // set.
  ASSERT_EQ(0, capture_->SetCapInputDataHook(second, nullptr, 1));
  ASSERT_EQ(0, capture_->SetCapInputPreRecord(second, nullptr, 1));
  hook.seen.clear();
  EXPECT_EQ(1, capture_->ViECaptureIncomingFrame(first, Picture(bytes.data(), 64, 32, 0, 3072)));
  EXPECT_TRUE(hook.seen.empty());
}

// A screen source's capture module: it offers its special source and keeps
// the target frame rates the encoder side sets on it.
class ScreenModule : public StandInModule {
 public:
  class Source : public SpecialSourceModule {
    int RegSpecialEncoder(void *) override
    {
      return 0;
    }
    int GetSourceType() override
    {
      return 1;
    }
  };

  // The log is kept by reference and has to outlive the module.
  explicit ScreenModule(ModuleLog &log) : StandInModule(log, "screen-1"), log_(log) {}
  // The source is a member, so its address is valid only as long as the module lives.
  SpecialSourceModule *GetSpecialSourceModule() override
  {
    return &source;
  }
  int32_t SetTargetFramerate(int, int frameRate) override
  {
    // Only the rate is written down, so a test can compare whole entries such as
    // "SetTargetFramerate 30".
    log_.Add("SetTargetFramerate " + std::to_string(frameRate));
    return 0;
  }

  Source source;

 private:
  ModuleLog &log_;
};

// Keeps the special sources the coding module hands it.
class SourceEncoder : public BareEncoder {
 public:
  int32_t RegSpecialSource(SpecialSourceModule *source) override
  {
    // Keeps each pointer in order of arrival, so a source registered twice would show up as two
    // entries.
    sources.push_back(source);
    return 0;
  }
  std::vector<SpecialSourceModule *> sources;
};

TEST_F(CaptureInterfaceTest, AScreenSourceReachesTheEncoderAndDisconnectTakesTheFrameRateBack)
{
  capture_->SetInitialized();
  const int channel = capture_->CreateChannel();
  ViEEncoder *encoder = capture_->Encoder(channel);
  ASSERT_NE(nullptr, encoder);
  // The engine keeps using this local encoder until it is destroyed, which is why the test ends by
  // resetting capture_ itself and does not leave that to TearDown.
  SourceEncoder coder;
  const VideoCodec codec = encoder_test::Codec(320, 240);  // 30 frames a second
  ASSERT_EQ(0, encoder->RegisterExternalEncoder(&coder, codec.plType, 0));
  ASSERT_EQ(0, encoder->SetEncoder(codec, 0));
  ASSERT_EQ(0, encoder->SetSessionStarting(1));  // the coding module makes its encoder
  ModuleLog log;
  // The device takes the module over. The raw pointer is kept only to compare the address of its
  // source.
  ScreenModule *module = new ScreenModule(log);
  int captureId = 4099;
  ASSERT_EQ(0, capture_->AllocateCaptureDevice(*module, captureId));
  auto frameRates = [&] {
    std::vector<std::string> rates;
    // The log is read under its own mutex, as the module may be adding to it from another thread.
    std::lock_guard<std::mutex> lock(log.mutex);
    for (const std::string &call : log.calls) {
      // rfind with position 0 matches only at the start of the text, so this picks the frame-rate
      // calls out of everything the module logged.
      if (call.rfind("SetTargetFramerate", 0) == 0) {
        rates.push_back(call);
      }
    }
    return rates;
  };

  ASSERT_EQ(0, capture_->ConnectCaptureDevice(captureId, channel));
  // Connecting hands over exactly one source, the module's own.
  EXPECT_EQ(std::vector<SpecialSourceModule *>({&module->source}), coder.sources);
  // Registered as the encoder's frame-rate callback, the module learns the
  // rate the encoder was set up with.
  EXPECT_EQ(std::vector<std::string>({"SetTargetFramerate 30"}), frameRates());

  ASSERT_EQ(0, capture_->DisconnectCaptureDevice(channel));
  // Disconnecting sets the rate to 0, which takes back the 30 given on connecting.
  EXPECT_EQ(std::vector<std::string>({"SetTargetFramerate 30", "SetTargetFramerate 0"}),
            frameRates());
  // A new send codec no longer reaches the module.
  VideoCodec slower = codec;
  slower.maxFramerate = 15;
  ASSERT_EQ(0, encoder->SetEncoder(slower, 0));
  // Still the two calls from before. Had the module stayed registered, the new codec would have
  // added "SetTargetFramerate 15" as a third.
  EXPECT_EQ(2u, frameRates().size());
  // The coding module releases its external encoder when the engine goes.
  capture_.reset();
}

}  // namespace
}  // namespace lvx_engine
