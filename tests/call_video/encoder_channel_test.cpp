// The encoder channel and capture steps of an instance against the real
// engine: what they create, register, connect and delete is read back from
// the engine's getters and its API log.
#include <stdio.h>

#include <atomic>
#include <string>

#include "encoder_engine_fixture.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_engine_callbacks.h"

namespace mmv_test {
namespace {

// The same bit marks the encoder in ulOpenSwitch (wanted open), ulOpenedStatus (is open) and
// ulStartSwitch (wanted running), so one mask serves the checks on all three.
constexpr uint64_t kEncoderBit = 0x04;
constexpr uint64_t kCaptureBit = 0x01;

// Pointers are compared as text because the API log holds only text. Null goes through here too,
// so the expected value of a removed hook is whatever "%p" prints for null on this platform.
std::string PointerText(const void *p)
{
  char text[32];
  snprintf(text, sizeof(text), "%p", p);
  return text;
}

// The value the API log shows for a named argument of the call at index.
std::string Argument(const std::string &log, const std::string &call, int index,
                     const std::string &name)
{
  // index counts from 0, and each further round searches from one character past the last hit.
  // With hits at 100 and 250, index 1 finds 100, then searches from 101 and stops at 250. Too few
  // hits give an empty string, which fails the caller's comparison.
  size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    at = log.find(call, at == 0 ? 0 : at + 1);
    if (at == std::string::npos) {
      return "";
    }
  }
  // The space added to the name keeps a longer name that merely begins with it from matching.
  const size_t arg = log.find(name + " ", at);
  if (arg == std::string::npos) {
    return "";
  }
  // Padding spaces before the value are skipped, and the value runs to the end of its line. If the
  // log ends without a line break, substr cuts the oversized length to the end of the text.
  const size_t value = log.find_first_not_of(' ', arg + name.size());
  return log.substr(value, log.find_first_of("\r\n", value) - value);
}

// Asks the engine, not the instance, so it still works on a saved handle after CloseEncoder has
// cleared hEncChannel. Only the getter's result counts; the record is thrown away.
bool Alive(LVX_V_HANDLE encoder)
{
  _LVX_V_PREPROCESS_PARAMS pre = {};
  return LVX_V_Encoder_GetPreProcessParams(encoder, &pre) == 0;
}

class EncoderChannelTest : public EncoderEngineTest {
 protected:
  // Sets only the encoder bit, so a test that needs a capture creates and deletes it itself. The
  // instance is returned before any open because the open registers the address of the instance
  // that the test keeps.
  MMV_INSTANCE Wanted(uint32_t captureType, uint32_t mediaType)
  {
    MMV_INSTANCE mmv = NewInstance();
    mmv.enCaptureType = captureType;
    mmv.enMediaType = mediaType;
    mmv.ulOpenSwitch = kEncoderBit;
    return mmv;
  }
};

TEST_F(EncoderChannelTest, OpenTwiceMakesOneChannelWithOnePacketCallback)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
  ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
  const LVX_V_HANDLE first = mmv.hEncChannel;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(mmv.ulOpenedStatus & kEncoderBit, kEncoderBit);
  ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
  EXPECT_EQ(mmv.hEncChannel, first);

  // These counts cover the whole log of the test, not a difference, so no other channel may be
  // opened before this point.
  EXPECT_EQ(Calls("LVX_V_Encoder_Create"), 1u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetPktCallBack"), 1u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetUnsentPktCallBack"), 1u);
  // The parameters go in again on the second open.
  EXPECT_EQ(Calls("LVX_V_Encoder_SetParams"), 2u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetH264Params"), 2u);
  const std::string log = ApiLog();
  EXPECT_EQ(Argument(log, "LVX_V_Encoder_SetPktCallBack", 0, "fxnPktCallback"),
            PointerText(reinterpret_cast<void *>(&mmv::VideoEncoderVirtualProc)));
  // The instance's address is the user ID, so mmv has to stay in place for as long as the channel
  // exists.
  EXPECT_EQ(Argument(log, "LVX_V_Encoder_SetPktCallBack", 0, "uiUserID"),
            std::to_string(reinterpret_cast<uintptr_t>(&mmv)));
  EXPECT_EQ(Argument(log, "LVX_V_Encoder_SetUnsentPktCallBack", 0, "fxnSetUnsentPktCountCallback"),
            PointerText(reinterpret_cast<void *>(&mmv::VideoStgGetSockLen)));

  // CloseEncoder leaves a channel alone while its open bit is set, so the bit has to go first. The
  // saved handle then shows that the engine's channel is gone and not just the field in the
  // instance.
  mmv.ulOpenSwitch = 0;
  EXPECT_EQ(mmv::CloseEncoder(&mmv), 1u);
  EXPECT_EQ(mmv.hEncChannel, nullptr);
  EXPECT_FALSE(Alive(first));
}

// Video media gets VideoEncoderSendProc, where the air-aux media of the test above gets
// VideoEncoderVirtualProc.
TEST_F(EncoderChannelTest, PacketCallbackFollowsTheMediaType)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_DEFAULT, MMV_MEDIA_TYPE_VIDEO);
  ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
  EXPECT_EQ(Argument(ApiLog(), "LVX_V_Encoder_SetPktCallBack", 0, "fxnPktCallback"),
            PointerText(reinterpret_cast<void *>(&mmv::VideoEncoderSendProc)));
  mmv.ulOpenSwitch = 0;
  EXPECT_EQ(mmv::CloseEncoder(&mmv), 1u);
}

TEST_F(EncoderChannelTest, OutputHookOnlyForAirAuxAtThePointOfItsTransport)
{
  // The media type is air-aux in all four cases, so the hook can depend only on the capture type.
  // bUseRTP then picks the point, and has no effect on a default capture.
  const struct {
    const char *name;
    uint32_t captureType;
    uint32_t useRtp;
    const char *point;  // null: no hook
  } cases[] = {
      {"air-aux frames", MMV_CAPTURE_TYPE_AIRAUX, 0, "3"},
      {"air-aux packets", MMV_CAPTURE_TYPE_AIRAUX, 1, "4"},
      {"data capture", MMV_CAPTURE_TYPE_DATA, 0, nullptr},
      {"default capture with RTP", MMV_CAPTURE_TYPE_DEFAULT, 1, nullptr},
  };
  // The log keeps growing over the cases, so this holds the hook calls expected so far. The first
  // case owns calls 0 and 1, the second 2 and 3, and the last two must leave the count at 4.
  size_t hooks = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = Wanted(c.captureType, MMV_MEDIA_TYPE_AIRAUX);
    mmv.bUseRTP = c.useRtp;
    // Nonzero start values make a reset visible: a hooked instance must end with 0 in both, an
    // unhooked one must keep its 77.
    mmv.uiAirAuxTimeStamp = 77;
    mmv.uiAirAuxFrameCount = 7;
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    mmv.ulOpenSwitch = 0;
    ASSERT_EQ(mmv::CloseEncoder(&mmv), 1u);
    const std::string log = ApiLog();
    if (c.point == nullptr) {
      EXPECT_EQ(Calls("LVX_V_DFX_SetHookCallback"), hooks);
      EXPECT_EQ(mmv.uiAirAuxTimeStamp, 77u);
      continue;
    }
    // Two calls per hooked case, one from the open and one from the close. This is an ASSERT
    // because the lookups below index both.
    ASSERT_EQ(Calls("LVX_V_DFX_SetHookCallback"), hooks + 2);
    EXPECT_EQ(Argument(log, "LVX_V_DFX_SetHookCallback", static_cast<int>(hooks), "ePID"), c.point);
    EXPECT_EQ(Argument(log, "LVX_V_DFX_SetHookCallback", static_cast<int>(hooks), "fxnHook"),
              PointerText(reinterpret_cast<void *>(&mmv::HookEncoderOutput)));
    // Removed at the same point.
    EXPECT_EQ(Argument(log, "LVX_V_DFX_SetHookCallback", static_cast<int>(hooks) + 1, "ePID"),
              c.point);
    EXPECT_EQ(Argument(log, "LVX_V_DFX_SetHookCallback", static_cast<int>(hooks) + 1, "fxnHook"),
              PointerText(nullptr));
    EXPECT_EQ(mmv.uiAirAuxTimeStamp, 0u);
    EXPECT_EQ(mmv.uiAirAuxFrameCount, 0u);
    hooks += 2;
  }
}

TEST_F(EncoderChannelTest, TmmbrMessagesAreAskedForOnlyInStgMode)
{
  // Only the value 1 on either side counts as STG mode here; 2 on both sides registers nothing, so
  // a plain nonzero test would be wrong.
  const struct {
    uint32_t local;
    uint32_t remote;
    size_t registrations;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {2, 2, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.local * 10 + c.remote);
    MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
    mmv.uiLocalStgMode = c.local;
    mmv.uiRemoteStgMode = c.remote;
    // Counted afresh for each case, so that only registrations made by this open are compared.
    const size_t before = Calls("LVX_V_Engine_SetMsgCallback");
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    EXPECT_EQ(Calls("LVX_V_Engine_SetMsgCallback"), before + c.registrations);
    if (c.registrations != 0) {
      const std::string log = ApiLog();
      // Argument counts from 0, so the newest call is the count minus one. The "Fxn IN: " prefix
      // ties the search to the line that logs the call's entry.
      const int last = static_cast<int>(Calls("LVX_V_Engine_SetMsgCallback")) - 1;
      EXPECT_EQ(Argument(log, "Fxn IN: LVX_V_Engine_SetMsgCallback", last, "eType"), "409");
    }
    mmv.ulOpenSwitch = 0;
    ASSERT_EQ(mmv::CloseEncoder(&mmv), 1u);
  }
}

TEST_F(EncoderChannelTest, OpenSetsResizeModeAndConnectsTheCapture)
{
  // With 4 in the instance, data capture sends 1 and air-aux sends 0. For a default capture an
  // unset mode of 0 becomes 2, while 5 passes through unchanged.
  const struct {
    uint32_t captureType;
    uint32_t resizeMode;
    int32_t sent;
  } cases[] = {
      {MMV_CAPTURE_TYPE_DATA, 4, 1},
      {MMV_CAPTURE_TYPE_AIRAUX, 4, 0},
      {MMV_CAPTURE_TYPE_DEFAULT, 0, 2},
      {MMV_CAPTURE_TYPE_DEFAULT, 5, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.captureType * 10 + c.resizeMode);
    MMV_INSTANCE mmv = Wanted(c.captureType, MMV_MEDIA_TYPE_VIDEO);
    mmv.eResizeMode = c.resizeMode;
    // Created straight on the engine, as the open switch lacks the capture bit. OpenEncoder finds
    // the handle in the instance and connects it.
    ASSERT_EQ(LVX_V_Capture_Create(&mmv.hCapture, nullptr, 0), 0);
    const size_t connects = Calls("LVX_V_Capture_Connect");
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    _LVX_V_PREPROCESS_PARAMS pre = {};
    ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(mmv.hEncChannel, &pre), 0);
    EXPECT_EQ(pre.eResizeMode, c.sent);
    EXPECT_EQ(mmv.bCaptureConnected, 1u);
    // bCaptureConnected is already 1 here, so a second open must not connect again: two opens add
    // one connect call.
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    EXPECT_EQ(Calls("LVX_V_Capture_Connect"), connects + 1);

    mmv.ulOpenSwitch = 0;
    ASSERT_EQ(mmv::CloseEncoder(&mmv), 1u);
    EXPECT_EQ(mmv.bCaptureConnected, 0u);
    // The capture belongs to the test and outlives the channel; it is deleted only after the close
    // has cleared the connection.
    EXPECT_EQ(LVX_V_Capture_Delete(mmv.hCapture), 0);
  }
}

TEST_F(EncoderChannelTest, CameraCaptureLimitsTheEncoder)
{
  // The limits are written back into the instance. Codec 0 drops from 1280x720 to the capture's
  // 640x480, while codec 4 keeps its size. The frame rate falls from 30 to 15 for both.
  const struct {
    int32_t codNo;
    uint32_t width;
    uint32_t height;
  } cases[] = {{0, 640, 480}, {4, 1280, 720}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.codNo);
    MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_CAMERA, MMV_MEDIA_TYPE_VIDEO);
    mmv.iEncCodNo = c.codNo;
    mmv.uiEncWidth = 1280;
    mmv.uiEncHeight = 720;
    mmv.uiEncFrameRate = 30;
    mmv.uiCaptureWidth = 640;
    mmv.uiCaptureHeight = 480;
    mmv.uiCaptureFrameRate = 15;
    ASSERT_EQ(LVX_V_Capture_Create(&mmv.hCapture, nullptr, 0), 0);
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    EXPECT_EQ(mmv.uiEncWidth, c.width);
    EXPECT_EQ(mmv.uiEncHeight, c.height);
    EXPECT_EQ(mmv.uiEncFrameRate, 15u);
    mmv.ulOpenSwitch = 0;
    ASSERT_EQ(mmv::CloseEncoder(&mmv), 1u);
    EXPECT_EQ(LVX_V_Capture_Delete(mmv.hCapture), 0);
  }
}

TEST_F(EncoderChannelTest, OpenWithoutTheEncoderBitDoesNothing)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
  // A missing encoder bit counts as success with nothing to do, so the result is 1; only a null
  // instance gives 0.
  mmv.ulOpenSwitch = kCaptureBit;
  EXPECT_EQ(mmv::OpenEncoder(&mmv), 1u);
  EXPECT_EQ(mmv.hEncChannel, nullptr);
  EXPECT_EQ(mmv.ulOpenedStatus, 0u);
  EXPECT_EQ(mmv::OpenEncoder(nullptr), 0u);
  EXPECT_EQ(mmv::CloseEncoder(nullptr), 0u);
}

TEST_F(EncoderChannelTest, RefusedChannelFailsTheOpen)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
  // With the engine shut down, the channel cannot be created. The failed open must leave neither a
  // handle nor an opened bit behind, or a later close would act on a channel that does not exist.
  LVX_V_Engine_Exit();
  EXPECT_EQ(mmv::OpenEncoder(&mmv), 0u);
  EXPECT_EQ(mmv.hEncChannel, nullptr);
  EXPECT_EQ(mmv.ulOpenedStatus, 0u);
}

TEST_F(EncoderChannelTest, CloseDeletesOnlyAnOpenChannelNoLongerWanted)
{
  const struct {
    const char *name;
    bool opened;
    bool wanted;
    bool deleted;
  } cases[] = {
      {"neither", false, false, false},
      {"open and wanted", true, true, false},
      {"wanted, not open", false, true, false},
      {"open, no longer wanted", true, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
    ASSERT_EQ(mmv::OpenEncoder(&mmv), 1u);
    const LVX_V_HANDLE channel = mmv.hEncChannel;
    // A real channel is open in every case, and status and switch are then overwritten to build
    // the four combinations. Deletion needs the opened bit set and the wanted bit clear, so
    // "neither" keeps its channel.
    mmv.ulOpenedStatus = c.opened ? kEncoderBit : 0;
    mmv.ulOpenSwitch = c.wanted ? kEncoderBit : 0;
    mmv.ulStartSwitch = kEncoderBit | kCaptureBit;
    EXPECT_EQ(mmv::CloseEncoder(&mmv), 1u);
    EXPECT_EQ(Alive(channel), !c.deleted);
    EXPECT_EQ(mmv.hEncChannel == nullptr, c.deleted);
    // Deleting also withdraws the start request of the encoder: 0x05 becomes 0x01, and the
    // capture's bit survives.
    EXPECT_EQ(mmv.ulStartSwitch, c.deleted ? kCaptureBit : (kEncoderBit | kCaptureBit));
    EXPECT_EQ(mmv.ulOpenedStatus & kEncoderBit, c.opened && !c.deleted ? kEncoderBit : 0u);
    // A channel that the close has kept must be deleted here, or it would stay in the engine
    // during the next case.
    if (!c.deleted) {
      LVX_V_Encoder_Delete(channel);
    }
  }
}

TEST_F(EncoderChannelTest, CloseWithCaptureButNoChannelOnlyClearsTheOpenedBit)
{
  MMV_INSTANCE mmv = Wanted(MMV_CAPTURE_TYPE_AIRAUX, MMV_MEDIA_TYPE_AIRAUX);
  ASSERT_EQ(LVX_V_Capture_Create(&mmv.hCapture, nullptr, 0), 0);
  mmv.ulOpenSwitch = 0;
  // The status claims an open encoder while hEncChannel is null. The close turns 0x05 into 0x01
  // but has no channel to disconnect or delete, so bCaptureConnected keeps its 1.
  mmv.ulOpenedStatus = kEncoderBit | kCaptureBit;
  mmv.bCaptureConnected = 1;
  const size_t deletes = Calls("LVX_V_Encoder_Delete");
  EXPECT_EQ(mmv::CloseEncoder(&mmv), 1u);
  EXPECT_EQ(mmv.ulOpenedStatus, kCaptureBit);
  EXPECT_EQ(mmv.bCaptureConnected, 1u);
  EXPECT_EQ(Calls("LVX_V_Capture_Disconnect"), 0u);
  EXPECT_EQ(Calls("LVX_V_Encoder_Delete"), deletes);
  EXPECT_EQ(LVX_V_Capture_Delete(mmv.hCapture), 0);
}

}  // namespace
}  // namespace mmv_test
