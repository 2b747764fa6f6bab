// Device, codec and channel-parameter changes of an instance of the instance
// list, against the real engine: what reached it is read back from its API log
// and getters, what the library decided from its video log.
#include <pthread.h>
#include <string.h>

#include <functional>
#include <string>

#include "encoder_engine_fixture.h"
#include "log_events.h"
#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"

namespace mmv_test {
namespace {

// Bits shared by ulOpenSwitch, ulStartSwitch, ulOpenedStatus and the started status. An opened
// instance here has 0x01 | 0x04 = 0x05 in its open switch. 0x02 is set in one test only, to see
// that a device change leaves a foreign bit alone.
constexpr uint64_t kCaptureBit = 0x01;
constexpr uint64_t kSecondPartBit = 0x02;
constexpr uint64_t kEncoderBit = 0x04;

// Wider but lower than the 640x480 encoder, so a test can tell a size taken side by side from one
// copied whole from either.
void WideSource(int64_t *plWidth, int64_t *plHeight)
{
  *plWidth = 800;
  *plHeight = 200;
}

// Holds one listed instance per test. Open and Close drive the library's internal steps directly,
// so a test can bring the capture and the encoder to a chosen state and then call only the export
// it is about. The internal steps answer 1 for success, while the exports answer 0.
class ModifyTest : public EncoderEngineTest {
 protected:
  void SetUp() override
  {
    // The base set-up runs first and its tear-down last, so the instance's capture and encoder are
    // opened and closed while the base fixture stands.
    EncoderEngineTest::SetUp();
    g_bMmvInited = 1;
    mmv_ = NewInstance();
    // The codec test replaces the whole instance between its cases and has to repeat this setting
    // and the next one there.
    mmv_.uiNoCap = 1;
    mmv_.uiKeyFrameInterval = 30;
    // The exports refuse an instance that is not in the list with 1, so without this each change
    // would end at the look-up.
    ASSERT_TRUE(mmv::InstanceListAppend(&mmv_));
  }
  void TearDown() override
  {
    // Runs also after tests that have closed everything themselves, so Close has to bear being
    // called twice.
    Close();
    mmv::InstanceListRemove(&mmv_);
    g_bMmvInited = 0;
    EncoderEngineTest::TearDown();
  }
  // Capture and encoder open as the channel open leaves them, and started
  // when asked.
  void Open(uint32_t enType, bool bStarted)
  {
    mmv_.enCaptureType = enType;
    if (enType == MMV_CAPTURE_TYPE_DATA) {
      mmv_.fnGetData = MDGetData;
    }
    // The switches say what is wanted, the status bits what has been reached. Both parts are
    // marked as wanted before they are opened.
    mmv_.ulOpenSwitch = kCaptureBit | kEncoderBit;
    ASSERT_EQ(mmv::OpenCapture(&mmv_), 1u);
    ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
    mmv::EncoderSetRtcpParams(&mmv_, 0);
    // The test's own thread is entered as the net thread, which gives the field a valid handle
    // without starting one.
    mmv_.hNetThread = pthread_self();
    if (bStarted) {
      // The engine's encoder channel takes no constant-rate set-up, which a
      // camera asks for: the capture alone runs for one.
      mmv_.ulStartSwitch =
          enType == MMV_CAPTURE_TYPE_CAMERA ? kCaptureBit : kCaptureBit | kEncoderBit;
      if (enType != MMV_CAPTURE_TYPE_CAMERA) {
        ASSERT_EQ(mmv::StartEncoder(&mmv_), 1u);
      }
      ASSERT_EQ(mmv::StartCapture(&mmv_), 1u);
    }
  }
  void Close()
  {
    // The wishes are withdrawn before the parts close, so neither part is still marked as wanted
    // open or started while it goes down.
    mmv_.ulOpenSwitch = 0;
    mmv_.ulStartSwitch = 0;
    mmv::CloseEncoder(&mmv_);
    mmv::CloseCapture(&mmv_);
  }
  // The instance's own encoder settings as a codec record.
  MMV_CODEC SameCodec() const
  {
    MMV_CODEC c;
    // Leaves ulModifyMask and usHdCodec at 0, so a codec case asks for nothing beyond what its own
    // change sets.
    memset(&c, 0, sizeof(c));
    snprintf(c.acEncName, sizeof(c.acEncName), "H264");
    c.uiPayloadType = mmv_.uiPayloadType;
    c.uiWidth = mmv_.uiEncWidth;
    c.uiHeight = mmv_.uiEncHeight;
    c.usFrameRate = static_cast<uint16_t>(mmv_.uiEncFrameRate);
    c.uiBitRate = mmv_.uiBitRate;
    c.uiMinBitRate = mmv_.uiEncMinBitrate;
    c.uiMaxBitRate = mmv_.uiEncMaxBitrate;
    c.uiMinFrameRate = mmv_.uiMinFramerate;
    c.uiMinWidth = mmv_.uiMinWidth;
    c.uiMinHeight = mmv_.uiMinHeight;
    return c;
  }
  // Builds a channel record whose rates and limits differ from the instance's, such as a lowest
  // frame rate of 7 against 5, so a value that was not taken shows. The ladder count and
  // bVideoRateSubAux stay 0 until a test sets them.
  MMV_CHAN_PARAMS Chan(uint32_t uiWidth, uint32_t uiHeight, uint16_t usFps) const
  {
    MMV_CHAN_PARAMS c;
    memset(&c, 0, sizeof(c));
    c.uiEncWidth = uiWidth;
    c.uiEncHeight = uiHeight;
    c.usFrameRate = usFps;
    c.uiBitRate = 800;
    c.uiMinBitRate = 100;
    c.uiMaxBitRate = 1200;
    c.uiMinFrameRate = 7;
    c.usProfileLevel = 31;
    c.ulAuxFormatCap = 0x1234;
    c.bEnableTmmbr = 1;
    c.uiLineBandwidth = 3000;
    return c;
  }
  // Gives the offset of the first entry of an engine call at or after `from`, or npos when there
  // is none. Two offsets taken from the same start show which call came first.
  size_t CallAt(const std::string &name, size_t from) const
  {
    return ApiLog().find("Fxn IN: LVX_V_" + name, from);
  }

  // Gathers lines over the whole test until Clear, so a test that looks for a line in a loop has
  // to clear it first or count across all rounds.
  open_test::LogLines log_;
  MMV_INSTANCE mmv_;
};

// Most calls here are wrong in several ways at once, so the code that comes back tells which check
// ran first: 2 for the uninitialised library, 3 for the null handle, 4 for the null record, and 1
// for an instance that is not in the list.
TEST_F(ModifyTest, ChecksComeInOrder)
{
  MMV_DEVICE dev = {};
  MMV_CODEC codec = SameCodec();
  MMV_CHAN_PARAMS chan = Chan(640, 480, 30);
  MMV_INSTANCE stranger = NewInstance();
  const struct {
    const char *name;
    std::function<uint32_t(MMV_HANDLE, bool)> call;  // (handle, with a record)
    const char *nullRecord;
  } exports[] = {
      {"MMVModifyDevice",
       [&](MMV_HANDLE h, bool r) { return MMVModifyDevice(h, r ? &dev : nullptr); },
       "pstDevice is null!"},
      {"MMVModifyCodec",
       [&](MMV_HANDLE h, bool r) { return MMVModifyCodec(h, r ? &codec : nullptr, 1); },
       "pstCodec is null!"},
      {"MMVUpdateChanParams",
       [&](MMV_HANDLE h, bool r) { return MMVUpdateChanParams(h, r ? &chan : nullptr, 4); },
       "pstChanParams is null!"},
  };
  for (const auto &e : exports) {
    SCOPED_TRACE(e.name);
    g_bMmvInited = 0;
    EXPECT_EQ(e.call(nullptr, false), 2u);
    g_bMmvInited = 1;
    EXPECT_EQ(e.call(nullptr, false), 3u);
    EXPECT_EQ(e.call(&stranger, false), 4u);
    EXPECT_TRUE(log_.Has(e.nullRecord));
    EXPECT_EQ(e.call(&stranger, true), 1u);
  }
  // One line for each export, from its last call alone. A fourth would mean that the look-up ran
  // before the null record was refused.
  EXPECT_EQ(log_.With("can not find the instance!").size(), 3u);
  // Nothing is checked or read.
  g_bMmvInited = 0;
  EXPECT_EQ(MMVModifyTrans(nullptr, nullptr), 0u);
  g_bMmvInited = 1;
  EXPECT_EQ(MMVModifyTrans(&stranger, nullptr), 0u);
}

// Each row starts a running capture of type `from`, applies one device record and counts the
// engine's creates and starts. A changed source costs exactly one create, and an unchanged one
// keeps the very same handle.
TEST_F(ModifyTest, DeviceChangeDecidesTheSourceAndKeepsTheCaptureRunning)
{
  const struct {
    const char *name;
    uint32_t from;
    // The source is chosen by bits, and a record may carry several. 17 is 16 + 1 and the camera
    // bit wins. 20 is 16 + 4: on an air-aux capture it acts as a picture without a name, while a
    // data capture stays as it is.
    uint64_t flag;
    uint64_t id;
    uint32_t uni;
    const char *file;
    uint32_t to;
    bool changed;
  } cases[] = {
      {"same camera", MMV_CAPTURE_TYPE_CAMERA, 1, 0, 7, "", MMV_CAPTURE_TYPE_CAMERA, false},
      {"other camera index", MMV_CAPTURE_TYPE_CAMERA, 1, 1, 7, "", MMV_CAPTURE_TYPE_CAMERA, true},
      {"other camera identity", MMV_CAPTURE_TYPE_CAMERA, 1, 0, 8, "", MMV_CAPTURE_TYPE_CAMERA,
       true},
      // The index is compared whole: the high bits make another camera.
      {"camera index above 32 bits", MMV_CAPTURE_TYPE_CAMERA, 1, 0x100000000ull, 7, "",
       MMV_CAPTURE_TYPE_CAMERA, true},
      {"flag 17 is a camera", MMV_CAPTURE_TYPE_AIRAUX, 17, 1, 3, "", MMV_CAPTURE_TYPE_CAMERA, true},
      {"empty picture", MMV_CAPTURE_TYPE_AIRAUX, 4, 0, 0, "empty", MMV_CAPTURE_TYPE_EMPTY, true},
      {"picture without a name", MMV_CAPTURE_TYPE_AIRAUX, 4, 0, 0, "", MMV_CAPTURE_TYPE_DEFAULT,
       true},
      {"picture file", MMV_CAPTURE_TYPE_AIRAUX, 4, 0, 0, "/data/still.yuv",
       MMV_CAPTURE_TYPE_PICTURE, true},
      {"flag 20 on air-aux", MMV_CAPTURE_TYPE_AIRAUX, 20, 0, 0, "", MMV_CAPTURE_TYPE_DEFAULT, true},
      {"flag 20 on data", MMV_CAPTURE_TYPE_DATA, 20, 0, 0, "", MMV_CAPTURE_TYPE_DATA, false},
      {"data on data", MMV_CAPTURE_TYPE_DATA, 16, 0, 0, "", MMV_CAPTURE_TYPE_DATA, false},
      {"data on air-aux", MMV_CAPTURE_TYPE_AIRAUX, 16, 0, 0, "", MMV_CAPTURE_TYPE_DATA, true},
      {"no source bit", MMV_CAPTURE_TYPE_AIRAUX, 2, 0, 0, "", MMV_CAPTURE_TYPE_AIRAUX, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The instance is kept between rows and a camera row leaves its own index and identity in it,
    // 1 and 3 after flag 17, so both go back to the values the rows count on.
    mmv_.uiCaptureId = 0;
    mmv_.uniDeviceId = 7;
    Open(c.from, true);
    // The handle and the counts are read after Open, so its own create and start are not taken for
    // the device change's.
    const LVX_V_HANDLE before = mmv_.hCapture;
    const size_t creates = Calls("LVX_V_Capture_Create");
    const size_t starts = Calls("LVX_V_Capture_Start");
    MMV_DEVICE dev = {};
    dev.uiFlag = c.flag;
    dev.uiDeviceId = c.id;
    dev.uniDeviceId = c.uni;
    snprintf(dev.acFileInName, sizeof(dev.acFileInName), "%s", c.file);
    EXPECT_EQ(MMVModifyDevice(&mmv_, &dev), 0u);
    EXPECT_EQ(mmv_.enCaptureType, c.to);
    EXPECT_EQ(Calls("LVX_V_Capture_Create"), creates + (c.changed ? 1 : 0));
    // The empty picture has no engine start of its own.
    const bool engineStart = c.changed && c.to != MMV_CAPTURE_TYPE_EMPTY;
    EXPECT_EQ(Calls("LVX_V_Capture_Start"), starts + (engineStart ? 1 : 0));
    if (!c.changed) {
      EXPECT_EQ(mmv_.hCapture, before);
    }
    // Wanted open and started before, open and started after.
    EXPECT_NE(mmv_.hCapture, nullptr);
    EXPECT_EQ(mmv_.ulOpenedStatus & kCaptureBit, kCaptureBit);
    EXPECT_EQ(mmv::StartedStatus(&mmv_) & kCaptureBit, kCaptureBit);
    EXPECT_EQ(mmv_.ulStartSwitch & kCaptureBit, kCaptureBit);
    EXPECT_EQ(mmv_.bCaptureConnected, 1u);
    if (c.to == MMV_CAPTURE_TYPE_CAMERA) {
      // Only the low 32 bits are stored. Index 0x100000000 is kept as 0, the value held before,
      // and yet it counted as another camera.
      EXPECT_EQ(mmv_.uiCaptureId, static_cast<uint32_t>(c.id));
      EXPECT_EQ(mmv_.uniDeviceId, c.uni);
    }
    if (c.to == MMV_CAPTURE_TYPE_PICTURE) {
      EXPECT_STREQ(mmv_.acCaptureFile, c.file);
    }
    Close();
  }
}

// With index and identity equal the camera is not created anew. A new rotation reaches the engine
// through one parameter call, and a repeated one through none.
TEST_F(ModifyTest, SameCameraOnlyTakesANewRotation)
{
  mmv_.uiCaptureId = 1;
  mmv_.uniDeviceId = 5;
  Open(MMV_CAPTURE_TYPE_CAMERA, true);
  MMV_DEVICE dev = {};
  dev.uiFlag = MMV_DEVICE_CAMERA;
  dev.uiDeviceId = 1;
  dev.uniDeviceId = 5;
  dev.uiVideoOrient = 90;
  const size_t creates = Calls("LVX_V_Capture_Create");
  const size_t sets = Calls("LVX_V_Capture_SetParams");
  EXPECT_EQ(MMVModifyDevice(&mmv_, &dev), 0u);
  EXPECT_EQ(mmv_.uiRotation, 90u);
  EXPECT_TRUE(log_.Has("Rotation old:0, new:90"));
  EXPECT_EQ(Calls("LVX_V_Capture_Create"), creates);
  EXPECT_EQ(Calls("LVX_V_Capture_SetParams"), sets + 1);
  // The same rotation again changes nothing.
  EXPECT_EQ(MMVModifyDevice(&mmv_, &dev), 0u);
  EXPECT_EQ(Calls("LVX_V_Capture_SetParams"), sets + 1);
  // A rotation without the camera bit is not taken.
  dev.uiFlag = 0;
  // 180 differs from the stored 90, so a rotation taken without the camera bit would show.
  dev.uiVideoOrient = 180;
  EXPECT_EQ(MMVModifyDevice(&mmv_, &dev), 0u);
  EXPECT_EQ(mmv_.uiRotation, 90u);
}

TEST_F(ModifyTest, DeviceChangeKeepsAnUnstartedCaptureUnstarted)
{
  Open(MMV_CAPTURE_TYPE_AIRAUX, false);
  // The capture is open but not wanted started. The new source must be opened the same way, and
  // the start switch must come back as 0x02 exactly.
  mmv_.ulStartSwitch = kSecondPartBit;
  MMV_DEVICE dev = {};
  dev.uiFlag = MMV_DEVICE_DATA;
  dev.pResolutionFunc = WideSource;
  const size_t starts = Calls("LVX_V_Capture_Start");
  EXPECT_EQ(MMVModifyDevice(&mmv_, &dev), 0u);
  EXPECT_EQ(mmv_.enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_DATA));
  EXPECT_EQ(mmv_.fnGetData, &MDGetData);
  EXPECT_EQ(mmv_.pResolutionFunc, &WideSource);
  EXPECT_NE(mmv_.hCapture, nullptr);
  EXPECT_EQ(Calls("LVX_V_Capture_Start"), starts);
  EXPECT_EQ(mmv::StartedStatus(&mmv_) & kCaptureBit, 0u);
  EXPECT_EQ(mmv_.ulStartSwitch, kSecondPartBit);
  // The data picture is sized to the larger of the source and the encoder.
  EXPECT_EQ(mmv_.uiCaptureWidth, 800u);
  // Each side is chosen by itself: the width is the larger of 800 and 640, the height the larger
  // of 200 and 480.
  EXPECT_EQ(mmv_.uiCaptureHeight, 480u);
  EXPECT_EQ(mmv_.uiCaptureFrameRate, 30u);
}

// A file name that fills its field without an end is not read past it: the
// copy fails and the picture has no name.
TEST_F(ModifyTest, UnendedPictureNameIsRefusedWhole)
{
  Open(MMV_CAPTURE_TYPE_AIRAUX, false);
  // The second record lies behind the first and is filled with x too, so a read past the name
  // field would go on meeting x instead of an end.
  MMV_DEVICE dev[2];
  memset(dev, 'x', sizeof(dev));
  // Must follow the fill. An x is 0x78, which has neither the camera bit 1 nor the picture bit 4,
  // so the filled flag would not choose a picture.
  dev[0].uiFlag = MMV_DEVICE_PICTURE;
  EXPECT_EQ(MMVModifyDevice(&mmv_, &dev[0]), 0u);
  // An empty name would have given the default type, as in the device cases. Here the record's
  // name is not empty and only its copy fails, so the picture type stands.
  EXPECT_EQ(mmv_.enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_PICTURE));
  EXPECT_TRUE(log_.Has("strcpy_s fail!"));
  EXPECT_STREQ(mmv_.acCaptureFile, "");
}

TEST_F(ModifyTest, CodecChangeSendsOnlyWhatMatters)
{
  struct Case {
    const char *name;
    uint64_t ulSwitch;
    std::function<void(MMV_CODEC &)> change;
    // Whether both engine calls, the basic and the ARS parameters, are expected. A change can be
    // taken by the instance and still not be sent.
    bool sent;
    std::function<void(const MMV_INSTANCE &)> check;
  };
  const Case cases[] = {
      {"switch 0 changes nothing", 0,
       [](MMV_CODEC &c) {
         c.uiWidth = 320;
         // 0x02, 0x10 and 0x20 together, all the mask bits the other cases use, so it is the
         // switch alone that holds the change back.
         c.ulModifyMask = 0x32;
         c.usHdCodec = 1;
       },
       false,
       [](const MMV_INSTANCE &m) {
         EXPECT_EQ(m.uiEncWidth, 640u);
         EXPECT_EQ(m.bHDEncoder, 0u);
       }},
      {"only a codec name", 1,
       [](MMV_CODEC &c) {
         c.ulModifyMask = 0x10;
         snprintf(c.acEncName, sizeof(c.acEncName), "H264_HW");
         c.uiPayloadType = 120;
       },
       false,
       [](const MMV_INSTANCE &m) {
         EXPECT_EQ(m.iEncCodNo, 4);
         EXPECT_EQ(m.uiPayloadType, 120u);
       }},
      {"an unknown name keeps the codec, takes the payload type", 1,
       [](MMV_CODEC &c) {
         c.ulModifyMask = 0x10;
         snprintf(c.acEncName, sizeof(c.acEncName), "VP8");
         c.uiPayloadType = 121;
       },
       false,
       [](const MMV_INSTANCE &m) {
         EXPECT_EQ(m.iEncCodNo, 0);
         EXPECT_EQ(m.uiPayloadType, 121u);
       }},
      {"hardware use alone", 1,
       [](MMV_CODEC &c) {
         c.ulModifyMask = 0x20;
         // Any trace of the 2 is gone in the instance, which keeps a plain 1.
         c.usHdCodec = 2;
       },
       false, [](const MMV_INSTANCE &m) { EXPECT_EQ(m.bHDEncoder, 1u); }},
      {"lowest rate 1 keeps the instance's", 1,
       [](MMV_CODEC &c) {
         c.ulModifyMask = 0x02;
         c.uiMinFrameRate = 1;
       },
       false, [](const MMV_INSTANCE &m) { EXPECT_EQ(m.uiMinFramerate, 5u); }},
      {"lowest rate without its mask bit", 1, [](MMV_CODEC &c) { c.uiMinFrameRate = 9; }, false,
       [](const MMV_INSTANCE &m) { EXPECT_EQ(m.uiMinFramerate, 5u); }},
      {"lowest rate with its mask bit", 1,
       [](MMV_CODEC &c) {
         c.ulModifyMask = 0x02;
         c.uiMinFrameRate = 9;
       },
       true, [](const MMV_INSTANCE &m) { EXPECT_EQ(m.uiMinFramerate, 9u); }},
      {"a new size", 1,
       [](MMV_CODEC &c) {
         // The mask stays 0 here: size and highest bit rate are taken without a bit of their own.
         c.uiWidth = 320;
         c.uiHeight = 240;
         c.uiMaxBitRate = 900;
       },
       true,
       [](const MMV_INSTANCE &m) {
         EXPECT_EQ(m.uiEncWidth, 320u);
         EXPECT_EQ(m.uiEncHeight, 240u);
         EXPECT_EQ(m.uiEncMaxBitrate, 900u);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(MMV_CAPTURE_TYPE_AIRAUX, true);
    MMV_CODEC codec = SameCodec();
    c.change(codec);
    // Cleared after Open, so a "nothing different" line left by the case before cannot answer for
    // this one.
    log_.Clear();
    const size_t params = Calls("LVX_V_Encoder_SetParams");
    const size_t ars = Calls("LVX_V_Encoder_SetArsParams");
    EXPECT_EQ(MMVModifyCodec(&mmv_, &codec, c.ulSwitch), 0u);
    // Compares with "more than before" because the number of engine calls per change is not fixed
    // here.
    EXPECT_EQ(Calls("LVX_V_Encoder_SetParams") > params, c.sent);
    EXPECT_EQ(Calls("LVX_V_Encoder_SetArsParams") > ars, c.sent);
    // The line belongs to a comparison that found nothing to send. With switch 0 no such
    // comparison is reported, so the line must be missing there too.
    EXPECT_EQ(log_.Has("err>nothing different"), c.ulSwitch == 1 && !c.sent);
    c.check(mmv_);
    Close();
    // Assigning over the member keeps its address, so the list entry still finds it. Close has to
    // come first, or the open handles would be overwritten.
    mmv_ = NewInstance();
    mmv_.uiNoCap = 1;
    mmv_.uiKeyFrameInterval = 30;
  }
  // Without an encoder channel the change is refused.
  MMV_CODEC codec = SameCodec();
  EXPECT_EQ(MMVModifyCodec(&mmv_, &codec, 1), 1u);
  EXPECT_TRUE(log_.Has("err>OnModifyEncoder:ret(1)"));
  // Switch 0 asks for nothing, so it succeeds even though there is no encoder.
  EXPECT_EQ(MMVModifyCodec(&mmv_, &codec, 0), 0u);
}

TEST_F(ModifyTest, ChannelUpdateOrdersItsSetUpAndRestartsARunningCapture)
{
  Open(MMV_CAPTURE_TYPE_AIRAUX, true);
  for (uint32_t bSubAux : {1u, 0u}) {
    SCOPED_TRACE(bSubAux);
    MMV_CHAN_PARAMS chan = Chan(640, 480, 30);
    chan.bVideoRateSubAux = bSubAux;
    // Marks the end of the API log before the update, so the calls of Open and of the earlier
    // round are not found.
    const size_t from = ApiLog().size();
    EXPECT_EQ(MMVUpdateChanParams(&mmv_, &chan, 4), 0u);
    EXPECT_EQ(mmv_.bVideoRateSubAux, bSubAux);
    const size_t basic = CallAt("Encoder_SetParams", from);
    const size_t ars = CallAt("Encoder_SetArsParams", from);
    ASSERT_NE(basic, std::string::npos);
    ASSERT_NE(ars, std::string::npos);
    // With the flag at 1 the basic parameters go first, with 0 the ARS parameters do.
    EXPECT_EQ(basic < ars, bSubAux == 1);
  }
  EXPECT_EQ(mmv_.uiBitRate, 800u);
  EXPECT_EQ(mmv_.uiEncMinBitrate, 100u);
  EXPECT_EQ(mmv_.uiEncMaxBitrate, 1200u);
  EXPECT_EQ(mmv_.uiMinFramerate, 7u);
  EXPECT_EQ(mmv_.uiProfileLevel, 31u);
  EXPECT_EQ(mmv_.ulAuxFormatCap, 0x1234u);
  EXPECT_EQ(mmv_.bEnableTmmbr, 1u);
  EXPECT_EQ(mmv_.uiLineBandwidth, 3000u);

  // The capture follows the new size. A running capture restarts when the
  // new size is larger than the engine's; the engine keeps no size for an
  // external handle (it reads back 0x0), so every update restarts a running
  // capture and none restarts a stopped one.
  const struct {
    uint32_t width;
    uint32_t height;
    uint16_t fps;
    bool started;
  } sizes[] = {{1280, 720, 30, true}, {640, 360, 15, true}, {1920, 1080, 30, false}};
  for (const auto &s : sizes) {
    SCOPED_TRACE(s.width);
    if (!s.started) {
      // Only the library's own started bit is cleared, and that bit decides about the restart.
      mmv::ClearStartedBits(&mmv_, kCaptureBit);
    }
    MMV_CHAN_PARAMS chan = Chan(s.width, s.height, s.fps);
    const size_t stops = Calls("LVX_V_Capture_Stop");
    const size_t starts = Calls("LVX_V_Capture_Start");
    log_.Clear();
    EXPECT_EQ(MMVUpdateChanParams(&mmv_, &chan, 4), 0u);
    EXPECT_TRUE(log_.Has("old resolution is 0x0@0fps"));
    EXPECT_EQ(log_.Has("resolution change bigger! need restart"), s.started);
    // A restart is one stop and one start. 640x360 restarts as well, though the size before it was
    // 1280x720, because the comparison is with the 0x0 read back.
    EXPECT_EQ(Calls("LVX_V_Capture_Stop"), stops + (s.started ? 1 : 0));
    EXPECT_EQ(Calls("LVX_V_Capture_Start"), starts + (s.started ? 1 : 0));
    // What was handed to the engine's external handle.
    EXPECT_TRUE(log_.Has("Capture Param is " + std::to_string(s.width) + "x" +
                         std::to_string(s.height) + " @" + std::to_string(s.fps) + "fps"));
    EXPECT_EQ(mmv_.uiEncWidth, s.width);
    EXPECT_EQ(mmv_.uiCaptureHeight, s.height);
    EXPECT_EQ(mmv_.uiCaptureFrameRate, s.fps);
  }
}

TEST_F(ModifyTest, ChannelUpdateKeepsTheLadderToItsRungs)
{
  Open(MMV_CAPTURE_TYPE_AIRAUX, false);
  MMV_CHAN_PARAMS chan = Chan(640, 480, 30);
  for (uint32_t i = 0; i < MMV_MAX_RESOLUTION_NUM; i++) {
    // Gives falling rungs: 640x480 at 1000, 576x432 at 900, 512x384 at 800 and 448x336 at 700. All
    // differ, so a swapped or missing rung fails the comparison.
    chan.astResolution[i].uiWidth = 640 - 64 * i;
    chan.astResolution[i].uiHeight = 480 - 48 * i;
    chan.astResolution[i].uiMaxBitRate = 1000 - 100 * i;
  }
  // A count past the four rungs is cut to them, as the open cuts it.
  chan.uiResolutionAdjNum = 9;
  EXPECT_EQ(MMVUpdateChanParams(&mmv_, &chan, 4), 0u);
  EXPECT_EQ(mmv_.uiResolutionAdjNum, 4u);
  EXPECT_EQ(memcmp(mmv_.astResolution, chan.astResolution, sizeof(chan.astResolution)), 0);
  EXPECT_TRUE(log_.Has("err>resolution ladder of 9 rungs cut to 4"));

  // The record still carries its four rungs. A count of 0 must clear the stored ladder, not just
  // its count.
  chan.uiResolutionAdjNum = 0;
  EXPECT_EQ(MMVUpdateChanParams(&mmv_, &chan, 4), 0u);
  EXPECT_EQ(mmv_.uiResolutionAdjNum, 0u);
  const MMV_RESOLUTION cleared[MMV_MAX_RESOLUTION_NUM] = {};
  EXPECT_EQ(memcmp(mmv_.astResolution, cleared, sizeof(cleared)), 0);

  // A capture step that fails (a started capture the engine cannot stop)
  // fails the update; the settings stay taken.
  mmv_.ulOpenSwitch &= ~kCaptureBit;
  ASSERT_EQ(mmv::CloseCapture(&mmv_), 1u);
  // Set by hand after the close, which gives a capture that counts as started but has nothing the
  // engine could stop.
  mmv::SetStartedBits(&mmv_, kCaptureBit);
  MMV_CHAN_PARAMS larger = Chan(1280, 720, 30);
  EXPECT_EQ(MMVUpdateChanParams(&mmv_, &larger, 4), 1u);
  EXPECT_TRUE(log_.Has("err>CaptureSetParams:ret(1)"));
  EXPECT_EQ(mmv_.uiEncWidth, 1280u);
  // Takes the hand-set bit back, so the Close below does not meet a capture that only seems to
  // run.
  mmv::ClearStartedBits(&mmv_, kCaptureBit);

  // Another switch changes nothing; no encoder channel refuses.
  MMV_CHAN_PARAMS other = Chan(320, 240, 15);
  EXPECT_EQ(MMVUpdateChanParams(&mmv_, &other, 1), 0u);
  EXPECT_EQ(mmv_.uiEncWidth, 1280u);
  Close();
  // Without an encoder the update is refused before the size is taken, so 1280 stays. The failed
  // capture step above came later, when the new size was already in the instance.
  EXPECT_EQ(MMVUpdateChanParams(&mmv_, &other, 4), 1u);
  EXPECT_TRUE(log_.Has("err>UpdateChnEncoderParams:ret(1)"));
  EXPECT_EQ(mmv_.uiEncWidth, 1280u);
}

}  // namespace
}  // namespace mmv_test
