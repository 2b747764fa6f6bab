// The input manager: capture devices by id and kind, cameras by unique id,
// destruction under the write lock and the camera-list pass-throughs.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lvx_v_globals.h"
#include "manager_test_support.h"
#include "device_info_impl.h"
#include "process_thread.h"
#include "video_capture_impl.h"
#include "vie_capture_defines.h"
#include "vie_capturer.h"
#include "vie_input_manager.h"

namespace lvx_engine {
namespace {

// Drives ViEInputManager with a camera list whose contents and answers the test sets. Each test
// gets a new manager and a running process thread, creates capturers under chosen ids, and judges
// the outcome by return codes, trace records, the device count and what sinks are told. Lookups go
// through ViEInputManagerScoped, which holds off destruction while it lives. A test must therefore
// let its scope end before it destroys a device on the same thread.
constexpr int kEngineId = 5;

// The platform's camera list as a test sets it, with the answers the
// pass-throughs hand on.
class FakeDeviceInfo : public DeviceInfoImpl {
 public:
  // The position in the devices vector is the device number that GetDeviceName takes.
  struct Device {
    std::string name;
    std::string uniqueId;
  };
  FakeDeviceInfo() : DeviceInfoImpl(-1) {}

  std::vector<Device> devices;
  VideoCaptureRotation orientation = kCameraRotate0;
  int32_t matchResult = 0;
  VideoCaptureCapability matched;
  VideoCaptureCapability requested;
  VideoCaptureCapability capability;

  // This 7, the 3 capabilities and the dialog's 11 are arbitrary but distinct, so a pass-through
  // that reached the wrong call would return a wrong number.
  int32_t RefreshDevices() override
  {
    return 7;
  }
  uint32_t NumberOfDevices() override
  {
    return static_cast<uint32_t>(devices.size());
  }
  int32_t GetDeviceName(uint32_t deviceNumber, char *name, uint32_t nameLength, char *uniqueId,
                        uint32_t uniqueIdLength, char *, uint32_t) override
  {
    if (deviceNumber >= devices.size()) {
      return -1;
    }
    // snprintf cuts a long name to the caller's buffer and still ends it with a null, provided the
    // length is not zero.
    snprintf(name, nameLength, "%s", devices[deviceNumber].name.c_str());
    snprintf(uniqueId, uniqueIdLength, "%s", devices[deviceNumber].uniqueId.c_str());
    return 0;
  }
  int32_t NumberOfCapabilities(const char *) override
  {
    return 3;
  }
  int32_t GetCapability(const char *, uint32_t, VideoCaptureCapability &result) override
  {
    result = capability;
    return 0;
  }
  int32_t GetOrientation(const char *, VideoCaptureRotation &result) override
  {
    result = orientation;
    return 0;
  }
  // Keeps what was asked for so that a test can inspect it. The result is filled in even when
  // matchResult reports failure, which lets a test see whether the manager uses it anyway.
  int32_t GetBestMatchedCapability(const char *, const VideoCaptureCapability *wanted,
                                   VideoCaptureCapability &result) override
  {
    requested = *wanted;
    result = matched;
    return matchResult;
  }
  using DeviceInfoImpl::GetBestMatchedCapability;
  int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t,
                                          uint32_t) override
  {
    return 11;
  }
  int32_t Init() override
  {
    return 0;
  }
  int32_t CreateCapabilityMap(const char *) override
  {
    return 0;
  }
};

class TestInputManager : public ViEInputManager {
 public:
  explicit TestInputManager(FakeDeviceInfo *deviceInfo) : ViEInputManager(kEngineId, deviceInfo) {}
};

// A camera module that names its device.
class NamedCamera : public VideoCaptureImpl {
 public:
  // Sets the base's id field directly, so the camera has a name without opening a device. The
  // extra byte is for the terminator: "cam1" takes five.
  explicit NamedCamera(const char *uniqueId) : VideoCaptureImpl(1)
  {
    _deviceUniqueId = new char[strlen(uniqueId) + 1];
    strcpy(_deviceUniqueId, uniqueId);
  }
};

// Records what a provider tells its sinks.
class RecordingSink : public ViEFrameCallback {
 public:
  void DeliverFrame(int, VideoFrame &, int, const unsigned int *, int *) override {}
  int IncomingFrameRemind(int &, VFrameInfo &) override
  {
    return 0;
  }
  void DelayChanged(int, int) override {}
  int GetEncRealSetFrameRate(int &) override
  {
    return 0;
  }
  // Answers -1, meaning no preference.
  int GetPreferedFrameSettings(int &, int &, int &) override
  {
    return -1;
  }
  void ProviderDestroyed(int id) override
  {
    destroyedIds.push_back(id);
  }
  std::vector<int> destroyedIds;
};

class InputManagerTest : public manager_test::RecordedTest {
 protected:
  void SetUp() override
  {
    RecordedTest::SetUp();
    processThread_ = ProcessThread::CreateProcessThread();
    ASSERT_EQ(0, processThread_->Start());
    // The raw pointer is kept beside the manager's so that tests can change the list and its
    // answers after the manager has been built.
    deviceInfo_ = new FakeDeviceInfo;
    deviceInfo_->devices = {{"front", "cam1-front"}, {"back", "cam2"}};
    manager_ = std::make_unique<TestInputManager>(deviceInfo_);
    manager_->SetModuleProcessThread(*processThread_);
  }
  void TearDown() override
  {
    // The manager was given a reference to the process thread, so it goes first, while that thread
    // still exists.
    manager_.reset();
    processThread_->Stop();
    ProcessThread::DestroyProcessThread(processThread_);
    // The scene mode is a global; left set, it would change how later tests look up cameras.
    g_sceneMode = 0;
    RecordedTest::TearDown();
  }

  ViEExternalCapture *CreateExternal(int captureId)
  {
    ViEExternalCapture *external = nullptr;
    EXPECT_EQ(0, manager_->CreateExternalCaptureDevice(external, captureId));
    return external;
  }
  // The scope ends on return, so the pointer is no longer protected from destruction. That is
  // enough here because no other thread destroys the device while a test uses it.
  ViECapturer *Capture(int captureId)
  {
    ViEInputManagerScoped scoped(*manager_);
    return scoped.Capture(captureId);
  }
  // The id is passed as bytes with an explicit length that leaves out the terminator.
  int CreateCamera(const char *uniqueId, int captureId = 4097)
  {
    return manager_->CreateCaptureDevice(reinterpret_cast<const uint8_t *>(uniqueId),
                                         static_cast<uint32_t>(strlen(uniqueId)), captureId, 0);
  }
  // GetChannelNum reports the number of capture devices, whatever its name says. Starting at -1
  // tells an unwritten count from an empty manager.
  int DeviceCount()
  {
    int count = -1;
    manager_->GetChannelNum(&count, nullptr);
    return count;
  }

  ProcessThread *processThread_ = nullptr;
  FakeDeviceInfo *deviceInfo_ = nullptr;
  std::unique_ptr<TestInputManager> manager_;
};

TEST_F(InputManagerTest, ExternalDeviceIsFoundByIdAsCapturerAndProvider)
{
  ViEExternalCapture *external = CreateExternal(4097);
  ASSERT_NE(nullptr, external);
  ViECapturer *capturer = Capture(4097);
  // The cast turns the capturer into the same base type as the other pointer, so the comparison
  // holds even if the two base parts lie at different addresses.
  EXPECT_EQ(external, static_cast<ViEExternalCapture *>(capturer));
  EXPECT_EQ(1, Traced(" captureId: 4097)"));
  ViEInputManagerScoped scoped(*manager_);
  EXPECT_EQ(capturer, scoped.FrameProvider(4097));
  EXPECT_EQ(nullptr, scoped.FrameProvider(4098));
  EXPECT_EQ(1, Traced("mapItem == NULL"));
  EXPECT_EQ(nullptr, scoped.Capture(4098));
  EXPECT_EQ(nullptr, scoped.Capture(5000));
  EXPECT_EQ(1, DeviceCount());
}

// An id already in use would lose its capturer; one outside the block could
// never be destroyed.
TEST_F(InputManagerTest, CreationRefusesIdsInUseOrOutsideTheBlock)
{
  ViEExternalCapture *first = CreateExternal(4097);
  // 4097 is taken by the first device, 4096 lies just below it, and 4113 and 5000 are past the end
  // of the block. All four give the same code, from both kinds of creation.
  for (int captureId : {4097, 4096, 4113, 5000}) {
    SCOPED_TRACE(captureId);
    ViEExternalCapture *external = nullptr;
    int id = captureId;
    EXPECT_EQ(12313, manager_->CreateExternalCaptureDevice(external, id));
    EXPECT_EQ(nullptr, external);
    EXPECT_EQ(12313, manager_->CreateScreenCaptureDevice(id));
  }
  // The refused calls must leave the first capturer in place under its id.
  EXPECT_EQ(first, static_cast<ViEExternalCapture *>(Capture(4097)));
  EXPECT_EQ(1, DeviceCount());
}

TEST_F(InputManagerTest, DestroyingAnUnknownIdFails)
{
  CreateExternal(4097);
  // 4100 is an id with no device and 5000 is outside the block; both fail alike, each with its own
  // trace.
  for (int captureId : {4100, 5000}) {
    EXPECT_EQ(-1, manager_->DestroyCaptureDevice(captureId));
    EXPECT_EQ(1,
              Traced("(captureId: " + std::to_string(captureId) + ") - No such capture device id"));
  }
  EXPECT_EQ(1, DeviceCount());
}

TEST_F(InputManagerTest, DestroyingTellsTheSinksLeftAndFreesTheId)
{
  CreateExternal(4098);
  RecordingSink sink;
  RecordingSink unregistered;
  ASSERT_EQ(0, Capture(4098)->RegisterFrameCallback(0, &sink));
  {
    ViEInputManagerScoped scoped(*manager_);
    // Capture opens a second scope while this one is held, which works because scopes do not shut
    // each other out. The lookup by sink finds the provider where that sink is registered.
    EXPECT_EQ(Capture(4098), scoped.FrameProvider(&sink));
    EXPECT_EQ(nullptr, scoped.FrameProvider(&unregistered));
  }
  // Called after the scope above has closed, since destruction waits for open scopes and would
  // wait here for its own thread.
  EXPECT_EQ(0, manager_->DestroyCaptureDevice(4098));
  EXPECT_EQ(1, Traced("(captureId: 4098) - 1 registered callbacks when destroying capture "
                      "device"));
  EXPECT_EQ(1, Traced("End------ <--(captureId: 4098)"));
  // The sink is told once, with the capture id 4098 and not the 0 it was registered with.
  EXPECT_EQ(std::vector<int>{4098}, sink.destroyedIds);
  EXPECT_EQ(nullptr, Capture(4098));
  EXPECT_EQ(0, DeviceCount());
  // The id can be used again once its device is gone.
  EXPECT_NE(nullptr, CreateExternal(4098));
}

TEST_F(InputManagerTest, DestructionDeletesEveryCapturerLeft)
{
  CreateExternal(4097);
  CreateExternal(4099);
  RecordingSink sink;
  ASSERT_EQ(0, Capture(4099)->RegisterFrameCallback(0, &sink));
  // Deletes the manager early so that the sink can be checked afterwards; the reset in TearDown
  // then finds nothing to do.
  manager_.reset();
  EXPECT_EQ(std::vector<int>{4099}, sink.destroyedIds);
}

TEST_F(InputManagerTest, DestructionWaitsForTheCallHoldingTheCapturer)
{
  CreateExternal(4097);
  // The first callback returns its scope inside a shared pointer, so the lock is held until that
  // pointer is dropped. The second destroys the device meanwhile. "call done" before "deleted"
  // shows that destruction waited for the scope.
  const std::vector<std::string> order = manager_test::EndOrder(
      [this] {
        auto scoped = std::make_shared<ViEInputManagerScoped>(*manager_);
        EXPECT_NE(nullptr, scoped->Capture(4097));
        return std::shared_ptr<void>(scoped);
      },
      [this] { return manager_->DestroyCaptureDevice(4097); });
  EXPECT_EQ((std::vector<std::string>{"call done", "deleted"}), order);
}

// Camera requests by unique id against the list {cam1-front, cam2}.
TEST_F(InputManagerTest, CameraIsLookedUpByTheBeginningOfItsUniqueId)
{
  struct Case {
    const char *uniqueId;
    int8_t sceneMode;
    bool listed;
  };
  // "cam1" matches because the listed "cam1-front" begins with it. "cam9" is not listed: scene
  // mode 0 refuses it with 12301, while mode 1 goes on to ask for a capturer without a found
  // trace.
  const Case cases[] = {
      {"cam1", 0, true},
      {"cam2", 0, true},
      {"cam9", 0, false},
      {"cam9", 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.uniqueId) + " scene " + std::to_string(c.sceneMode));
    // Trace counts are per case, so records of the previous case must go first.
    ClearRecords();
    g_sceneMode = c.sceneMode;
    const int result = CreateCamera(c.uniqueId);
    const std::string id = c.uniqueId;
    EXPECT_EQ(c.listed ? 1 : 0, Traced(" Capture device was found by unique ID: " + id));
    if (!c.listed && c.sceneMode == 0) {
      EXPECT_EQ(12301, result);
      EXPECT_EQ(1, Traced("Capture device NOT found by unique ID: " + id));
      continue;
    }
    // The capturer was asked for: whether a module stands behind the name is
    // the capture module's matter, the map follows the answer.
    EXPECT_EQ(1, Traced("captureId:4097 engineId:5"));
    EXPECT_NE(12301, result);
    // Either outcome is accepted, but the map must agree: one device after success, none after
    // failure.
    EXPECT_EQ(result == 0 ? 1 : 0, DeviceCount()) << result;
    if (result == 0) {
      // Frees id 4097, which the next case asks for again.
      EXPECT_EQ(0, manager_->DestroyCaptureDevice(4097));
    } else {
      EXPECT_EQ(1, Traced(" Could not create capture module for " + id));
    }
  }
}

TEST_F(InputManagerTest, CameraWhoseNameBeginsTheRequestIsAlreadyAllocated)
{
  NamedCamera *camera = new NamedCamera("cam1");
  int captureId = 4097;
  ASSERT_EQ(0, manager_->CreateCaptureDevice(*camera, captureId));
  EXPECT_EQ(1, Traced("End------ <--(captureId:4097)"));
  // The match here runs the other way: the allocated camera's name "cam1" is the beginning of the
  // requested "cam1-front". The request fails with 12306 although id 4098 is free.
  EXPECT_EQ(12306, CreateCamera("cam1-front", 4098));
  EXPECT_EQ(1, Traced("CaptureDevice:cam1 AlreadyAllocated!"));
  EXPECT_EQ(1, DeviceCount());
}

TEST_F(InputManagerTest, OrientationCodesBecomeDegrees)
{
  const std::pair<VideoCaptureRotation, int> cases[] = {
      {kCameraRotate0, 0},
      {kCameraRotate90, 90},
      {kCameraRotate180, 180},
      {kCameraRotate270, 270},
      {static_cast<VideoCaptureRotation>(7), 45},
  };
  const uint8_t uniqueId[] = "cam2";
  for (const auto &c : cases) {
    deviceInfo_->orientation = c.first;
    // 45 is no valid rotation, so it marks an output that was not written. Code 7 in the last case
    // matches no known rotation, so 45 stays, and the call still returns 0.
    RotateCapturedFrame orientation = static_cast<RotateCapturedFrame>(45);
    EXPECT_EQ(0, manager_->GetOrientation(uniqueId, orientation));
    EXPECT_EQ(c.second, static_cast<int>(orientation)) << c.first;
  }
  // One trace for each of the five cases, the unknown code included.
  EXPECT_EQ(5, Traced("deviceUniqueIdUTF8:cam2"));
}

TEST_F(InputManagerTest, CameraQueryAsksForThirtyFramesAndGivesTheMatchedRate)
{
  const uint8_t uniqueId[] = "cam2";
  deviceInfo_->matched.maxFPS = 24;
  unsigned width = 1280;
  unsigned height = 720;
  // The 99 shows that the rate is output only: the request below carries 30 instead, and the
  // matched 24 comes back.
  unsigned frameRate = 99;
  EXPECT_EQ(0, manager_->QueryCameraCapability(uniqueId, width, height, frameRate));
  EXPECT_EQ(24u, frameRate);
  EXPECT_EQ(1280, deviceInfo_->requested.width);
  EXPECT_EQ(720, deviceInfo_->requested.height);
  EXPECT_EQ(30, deviceInfo_->requested.maxFPS);
  EXPECT_EQ(kVideoUnknown, deviceInfo_->requested.rawType);

  deviceInfo_->matchResult = -1;
  frameRate = 99;
  EXPECT_EQ(-1, manager_->QueryCameraCapability(uniqueId, width, height, frameRate));
  // On failure the rate is set to 0. The fake still offers 24 here, so the manager must not hand
  // on a result that came with an error.
  EXPECT_EQ(0u, frameRate);
}

TEST_F(InputManagerTest, CapabilityAndDeviceListPassThrough)
{
  const uint8_t uniqueId[] = "cam2";
  deviceInfo_->capability.width = 640;
  deviceInfo_->capability.height = 480;
  deviceInfo_->capability.maxFPS = 15;
  deviceInfo_->capability.extraValue = 1234;
  deviceInfo_->capability.rawType = kVideoNV21;
  deviceInfo_->capability.codecType = kVideoCodecH264;
  deviceInfo_->capability.interlaced = 1;
  deviceInfo_->capability.unalignedSize = 2;
  CaptureCapability capability;
  EXPECT_EQ(0, manager_->GetCaptureCapability(uniqueId, 1, capability));
  EXPECT_EQ(640, capability.width);
  EXPECT_EQ(480, capability.height);
  EXPECT_EQ(15, capability.maxFPS);
  // The 1234 in extraValue is not carried over; the delay is reported as 0.
  EXPECT_EQ(0, capability.expectedCaptureDelay);
  EXPECT_EQ(kVideoNV21, capability.rawType);
  EXPECT_EQ(kVideoCodecH264, capability.codecType);
  EXPECT_EQ(1, capability.interlaced);
  // captureSource is filled from unalignedSize, which is why it is 2 here despite the different
  // names.
  EXPECT_EQ(2, capability.captureSource);
  EXPECT_EQ(1, Traced("(deviceUniqueIdUTF8: cam2, deviceCapabilityNumber: 1)"));

  // The count follows the two cameras listed in SetUp; the next three results are the fake's fixed
  // answers.
  EXPECT_EQ(2, manager_->NumberOfCaptureDevices());
  EXPECT_EQ(3, manager_->NumberOfCaptureCapabilities(uniqueId));
  EXPECT_EQ(7, manager_->RefreshCaptureDevices());
  EXPECT_EQ(11, manager_->DisplayCaptureSettingsDialogBox(uniqueId, uniqueId, nullptr, 0, 0));
  uint8_t name[256] = {};
  uint8_t id[1024] = {};
  // Numbers start at 0, so device 1 is the second entry, "back" with the id "cam2".
  EXPECT_EQ(0, manager_->GetDeviceName(1, name, sizeof(name), id, sizeof(id)));
  EXPECT_STREQ("back", reinterpret_cast<char *>(name));
  EXPECT_STREQ("cam2", reinterpret_cast<char *>(id));
  EXPECT_EQ(1, Traced("(deviceNumber: 1)"));
}

}  // namespace
}  // namespace lvx_engine
