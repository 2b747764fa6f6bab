// The capability queries without an engine running: the device ID against zlib's
// CRC-32, the codec answers, the empty capture list, the null records, and the
// camera questions the engine refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>

#include <string>

#include "log_events.h"
#include "mmv_api.h"
#include "mmv_caps.h"
#include "mmv_report_names.h"
#include "mmv_state.h"

namespace {

// The expected ID, from zlib: the complement undoes the CRC's final inversion and the mask clears
// bit 31. An empty string would give 0x7FFFFFFF here, not the 0 the library answers, so that case
// is checked without this helper.
uint32_t ZlibDeviceId(const std::string &id)
{
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(id.data()), static_cast<uInt>(id.size())));
  return ~crc & 0x7FFFFFFFu;
}

// Hands the ID over in a buffer of the full camera ID size, because the function under test may
// write to the buffer's last byte.
uint32_t DeviceId(const std::string &id)
{
  char acId[LVX_V_CAMERA_ID_SIZE];
  memset(acId, 'z', sizeof(acId));
  // A shorter ID is copied with its terminator and leaves 'z' behind it, so reading past the end
  // would change the result. An ID that fills the buffer or exceeds it is cut and gets no
  // terminator.
  memcpy(acId, id.data(), id.size() < sizeof(acId) ? id.size() + 1 : sizeof(acId));
  return mmv::MMVGetDeviceIDFromName(acId);
}

TEST(CaptureCaps, DeviceIdIsTheUninvertedCrcWithoutBit31)
{
  // A fixed value keeps the test from resting on the zlib helper alone: the CRC 0x352441C2 inverts
  // to 0xCADBBE3D, and without bit 31 that is 0x4ADBBE3D.
  EXPECT_EQ(DeviceId("abc"), 0x4ADBBE3Du);
  std::string longId;
  for (int i = 0; longId.size() < LVX_V_CAMERA_ID_SIZE - 1; ++i) {
    longId += "camera2/" + std::to_string(i) + ";";
  }
  // The loop appends whole pieces and can overshoot; the cut leaves the longest ID that still has
  // room for its terminator.
  longId.resize(LVX_V_CAMERA_ID_SIZE - 1);
  // The fourth ID has bytes above 0x7F, which would go wrong if a signed char were widened with
  // its sign.
  const std::string ids[] = {"abc", "0", "Camera 1, Facing front",
                             "\xC3\xA9\xE6\x91\x84\xE5\x83\x8F\xFF\x80", longId};
  for (const std::string &id : ids) {
    // The long ID is shortened for the trace only.
    SCOPED_TRACE(id.substr(0, 32));
    const uint32_t uiId = DeviceId(id);
    EXPECT_EQ(uiId, ZlibDeviceId(id));
    EXPECT_EQ(uiId & 0x80000000u, 0u);
  }
  open_test::LogLines log;
  // An empty ID is answered with 0 and a log line instead of a hash.
  EXPECT_EQ(DeviceId(""), 0u);
  EXPECT_TRUE(log.Has("GetDeviceIDFromName, DeviceName=NULL"));
}

// The function puts a terminator into the caller's own buffer, so the last 'q' is lost and one
// character fewer than the buffer size is hashed.
TEST(CaptureCaps, AnUnterminatedIdEndsAtItsLastByte)
{
  char acId[LVX_V_CAMERA_ID_SIZE];
  memset(acId, 'q', sizeof(acId));
  EXPECT_EQ(mmv::MMVGetDeviceIDFromName(acId),
            ZlibDeviceId(std::string(LVX_V_CAMERA_ID_SIZE - 1, 'q')));
  EXPECT_EQ(acId[LVX_V_CAMERA_ID_SIZE - 1], '\0');
}

// The count says two, yet only ID 0 fills a record. ID 1 is in range but not found, and from 2 on
// the ID is invalid, with a different result code.
TEST(CaptureCaps, TwoCodecsOfWhichOnlyH264Answers)
{
  uint32_t uiCount = 7;
  EXPECT_EQ(MMVGetCodecsCount(&uiCount), MMV_OK);
  EXPECT_EQ(uiCount, 2u);

  struct {
    uint8_t hwEncoder;
    // The decoder flag is the caller's and comes back as it was given, even a value such as
    // 0x5A5A; only the encoder flag follows the global.
    uint16_t callersDecoderFlag;
  } const cases[] = {{0, 0x5A5A}, {1, 1}};
  // The flag is global to the process, so it is put back after the loop for the tests that follow.
  const uint8_t saved = g_bH264HwEncoder.load();
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.hwEncoder));
    g_bH264HwEncoder = c.hwEncoder;
    MMV_CODEC_CAPS stCaps;
    memset(&stCaps, 0xEE, sizeof(stCaps));
    stCaps.usHardDecoder = c.callersDecoderFlag;
    open_test::LogLines log;
    ASSERT_EQ(MMVGetCodecCaps(0, &stCaps), MMV_OK);
    EXPECT_STREQ(stCaps.acCodecName, "H264");
    EXPECT_EQ(stCaps.uiPayloadType, 106u);
    EXPECT_EQ(stCaps.usHardEncoder, c.hwEncoder);
    EXPECT_EQ(stCaps.usHardDecoder, c.callersDecoderFlag);
    EXPECT_TRUE(log.Has("pt:106, name:H264, hd-encoder:" + std::to_string(c.hwEncoder) +
                        ", hd-decoder:" + std::to_string(c.callersDecoderFlag)));
  }
  g_bH264HwEncoder = saved;

  struct {
    uint32_t id;
    uint32_t result;
    const char *line;
  } const refused[] = {
      {1, MMV_ERR_FAILED, "uiCodecID is not found!"},
      {2, MMV_ERR_NULL_PARAM, "uiCodecID is invalid!"},
      {0xFFFFFFFFu, MMV_ERR_NULL_PARAM, "uiCodecID is invalid!"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.id);
    MMV_CODEC_CAPS stCaps;
    // The filler proves that a refusal leaves the payload type untouched.
    memset(&stCaps, 0xEE, sizeof(stCaps));
    open_test::LogLines log;
    EXPECT_EQ(MMVGetCodecCaps(c.id, &stCaps), c.result);
    EXPECT_TRUE(log.Has(c.line));
    EXPECT_EQ(stCaps.uiPayloadType, 0xEEEEEEEEu) << "a refused codec writes nothing";
  }
}

TEST(CaptureCaps, NoCaptureDevices)
{
  // Starts at 3 so that the 0 must come from the call.
  uint32_t uiCount = 3;
  EXPECT_EQ(MMVGetCaptureCount(&uiCount), MMV_OK);
  EXPECT_EQ(uiCount, 0u);
}

// A null record wins over a bad codec ID: ID 2 alone would give the same result code, so the log
// line is what shows which check answered.
TEST(CaptureCaps, NullRecordsAreRefusedFirst)
{
  const uint8_t saved = g_bMmvInited.load();
  // The library has to count as initialised here, since the init check can come before the null
  // check, as the next test shows.
  g_bMmvInited = 1;
  const struct {
    const char *name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    uint32_t (*call)();
    const char *line;
  } cases[] = {
      {"codecs count", [] { return MMVGetCodecsCount(nullptr); }, "puiCodecsCount is null!"},
      {"codec caps 1", [] { return MMVGetCodecCaps(1, nullptr); }, "pstCodecCaps is null!"},
      {"codec caps 2", [] { return MMVGetCodecCaps(2, nullptr); }, "pstCodecCaps is null!"},
      {"capture count", [] { return MMVGetCaptureCount(nullptr); }, "err>input error"},
      {"capture caps count", [] { return MMVGetCaptureCapsCount(nullptr); },
       "pstCaptureInfo is null!"},
      {"enum capture caps", [] { return MMVEnumCaptureCaps(0, 0, nullptr); }, "pstCaps is null!"},
      {"capture caps", [] { return MMVGetCaptureCaps(0, nullptr); }, "pstDeviceCaps is null!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    open_test::LogLines log;
    EXPECT_EQ(c.call(), MMV_ERR_NULL_PARAM);
    EXPECT_TRUE(log.Has(c.line));
    // The null check must answer before the engine is asked for a camera.
    EXPECT_FALSE(log.Has("LVX_V_Engine_EnumCamera"));
  }
  g_bMmvInited = saved;
}

// The engine is not running, so it refuses every camera question.
TEST(CaptureCaps, ARefusedCameraEnumerationGivesOne)
{
  const uint8_t saved = g_bMmvInited.load();
  g_bMmvInited = 0;
  {
    open_test::LogLines log;
    MMV_CAPTURE_CAPS stCaps = {1, 2, 3};
    EXPECT_EQ(MMVEnumCaptureCaps(0, 0, &stCaps), MMV_ERR_UNINIT);
    EXPECT_TRUE(log.Has("mmv is uninit!"));
    // Not being initialised is reported ahead of the null record.
    EXPECT_EQ(MMVEnumCaptureCaps(0, 0, nullptr), MMV_ERR_UNINIT);
  }
  // From here the init check passes and the refusal comes from the engine.
  g_bMmvInited = 1;
  open_test::LogLines log;
  MMV_CAPTURE_INFO stInfo;
  memset(&stInfo, 0, sizeof(stInfo));
  // A failed enumeration must leave the caller's count at 9.
  stInfo.uiCapsCount = 9;
  EXPECT_EQ(MMVGetCaptureCapsCount(&stInfo), MMV_ERR_FAILED);
  EXPECT_EQ(stInfo.uiCapsCount, 9u);
  EXPECT_TRUE(log.Has("err>LVX_V_Engine_EnumCamera:ret("));

  MMV_CAPTURE_CAPS stCaps = {1, 2, 3};
  EXPECT_EQ(MMVEnumCaptureCaps(0, 0, &stCaps), MMV_ERR_FAILED);
  EXPECT_EQ(stCaps.uiWidth, 1u);

  MMV_DEVICE_CAPS stDevice;
  // Unlike the two queries above, this one does change the record on failure: it empties the name.
  memset(&stDevice, 'n', sizeof(stDevice));
  EXPECT_EQ(MMVGetCaptureCaps(0, &stDevice), MMV_ERR_FAILED);
  EXPECT_EQ(stDevice.acName[0], '\0');
  EXPECT_TRUE(log.Has("LVX_V_Engine_EnumCamera fail! ret("));
  g_bMmvInited = saved;
}

// The names themselves are the report names' test; here the log line of a size
// that has none.
TEST(CaptureCaps, OnlyASizeOutOfRangeIsLogged)
{
  // The first two sizes are ordinary and pass silently. A negative side and a side of 65536, one
  // more than 16 bits can hold, are each logged.
  const struct {
    int32_t width;
    int32_t height;
    bool logged;
  } cases[] = {{1366, 768, false}, {1280, 960, false}, {-1, 240, true}, {640, 65536, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    char acName[kMmvFrameSizeNameLen];
    open_test::LogLines log;
    VideoGetFrameSize(c.width, c.height, acName);
    EXPECT_EQ(log.Has("err>input error"), c.logged);
  }
}

}  // namespace
