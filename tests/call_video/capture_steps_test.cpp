// The capture steps of an instance against the real engine: the external
// capture handle is created, sized, connected and deleted as the open and
// close switches ask, and its parameters are applied with a restart only when
// a running capture grows.
#include <string>

#include "encoder_engine_fixture.h"
#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_event_recorder.h"
#include "mmv_start_stop.h"

namespace mmv_test {
namespace {

// The same bit positions serve the open switch, the start switch and the opened and started
// status, so one mask fits them all.
constexpr uint64_t kCaptureBit = 0x01;
constexpr uint64_t kEncoderBit = 0x04;

// A source larger than the 1280x720 encoder on both sides, so its own size wins.
void FullHdSource(int64_t *plWidth, int64_t *plHeight)
{
  *plWidth = 1920;
  *plHeight = 1080;
}

// Narrower than the encoder but taller. Taking the larger value for each side separately gives
// 1280x1000, which is neither the source's size nor the encoder's.
void SmallSource(int64_t *plWidth, int64_t *plHeight)
{
  *plWidth = 320;
  *plHeight = 1000;
}

// Adds an instance that is ready for the capture steps to the engine fixture.
class CaptureStepsTest : public EncoderEngineTest {
 protected:
  // The encoder size, 1280x720 at 25, and the render rectangle, 352x288, differ on purpose, so the
  // capture size shows which of them it was taken from. The instance is returned by value and its
  // address is used later as the camera record's owner, so a test must keep it in place while it
  // is open.
  MMV_INSTANCE Wanted(uint32_t captureType)
  {
    MMV_INSTANCE mmv = NewInstance();
    mmv.enCaptureType = captureType;
    mmv.ulOpenSwitch = kCaptureBit;
    mmv.uiEncWidth = 1280;
    mmv.uiEncHeight = 720;
    mmv.uiEncFrameRate = 25;
    mmv.stLclRenderRect.lWidth = 352;
    mmv.stLclRenderRect.lHeight = 288;
    return mmv;
  }
};

// A data capture takes the larger of source and encoder per side; air-aux takes the encoder's
// size. A default capture does so only when the encoder is wanted too, else it uses the render
// rectangle at 15 frames. An empty capture is opened without being sized.
TEST_F(CaptureStepsTest, OpenSizesTheCaptureByItsType)
{
  const struct {
    const char *name;
    uint32_t captureType;
    MMV_RESOLUTION_FUNC source;
    uint64_t openSwitch;
    uint32_t width;
    uint32_t height;
    uint32_t rate;
  } cases[] = {
      {"data larger than the encoder", MMV_CAPTURE_TYPE_DATA, FullHdSource, kCaptureBit, 1920, 1080,
       25},
      {"data each side at least the encoder's", MMV_CAPTURE_TYPE_DATA, SmallSource, kCaptureBit,
       1280, 1000, 25},
      {"air-aux without a source", MMV_CAPTURE_TYPE_AIRAUX, nullptr, kCaptureBit, 1280, 720, 25},
      {"default capture with the encoder", MMV_CAPTURE_TYPE_DEFAULT, nullptr,
       kCaptureBit | kEncoderBit, 1280, 720, 25},
      {"default capture without the encoder", MMV_CAPTURE_TYPE_DEFAULT, nullptr, kCaptureBit, 352,
       288, 15},
      {"empty capture keeps its size", MMV_CAPTURE_TYPE_EMPTY, nullptr, kCaptureBit, 7, 5, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = Wanted(c.captureType);
    mmv.pResolutionFunc = c.source;
    mmv.ulOpenSwitch = c.openSwitch;
    // 7x5 at 3 matches no size the other cases expect, so those must overwrite it, and only the
    // empty capture may keep it.
    mmv.uiCaptureWidth = 7;
    mmv.uiCaptureHeight = 5;
    mmv.uiCaptureFrameRate = 3;
    ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
    ASSERT_NE(mmv.hCapture, nullptr);
    // Only the capture's own bit is set, also in the case whose switch asks for the encoder.
    EXPECT_EQ(mmv.ulOpenedStatus, kCaptureBit);
    EXPECT_EQ(mmv.uiCaptureWidth, c.width);
    EXPECT_EQ(mmv.uiCaptureHeight, c.height);
    EXPECT_EQ(mmv.uiCaptureFrameRate, c.rate);
    if (c.captureType == MMV_CAPTURE_TYPE_DATA) {
      // Opening a data capture also sets this global flag.
      EXPECT_EQ(g_bMdInited.load(), 1u);
    }
    // The close goes by the wanted bit: while it is still set, the capture is kept.
    mmv.ulOpenSwitch = 0;
    // Calls are counted over the whole test, so each case compares with the count before its own
    // close.
    const size_t deletes = Calls("LVX_V_Capture_Delete");
    ASSERT_EQ(mmv::CloseCapture(&mmv), 1u);
    EXPECT_EQ(mmv.hCapture, nullptr);
    EXPECT_EQ(Calls("LVX_V_Capture_Delete"), deletes + 1);
    EXPECT_EQ(mmv.ulOpenedStatus, 0u);
  }
}

// Both steps can be repeated: a step with nothing to do reports success and leaves the handle as
// it is.
TEST_F(CaptureStepsTest, OpenAndCloseFollowTheSwitchAndTheOpenedBit)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX);
  mmv.ulOpenSwitch = 0;
  // Not wanted and not open yet: 1 is returned although nothing was created.
  EXPECT_EQ(mmv::OpenCapture(&mmv), 1u);
  EXPECT_EQ(mmv.hCapture, nullptr);

  mmv.ulOpenSwitch = kCaptureBit;
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  const LVX_V_HANDLE first = mmv.hCapture;
  // Open again, wanted or not: no second handle, the size is worked out again.
  mmv.uiEncWidth = 1600;
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  mmv.ulOpenSwitch = 0;
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  EXPECT_EQ(mmv.hCapture, first);
  EXPECT_EQ(mmv.uiCaptureWidth, 1600u);
  EXPECT_EQ(Calls("LVX_V_Capture_Create"), 1u);

  // Still wanted: the close keeps it; then it goes, once.
  mmv.ulOpenSwitch = kCaptureBit;
  EXPECT_EQ(mmv::CloseCapture(&mmv), 1u);
  EXPECT_EQ(mmv.hCapture, first);
  mmv.ulOpenSwitch = 0;
  EXPECT_EQ(mmv::CloseCapture(&mmv), 1u);
  EXPECT_EQ(mmv.hCapture, nullptr);
  // A close without a handle succeeds too and must not delete a second time.
  EXPECT_EQ(mmv::CloseCapture(&mmv), 1u);
  EXPECT_EQ(Calls("LVX_V_Capture_Delete"), 1u);
  EXPECT_EQ(mmv::OpenCapture(nullptr), 0u);
  EXPECT_EQ(mmv::CloseCapture(nullptr), 0u);
  // The return values run in opposite directions: open and close give 1 for success and 0 for
  // failure, while CaptureSetParams gives 0 for success and 4 for a null instance.
  EXPECT_EQ(mmv::CaptureSetParams(nullptr), 4u);
}

// The link between the two handles has its own flag on the instance, which keeps repeated opens
// from connecting again and a later encoder close from disconnecting twice.
TEST_F(CaptureStepsTest, CaptureAndEncoderAreConnectedOnceAndDisconnectedByTheClose)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX);
  mmv.enMediaType = MMV_MEDIA_TYPE_AIRAUX;
  mmv.ulOpenSwitch = kCaptureBit | kEncoderBit;
  ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  EXPECT_EQ(mmv.bCaptureConnected, 1u);
  // Both are already open and connected here, so the count must stay at one.
  ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  EXPECT_EQ(Calls("LVX_V_Capture_Connect"), 1u);

  // Only the capture bit is dropped; the capture's close has to undo the link while the encoder
  // channel lives on.
  mmv.ulOpenSwitch = kEncoderBit;
  ASSERT_EQ(mmv::CloseCapture(&mmv), 1u);
  EXPECT_EQ(mmv.bCaptureConnected, 0u);
  EXPECT_EQ(Calls("LVX_V_Capture_Disconnect"), 1u);
  // The encoder channel stays, without a capture to disconnect.
  mmv.ulOpenSwitch = 0;
  ASSERT_EQ(mmv::CloseEncoder(&mmv), 1u);
  EXPECT_EQ(Calls("LVX_V_Capture_Disconnect"), 1u);
  EXPECT_EQ(mmv.hEncChannel, nullptr);
}

TEST_F(CaptureStepsTest, RefusedCreationRaisesEvent11)
{
  EventRecorder events;
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX);
  mmv.fnEventCallback = EventRecorder::Callback;
  mmv.ulUserData = events.UserData();
  // With the engine shut down, creating the capture handle fails, which is the only way this test
  // provokes the error.
  LVX_V_Engine_Exit();
  EXPECT_EQ(mmv::OpenCapture(&mmv), 0u);
  EXPECT_EQ(mmv.hCapture, nullptr);
  // A failed open must not leave the opened bit set, or a later step would take the capture as
  // present.
  EXPECT_EQ(mmv.ulOpenedStatus, 0u);
  ASSERT_EQ(events.Of(MMV_ERROR_START_SEND_ERROR).size(), 1u);
  EXPECT_TRUE(events.Of(MMV_ERROR_START_SEND_ERROR)[0].record.empty());
}

// The camera's name and ID are kept in one global record with a pointer to the instance that owns
// it. The open fills it and the close of that instance empties it.
TEST_F(CaptureStepsTest, CameraIsEnumeratedAndRememberedUntilItsCaptureGoes)
{
  // The Java device list has two cameras.
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_CAMERA);
  // Index 1 is the second camera, so a lookup that always took the first would show in the name.
  mmv.uiCaptureId = 1;
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  EXPECT_EQ(mmv.enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_CAMERA));
  EXPECT_STREQ(mmv::g_stCaptureName.stCamera.szCameraName, "Camera 1, Facing front");
  EXPECT_NE(mmv::g_stCaptureName.stCamera.szCameraID[0], '\0');
  EXPECT_EQ(mmv::g_stCaptureName.pstOwner, &mmv);
  // The camera's parameters are applied by the open.
  EXPECT_EQ(Calls("LVX_V_Capture_SetParams"), 1u);
  mmv.ulOpenSwitch = 0;
  ASSERT_EQ(mmv::CloseCapture(&mmv), 1u);
  EXPECT_EQ(mmv::g_stCaptureName.stCamera.szCameraName[0], '\0');
  EXPECT_EQ(mmv::g_stCaptureName.pstOwner, nullptr);

  // A camera the engine cannot list turns the instance into the default capture.
  MMV_INSTANCE unknown = Wanted(MMV_CAPTURE_TYPE_CAMERA);
  // Far beyond the two listed cameras. The open still succeeds, but with the type changed on the
  // instance itself and with no owner entered in the camera record.
  unknown.uiCaptureId = 99;
  ASSERT_EQ(mmv::OpenCapture(&unknown), 1u);
  EXPECT_EQ(unknown.enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_DEFAULT));
  EXPECT_NE(unknown.hCapture, nullptr);
  EXPECT_EQ(mmv::g_stCaptureName.pstOwner, nullptr);
  unknown.ulOpenSwitch = 0;
  EXPECT_EQ(mmv::CloseCapture(&unknown), 1u);
}

// The record is shared by all instances, so a close may clear it only if the closing instance is
// its owner; otherwise the camera still open would lose its name and ID.
TEST_F(CaptureStepsTest, ClosingAnotherInstancesCaptureKeepsTheCameraRecord)
{
  MMV_INSTANCE camera = Wanted(MMV_CAPTURE_TYPE_CAMERA);
  camera.uiCaptureId = 1;
  MMV_INSTANCE other = Wanted(MMV_CAPTURE_TYPE_AIRAUX);
  ASSERT_EQ(mmv::OpenCapture(&camera), 1u);
  // Opened second and without a camera, so the record must go on naming the first instance.
  ASSERT_EQ(mmv::OpenCapture(&other), 1u);
  ASSERT_EQ(mmv::g_stCaptureName.pstOwner, &camera);

  other.ulOpenSwitch = 0;
  ASSERT_EQ(mmv::CloseCapture(&other), 1u);
  EXPECT_EQ(other.hCapture, nullptr);
  EXPECT_EQ(mmv::g_stCaptureName.pstOwner, &camera);
  EXPECT_STREQ(mmv::g_stCaptureName.stCamera.szCameraName, "Camera 1, Facing front");

  camera.ulOpenSwitch = 0;
  ASSERT_EQ(mmv::CloseCapture(&camera), 1u);
  EXPECT_EQ(mmv::g_stCaptureName.pstOwner, nullptr);
  EXPECT_EQ(mmv::g_stCaptureName.stCamera.szCameraName[0], '\0');
}

// Only a camera instance sends capture parameters when it starts: the engine
// refuses them for a capture fed the application's pictures.
TEST_F(CaptureStepsTest, StartSendsCaptureParametersOnlyForACamera)
{
  const struct {
    uint32_t captureType;
    size_t sets;  // LVX_V_Capture_SetParams calls of the start
  } cases[] = {
      {MMV_CAPTURE_TYPE_AIRAUX, 0}, {MMV_CAPTURE_TYPE_DATA, 0}, {MMV_CAPTURE_TYPE_CAMERA, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(mmv::CaptureTypeText(c.captureType));
    MMV_INSTANCE mmv = Wanted(c.captureType);
    mmv.uiCaptureId = 1;
    mmv.uiNoCap = 1;  // no capture thread
    ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
    // Read after the open, because opening a camera already sends parameters once; the difference
    // then belongs to the start alone.
    const size_t sets = Calls("LVX_V_Capture_SetParams");
    const size_t chr = Calls("LVX_V_Capture_SetChrParams");
    // Starting has a switch of its own; the open switch alone does not ask for it.
    mmv.ulStartSwitch = kCaptureBit;
    ASSERT_EQ(mmv::StartCapture(&mmv), 1u);
    EXPECT_EQ(Calls("LVX_V_Capture_SetParams"), sets + c.sets);
    EXPECT_EQ(Calls("LVX_V_Capture_SetChrParams"), chr + c.sets);
    // Both switches are cleared first, since stop and close act on what is no longer wanted. The
    // stop comes before the close, which deletes the handle.
    mmv.ulStartSwitch = 0;
    mmv.ulOpenSwitch = 0;
    EXPECT_EQ(mmv::StopCapture(&mmv), 1u);
    EXPECT_EQ(mmv::CloseCapture(&mmv), 1u);
  }
}

// Whether a restart is needed is decided by comparing the wanted size and rate with those of the
// running capture. A larger width or a higher rate is each enough alone; equal values are not.
TEST_F(CaptureStepsTest, RunningCaptureRestartsOnlyWhenItGrows)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX);
  ASSERT_EQ(mmv::OpenCapture(&mmv), 1u);
  // The engine is started directly and the started bit set by hand, so CaptureSetParams sees a
  // running capture without the rest of StartCapture.
  ASSERT_EQ(LVX_V_Capture_Start(mmv.hCapture), 0);
  mmv::SetStartedBits(&mmv, kCaptureBit);
  _LVX_V_CAPTURE_PARAMS current = {};
  // The cases are built from what the engine reports, not from the instance, so that "same size"
  // is truly equal. With a reported width of 1280, for example, "wider" asks for 1296.
  LVX_V_Capture_GetParams(mmv.hCapture, &current);

  const struct {
    const char *name;
    uint32_t width;
    uint32_t height;
    uint32_t rate;
    bool restart;
  } cases[] = {
      {"same size", current.uiWidth, current.uiHeight, current.uiFrameRate, false},
      {"wider", current.uiWidth + 16, current.uiHeight, current.uiFrameRate, true},
      {"higher rate", current.uiWidth, current.uiHeight, current.uiFrameRate + 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A restart is exactly one stop and one start more than before the case; without one, neither
    // count moves.
    const size_t stops = Calls("LVX_V_Capture_Stop");
    const size_t starts = Calls("LVX_V_Capture_Start");
    mmv.uiCaptureWidth = c.width;
    mmv.uiCaptureHeight = c.height;
    mmv.uiCaptureFrameRate = c.rate;
    // Success whatever the engine makes of the parameters of an external handle.
    EXPECT_EQ(mmv::CaptureSetParams(&mmv), 0u);
    EXPECT_EQ(Calls("LVX_V_Capture_Stop"), stops + (c.restart ? 1 : 0));
    EXPECT_EQ(Calls("LVX_V_Capture_Start"), starts + (c.restart ? 1 : 0));
    EXPECT_EQ(Calls("LVX_V_Capture_SetChrParams") > 0, true);
  }
  // Not running: never a restart.
  mmv::ClearStartedBits(&mmv, kCaptureBit);
  const size_t stops = Calls("LVX_V_Capture_Stop");
  // A growth that would restart a running capture.
  mmv.uiCaptureWidth += 64;
  EXPECT_EQ(mmv::CaptureSetParams(&mmv), 0u);
  EXPECT_EQ(Calls("LVX_V_Capture_Stop"), stops);

  // The engine's capture was started directly and its bit is already cleared, so it is stopped
  // directly too, before the close deletes the handle.
  LVX_V_Capture_Stop(mmv.hCapture);
  mmv.ulOpenSwitch = 0;
  EXPECT_EQ(mmv::CloseCapture(&mmv), 1u);
}

}  // namespace
}  // namespace mmv_test
