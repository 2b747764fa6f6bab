// Instances and the channel open over the real engine: the handle checks, the
// instance list, what the open copies from the record, the open switch, the
// media sockets and the worker threads it starts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <thread>

#include "mmv_bitmap_source.h"
#include "mmv_instance_list.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "mmv_thread_close.h"
#include "open_fixture.h"

namespace {

using open_test::AirAuxRecord;
using open_test::DataRecord;
using open_test::Dotted;
using open_test::EventLog;
using open_test::Instance;
using open_test::LogLines;

// Bits of the open switch, which can be joined: both together are 12. Bit 1, used as a plain
// number below, is the capture.
constexpr uint32_t kEncoder = 4;
constexpr uint32_t kDecoder = 8;

// A later open of an instance that keeps the sockets its first open made:
// they come back as the caller's record, as a media service that kept them
// would pass them.
uint32_t Reopen(MMV_INSTANCE *pstMmv, MMV_OPEN_PARAMS stParams, uint32_t uiSwitch)
{
  // The record came by value, so the caller's copy keeps its own socket pointer. Without this
  // pointer a second open of an instance with its own sockets is refused with 1. An air-aux
  // instance has no sockets, so null is passed on.
  stParams.pstMediaSocket = pstMmv->pstMediaSocket;
  const uint32_t uiRet = MMVOpenWithSwitch(pstMmv, &stParams, uiSwitch);
  pstMmv->bSocketByCaller = 0;  // still the instance's own: released with it
  return uiRet;
}

// The library answers as if MMVExit had run while this lives.
class NotInited {
 public:
  // Only the flag changes; the engine and the instances stay up. The old value returns at the end
  // of the scope, even when a failed ASSERT leaves the test early, so later tests find the library
  // initialised.
  NotInited() : saved_(g_bMmvInited.load())
  {
    g_bMmvInited = 0;
  }
  ~NotInited()
  {
    g_bMmvInited = saved_;
  }

 private:
  uint8_t saved_;
};

// Every export with a handle: init flag first, then the null handle, then the list.
TEST(HandleChecks, InitThenNullThenList)
{
  LogLines log;
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  // A real address that was never entered in the instance list, which is what a handle kept after
  // its close looks like to the checks.
  MMV_INSTANCE stStale{};
  struct Case {
    const char *name;
    bool bInited;
    MMV_HANDLE hMmv;
    uint32_t uiOpen, uiStart, uiStop;
    const char *pszStartLine, *pszStopLine;
  };
  // Both rows without init give 2 whatever the handle is, which shows that the flag is looked at
  // first. With init up, a null handle gives 4 from the open but 3 from start and stop, and an
  // unlisted one gives 1 from all three.
  const Case cases[] = {
      {"uninit with a null handle", false, nullptr, 2, 2, 2, "mmv is uninit!", "mmv is uninit!"},
      {"uninit with a stale handle", false, &stStale, 2, 2, 2, "mmv is uninit!", "mmv is uninit!"},
      {"null handle", true, nullptr, 4, 3, 3, "hMmv is null!", "pstMmv is null!"},
      {"stale handle", true, &stStale, 1, 1, 1, "can not find the instance!",
       "can not find the instance!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Holds the flag down until the end of this iteration, or holds nothing in the rows that want
    // the library up.
    std::unique_ptr<NotInited> uninit(c.bInited ? nullptr : new NotInited);
    log.Clear();
    EXPECT_EQ(c.uiOpen, MMVOpenWithSwitch(c.hMmv, &stParams, kEncoder));
    EXPECT_EQ(c.uiStart, MMVStartWithSwitch(c.hMmv, kEncoder));
    EXPECT_TRUE(log.Has(c.pszStartLine));
    // Cleared between start and stop because three of the rows expect the same text from both; the
    // line of the start would otherwise satisfy the check of the stop.
    log.Clear();
    EXPECT_EQ(c.uiStop, MMVStopWithSwitch(c.hMmv, kEncoder));
    EXPECT_TRUE(log.Has(c.pszStopLine));
  }
  Instance inst;
  EXPECT_EQ(4u, MMVOpenWithSwitch(inst.get(), nullptr, kEncoder)) << "null record";
  {
    NotInited uninit;
    MMV_HANDLE hMmv = nullptr;
    EXPECT_EQ(2u, MMVOpenChannel(&hMmv));
    // The flag comes before the argument here too: a null pointer gives 2 while the library is
    // down and 4 below, once the flag is back.
    EXPECT_EQ(2u, MMVOpenChannel(nullptr));
  }
  EXPECT_EQ(4u, MMVOpenChannel(nullptr));
}

TEST(OpenChannel, ReopenKeepsTheInstanceAStaleHandleGetsANewOne)
{
  // The id the next new instance will get. Reopening a listed instance uses up no id, so the
  // second new instance below gets this value plus 1.
  const uint32_t uiFirst = g_uiMmvNextId;
  MMV_HANDLE hMmv = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&hMmv));
  auto *pstFirst = static_cast<MMV_INSTANCE *>(hMmv);
  EXPECT_EQ(uiFirst, pstFirst->uiId);
  EXPECT_EQ(1500u, pstFirst->uiMtu);
  EXPECT_EQ(255u, pstFirst->uiCabac);
  // No capture type is chosen until the first open with a record.
  EXPECT_EQ(0u, pstFirst->enCaptureType);

  LogLines log;
  ASSERT_EQ(0u, MMVOpenChannel(&hMmv));
  EXPECT_EQ(pstFirst, hMmv) << "an instance in the list is kept";
  EXPECT_TRUE(log.Has("reopening!!!!!!"));

  MMV_INSTANCE stStale{};
  MMV_HANDLE hStale = &stStale;
  ASSERT_EQ(0u, MMVOpenChannel(&hStale));
  EXPECT_NE(&stStale, hStale) << "a value not in the list is replaced";
  auto *pstSecond = static_cast<MMV_INSTANCE *>(hStale);
  EXPECT_EQ(uiFirst + 1, pstSecond->uiId);
  EXPECT_EQ(1u, mmv::CheckInstance(pstFirst));
  EXPECT_EQ(1u, mmv::CheckInstance(pstSecond));
  EXPECT_EQ(0u, mmv::CheckInstance(&stStale));
  EXPECT_EQ(0u, mmv::CheckInstance(nullptr));
  // These instances are held by plain pointers rather than by Instance, so the test ends both
  // itself.
  open_test::Dispose(pstFirst);
  open_test::Dispose(pstSecond);
}

// Kind 1 always opens camera 0, and says so in the caller's record.
TEST(OpenWithSwitch, CameraKindResetsTheCallersDeviceId)
{
  Instance inst;
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  stParams.uiFlag = MMV_DEVICE_CAMERA;
  stParams.uiDeviceId = 2;
  // Kept apart from uiDeviceId: the open sets uiDeviceId from 2 to 0 for a camera but takes 77
  // over unchanged.
  stParams.uniDeviceId = 77;
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, 0));
  EXPECT_EQ(0u, stParams.uiDeviceId);
  EXPECT_EQ(uint32_t{MMV_CAPTURE_TYPE_CAMERA}, inst->enCaptureType);
  EXPECT_EQ(0u, inst->uiCaptureId);
  EXPECT_EQ(77u, inst->uniDeviceId);
}

TEST(OpenWithSwitch, CaptureTypeOfTheFirstOpen)
{
  struct Case {
    uint64_t uiFlag;
    const char *pszFile;
    bool bAirAux;
    uint32_t enType;
  };
  // For a picture the file name decides: no name gives the default type, the word "empty" the
  // empty type and a path the picture type. An unknown flag such as 7 also gives the default. A
  // send function outweighs both flag and name, as the last two rows show.
  const Case cases[] = {
      {MMV_DEVICE_DATA, "", false, MMV_CAPTURE_TYPE_DATA},
      {MMV_DEVICE_PICTURE, "", false, MMV_CAPTURE_TYPE_DEFAULT},
      {MMV_DEVICE_PICTURE, "empty", false, MMV_CAPTURE_TYPE_EMPTY},
      {MMV_DEVICE_PICTURE, "/sdcard/slide.yuv", false, MMV_CAPTURE_TYPE_PICTURE},
      {MMV_DEVICE_CAMERA, "", false, MMV_CAPTURE_TYPE_CAMERA},
      {7, "", false, MMV_CAPTURE_TYPE_DEFAULT},
      {MMV_DEVICE_DATA, "", true, MMV_CAPTURE_TYPE_AIRAUX},
      {MMV_DEVICE_PICTURE, "/sdcard/slide.yuv", true, MMV_CAPTURE_TYPE_AIRAUX},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.uiFlag) + " '" + c.pszFile + "'" + (c.bAirAux ? " air-aux" : ""));
    Instance inst;
    MMV_OPEN_PARAMS stParams = c.bAirAux ? AirAuxRecord() : DataRecord(MMV_MEDIA_TYPE_VIDEO);
    stParams.uiFlag = c.uiFlag;
    snprintf(stParams.acFileInName, sizeof(stParams.acFileInName), "%s", c.pszFile);
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, 0));
    EXPECT_EQ(c.enType, inst->enCaptureType);
    if (c.enType == MMV_CAPTURE_TYPE_PICTURE) {
      EXPECT_STREQ(c.pszFile, inst->acCaptureFile);
    }
    // The data function follows the flag and not the resulting type, so the air-aux row opened
    // with the data flag has it as well.
    if (c.uiFlag == MMV_DEVICE_DATA) {
      EXPECT_EQ(&MDGetData, inst->fnGetData);
    }
    EXPECT_EQ(c.bAirAux ? stParams.fnAirAuxSendFunc : nullptr, inst->fnAirAuxSendFunc);
  }
}

// A later open keeps a picture of the same file and a data source; any other
// device replaces the capture and adds the capture bit to the switch it ORs in.
TEST(OpenWithSwitch, LaterOpenReplacesOrKeepsTheCapture)
{
  struct Case {
    const char *name;
    uint64_t uiFirstFlag;
    bool bAirAux;
    uint64_t uiLaterFlag;
    const char *pszLaterFile;
    uint32_t enAfter;
    const char *pszLine;
  };
  // The numbers in the log lines are capture types: 2 empty, 3 camera, 4 picture, 5 data and 6
  // air-aux. Air-aux given data is replaced although the type stays 6, because the later record
  // still carries the send function; given a picture, it becomes 2 in spite of that function.
  const Case cases[] = {
      {"same picture", MMV_DEVICE_PICTURE, false, MMV_DEVICE_PICTURE, "/a.yuv",
       MMV_CAPTURE_TYPE_PICTURE, "same picture"},
      {"other picture", MMV_DEVICE_PICTURE, false, MMV_DEVICE_PICTURE, "/b.yuv",
       MMV_CAPTURE_TYPE_PICTURE, "capture change:from 4 to 4"},
      {"data again", MMV_DEVICE_DATA, false, MMV_DEVICE_DATA, "", MMV_CAPTURE_TYPE_DATA, nullptr},
      {"data to camera", MMV_DEVICE_DATA, false, MMV_DEVICE_CAMERA, "", MMV_CAPTURE_TYPE_CAMERA,
       "capture change:from 5 to 3"},
      {"air-aux given data", MMV_DEVICE_DATA, true, MMV_DEVICE_DATA, "", MMV_CAPTURE_TYPE_AIRAUX,
       "capture change:from 6 to 6"},
      {"air-aux given a picture", MMV_DEVICE_DATA, true, MMV_DEVICE_PICTURE, "empty",
       MMV_CAPTURE_TYPE_EMPTY, "capture change:from 6 to 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Instance inst;
    MMV_OPEN_PARAMS stParams = c.bAirAux ? AirAuxRecord() : DataRecord(MMV_MEDIA_TYPE_AUX);
    stParams.uiFlag = c.uiFirstFlag;
    snprintf(stParams.acFileInName, sizeof(stParams.acFileInName), "/a.yuv");
    // The capture bit is passed along with the encoder bit, and the handle the first open leaves
    // is what a kept capture is compared with below.
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, 1 | kEncoder));
    const LVX_V_HANDLE hFirst = inst->hCapture;
    ASSERT_NE(nullptr, hFirst);
    LogLines log;
    MMV_OPEN_PARAMS stLater = stParams;
    stLater.uiFlag = c.uiLaterFlag;
    snprintf(stLater.acFileInName, sizeof(stLater.acFileInName), "%s", c.pszLaterFile);
    ASSERT_EQ(0u, Reopen(inst.get(), stLater, kEncoder));
    EXPECT_EQ(c.enAfter, inst->enCaptureType);
    // The 14 characters are the length of "capture change"; the "same picture" line and the row
    // without a line both mean that the capture is kept.
    const bool bReplaced = c.pszLine != nullptr && strncmp(c.pszLine, "capture change", 14) == 0;
    if (c.pszLine != nullptr) {
      EXPECT_TRUE(log.Has(c.pszLine));
    }
    EXPECT_EQ(bReplaced, log.Has("LVX_V_Capture_Delete")) << "the old capture goes";
    if (!bReplaced) {
      EXPECT_EQ(hFirst, inst->hCapture);
    }
    // The later open passes 4, and a replaced capture adds 1, so the work is 5 in both air-aux
    // rows. The other instances already have all 32 low bits set by their first open, and ORing 4
    // or 5 into 0xFFFFFFFF changes nothing.
    const uint64_t ulWork = kEncoder | (bReplaced ? 1u : 0u);
    EXPECT_EQ(c.bAirAux ? ulWork : (0xFFFFFFFFull | ulWork), inst->ulOpenSwitch);
  }
}

TEST(OpenWithSwitch, PreviewWhenBothAddressesMatchAndNoSideForbidsIt)
{
  // A preview needs equal local and remote addresses and neither of the two forbidding flags; each
  // row after the first breaks one of these conditions. The ports differ in all rows, so they play
  // no part.
  struct Case {
    const char *pszLocal, *pszRemote;
    uint32_t bEncNoPreview, bDecNoPreview;
    bool bPreview;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", 0, 0, true},
      {"127.0.0.1", "127.0.0.2", 0, 0, false},
      {"127.0.0.1", "127.0.0.1", 1, 0, false},
      {"127.0.0.1", "127.0.0.1", 0, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pszLocal) + " " + c.pszRemote + " " +
                 std::to_string(c.bEncNoPreview) + std::to_string(c.bDecNoPreview));
    // Declared before the instance and therefore destroyed after it, since closing the instance
    // can still send events to this log.
    EventLog events;
    Instance inst;
    MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
    events.Attach(&stParams);
    snprintf(stParams.acLocalIp, sizeof(stParams.acLocalIp), "%s", c.pszLocal);
    snprintf(stParams.acRemoteIp, sizeof(stParams.acRemoteIp), "%s", c.pszRemote);
    stParams.bEncNoPreview = c.bEncNoPreview;
    stParams.bDecNoPreview = c.bDecNoPreview;
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, 0));
    EXPECT_EQ(c.bPreview ? 1u : 0u, inst->bPreview);
    // A preview sends nothing over the network: it has no socket record, no network thread and no
    // key frame thread. With switch 0 its open switch is 3, while an open without preview sets all
    // 32 bits.
    EXPECT_EQ(c.bPreview, inst->pstMediaSocket == nullptr);
    EXPECT_EQ(c.bPreview, inst->hNetThread == pthread_t{});
    EXPECT_EQ(c.bPreview, inst->hIFrameThread == pthread_t{});
    EXPECT_EQ(c.bPreview ? 3u : 0xFFFFFFFFu, inst->ulOpenSwitch);
    if (c.bPreview) {
      EXPECT_EQ((std::vector<uint32_t>{MMV_LOCAL_VIDEO_OPENED}), events.OperationIds())
          << "a preview opens its local video";
    }
  }
}

TEST(OpenWithSwitch, OpenSwitchValues)
{
  struct Case {
    const char *name;
    bool bPreview;
    bool bAirAux;
    uint32_t uiSwitch;
    uint64_t ulOpenSwitch;
  };
  // Without preview the switch passed in does not matter, as all 32 bits are set. A preview ORs it
  // into 3, so 4 gives 7 and 8 gives 11. Air-aux keeps just what was passed, even when the
  // addresses match.
  const Case cases[] = {
      {"no preview, switch 0", false, false, 0, 0xFFFFFFFFu},
      {"no preview, switch 4", false, false, kEncoder, 0xFFFFFFFFu},
      {"preview, switch 0", true, false, 0, 3},
      {"preview, switch 4", true, false, kEncoder, 7},
      {"preview, switch 8", true, false, kDecoder, 11},
      {"air-aux, switch 4", false, true, kEncoder, kEncoder},
      {"air-aux preview, switch 4", true, true, kEncoder, kEncoder},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Instance inst;
    MMV_OPEN_PARAMS stParams = c.bAirAux ? AirAuxRecord() : DataRecord(MMV_MEDIA_TYPE_VIDEO);
    if (c.bPreview) {
      // Equal addresses are what turns the open into a preview, as the record sets neither
      // forbidding flag.
      snprintf(stParams.acRemoteIp, sizeof(stParams.acRemoteIp), "%s", stParams.acLocalIp);
    }
    stParams.usDecPayloadTypeNum = 1;
    stParams.ausDecPayloadTypes[0] = 96;
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, c.uiSwitch));
    EXPECT_EQ(c.ulOpenSwitch, inst->ulOpenSwitch);
  }
}

TEST(OpenWithSwitch, DecoderPayloadTypes)
{
  struct Case {
    const char *name;
    uint16_t usCount;
    uint32_t bEnableRtcpIFrame;
    uint32_t bNoDecoder;
    bool bH265;
    uint32_t uiResult;
    const char *pszLine;
  };
  // An empty payload list is refused only in the first row, where key frames go over RTCP and a
  // decoder is wanted. Switching off either one lets the open pass, and so does H265 with its own
  // payload type.
  const Case cases[] = {
      {"none while key frames go over RTCP", 0, 1, 0, false, 1, "err>decoder pt num is 0"},
      {"none, no RTCP key frames", 0, 0, 0, false, 0, "decoder pt:"},
      {"two", 2, 1, 0, false, 0, "decoder pt:96 97 "},
      {"no decoder", 0, 1, 1, false, 0, nullptr},
      {"H265 at 34", 0, 1, 0, true, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Instance inst;
    MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
    stParams.usDecPayloadTypeNum = c.usCount;
    stParams.ausDecPayloadTypes[0] = 96;
    stParams.ausDecPayloadTypes[1] = 97;
    stParams.bEnableRtcpIFrame = c.bEnableRtcpIFrame;
    stParams.bNoDecoder = c.bNoDecoder;
    if (c.bH265) {
      snprintf(stParams.acDecName, sizeof(stParams.acDecName), "H265");
      // The H265 row has a count of 0 and takes its payload type from this field, so the list and
      // its log line are passed over.
      stParams.uiDecPayloadType = 34;
    }
    // A copy of the state before the open, for the refused row: the payload check has to come
    // ahead of the first write to the instance, so that a caller can correct the record and open
    // again.
    const MMV_INSTANCE stBefore = *inst.get();
    LogLines log;
    EXPECT_EQ(c.uiResult, MMVOpenWithSwitch(inst.get(), &stParams, kDecoder | kEncoder));
    if (c.pszLine != nullptr) {
      EXPECT_TRUE(log.Has(c.pszLine));
    } else {
      // The lines expected in the other rows all contain this text, so its absence rules out the
      // refusal as well as the listing.
      EXPECT_FALSE(log.Has("decoder pt"));
    }
    if (c.uiResult == 1) {
      EXPECT_EQ(0, memcmp(&stBefore, inst.get(), sizeof(stBefore)))
          << "refused before any field changes";
    }
  }
}

TEST(OpenWithSwitch, EncoderSettingsFromTheRecord)
{
  struct Case {
    uint16_t usKeyInterval;
    uint32_t uiLadder;
    uint32_t uiInterval;
    uint32_t uiLadderKept;
  };
  // An interval of 0 becomes the largest 32-bit value, while other intervals are kept as they are,
  // 1 included. A ladder count of 9 is cut to 4.
  const Case cases[] = {
      {0, 0, 0xFFFFFFFFu, 0},
      {50, 2, 50, 2},
      {1, 4, 1, 4},
      {100, 9, 100, 4},  // the ladder has four rungs
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.usKeyInterval) + " " + std::to_string(c.uiLadder));
    Instance inst;
    MMV_OPEN_PARAMS stParams = AirAuxRecord();
    stParams.usKeyInterval = c.usKeyInterval;
    stParams.uiResolutionAdjNum = c.uiLadder;
    for (uint32_t i = 0; i < MMV_MAX_RESOLUTION_NUM; i++) {
      // Each rung has half the width and height of the one before: rung 0 is 640x360 and rung 1 is
      // 320x180. The rungs are filled even when the count in the record is 0.
      stParams.astResolution[i] = {640u >> i, 360u >> i, 10, 5, 1024u >> i, 64};
    }
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
    EXPECT_EQ(c.uiInterval, inst->uiKeyFrameInterval);
    EXPECT_EQ(c.uiLadderKept, inst->uiResolutionAdjNum);
    // Rung 1 tells whether the ladder was copied: with a count of 0 its width stays 0 although the
    // record holds 320 there.
    EXPECT_EQ(c.uiLadderKept == 0 ? 0u : 320u, inst->astResolution[1].uiWidth);
    EXPECT_EQ(640u, inst->uiEncWidth);
    EXPECT_EQ(10u, inst->uiEncFrameRate);
    EXPECT_EQ(0, inst->iEncCodNo);
    EXPECT_EQ(1000u, inst->uiArqPktStoreTime);
    EXPECT_EQ(1u, inst->bSendIdrBySipInfo);
  }
}

TEST(OpenWithSwitch, LineBandwidthBecomesTheEstimatorRate)
{
  struct Case {
    uint64_t uiFlag;
    uint32_t uiLineBandwidth;
    const char *pszLine;
  };
  // The estimator gets the line bandwidth less 64, but not under 64: 1000 gives 936, 129 gives 65
  // and 128 gives 64. At 32 the difference would be negative and wrap around in unsigned
  // arithmetic; the expected rate is 64. A data capture logs its type, 5, in place of a rate.
  const Case cases[] = {
      {MMV_DEVICE_CAMERA, 1000,
       "bweBitRate(936), bweMaxBiteRate(936), bweMinBitRate(64), stgMode(0)"},
      {MMV_DEVICE_CAMERA, 129, "bweBitRate(65), bweMaxBiteRate(65), bweMinBitRate(64)"},
      {MMV_DEVICE_CAMERA, 128, "bweBitRate(64), bweMaxBiteRate(64), bweMinBitRate(64)"},
      {MMV_DEVICE_CAMERA, 32, "bweBitRate(64), bweMaxBiteRate(64), bweMinBitRate(64)"},
      {MMV_DEVICE_PICTURE, 1000, "bweBitRate(936)"},
      {MMV_DEVICE_DATA, 1000, "pstMmv->enCaptureType (5)"},
      {MMV_DEVICE_CAMERA, 0, "linebandwidth(0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.uiFlag) + " " + std::to_string(c.uiLineBandwidth));
    Instance inst;
    MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
    stParams.uiFlag = c.uiFlag;
    // Set in all rows, but it matters to the picture row, which without a name would get the
    // default capture type.
    snprintf(stParams.acFileInName, sizeof(stParams.acFileInName), "/a.yuv");
    stParams.uiLineBandwidth = c.uiLineBandwidth;
    LogLines log;
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
    EXPECT_TRUE(log.Has(c.pszLine));
  }
}

// Texts that do not fit their field are logged and leave the field cleared.
TEST(OpenWithSwitch, TextsThatDoNotFitAreCleared)
{
  Instance inst;
  MMV_OPEN_PARAMS stParams = AirAuxRecord();
  memset(stParams.acLocalIp, '7', sizeof(stParams.acLocalIp));  // no terminator
  stParams.uiFlag = MMV_DEVICE_PICTURE;
  // With a send function the capture would be air-aux whatever the flag says. Without it the flag
  // and the name choose a picture, which is the case in which the file name is copied.
  stParams.fnAirAuxSendFunc = nullptr;
  memset(stParams.acFileInName, 'f', sizeof(stParams.acFileInName));
  memset(stParams.acLclRenderName, 'r', sizeof(stParams.acLclRenderName));
  LogLines log;
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
  EXPECT_STREQ("", inst->acLocalIp);
  EXPECT_STREQ("10.1.2.4", inst->acRemoteIp) << "copied all the same";
  EXPECT_STREQ("", inst->acCaptureFile);
  EXPECT_STREQ("", inst->acLclRenderName);
  // One line for each text that did not fit: the local address, the file name and the render name.
  // The open itself still returns 0.
  EXPECT_EQ(3u, log.With("strcpy_s fail!").size());
}

// Socket records hold ports in network byte order. Converting here lets the tests compare with
// plain numbers such as 5000 on a little-endian machine.
uint16_t Port(const sockaddr_in &stAddr)
{
  return ntohs(stAddr.sin_port);
}

TEST(OpenSockets, OwnSocketsOnceThenTheOpenIsRefused)
{
  LogLines log;
  Instance inst;
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
  const MMV_MEDIA_SOCKET *pstSock = inst->pstMediaSocket;
  ASSERT_NE(nullptr, pstSock);
  EXPECT_EQ(0u, inst->bSocketByCaller);
  // Both descriptors come from the socket stub, so they have the same value and no real port is
  // bound.
  EXPECT_EQ(kMediaSockStubFd, pstSock->iRtpSocket);
  EXPECT_EQ(kMediaSockStubFd, pstSock->iRtcpSocket);
  EXPECT_EQ("10.1.2.3", Dotted(pstSock->stLocalRtpAddr));
  EXPECT_EQ(5000, Port(pstSock->stLocalRtpAddr));
  // RTCP takes the port after RTP on both sides: 5000 and 5001 locally, 6000 and 6001 remotely.
  EXPECT_EQ(5001, Port(pstSock->stLocalRtcpAddr));
  EXPECT_EQ("10.1.2.4", Dotted(pstSock->stRemoteRtcpAddr));
  EXPECT_EQ(6000, Port(pstSock->stRemoteRtpAddr));
  EXPECT_EQ(6001, Port(pstSock->stRemoteRtcpAddr));
  EXPECT_EQ(AF_INET, pstSock->stRemoteRtpAddr.sin_family);
  for (const char *pszLine :
       {"send rtp timeout:0", "send rtcp timeout:0", "recv rtp timeout:0", "recv rtcp timeout:0"}) {
    EXPECT_TRUE(log.Has(pszLine)) << pszLine;
  }

  log.Clear();
  // The record still has a null socket pointer, so this asks for own sockets a second time, which
  // is refused rather than replacing those in use.
  EXPECT_EQ(1u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
  EXPECT_TRUE(log.Has("err>VideoOpenMediaSocket, sockets should not open"));
  EXPECT_EQ(pstSock, inst->pstMediaSocket) << "the first record stays";
}

TEST(OpenSockets, CallersRecordGetsTheRemoteAddressAndNoAddressIsLoggedInClear)
{
  LogLines log;
  Instance inst;
  MMV_MEDIA_SOCKET stSock;
  memset(&stSock, 0, sizeof(stSock));
  // The descriptors are plain marker values. They have to come through the open unchanged, as the
  // library uses the caller's sockets and makes none.
  stSock.iRtpSocket = 41;
  stSock.iRtcpSocket = 42;
  stSock.stLocalRtpAddr.sin_family = AF_INET;
  stSock.stLocalRtpAddr.sin_addr.s_addr = inet_addr("192.0.2.77");
  stSock.stLocalRtpAddr.sin_port = htons(7000);
  stSock.stLocalRtcpAddr = stSock.stLocalRtpAddr;
  // The RTCP address is a copy of the RTP one and differs in its port alone.
  stSock.stLocalRtcpAddr.sin_port = htons(7001);
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  snprintf(stParams.acRemoteIp, sizeof(stParams.acRemoteIp), "192.0.2.7");
  stParams.usRemotePort = 5000;
  stParams.pstMediaSocket = &stSock;
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
  EXPECT_EQ(&stSock, inst->pstMediaSocket);
  EXPECT_EQ(1u, inst->bSocketByCaller);
  // The remote part of the record was zero until now: the open fills it from the address text and
  // port in the parameters, with 5001 for RTCP.
  EXPECT_EQ("192.0.2.7", Dotted(stSock.stRemoteRtpAddr));
  EXPECT_EQ(5000, Port(stSock.stRemoteRtpAddr));
  EXPECT_EQ("192.0.2.7", Dotted(stSock.stRemoteRtcpAddr));
  EXPECT_EQ(5001, Port(stSock.stRemoteRtcpAddr));
  EXPECT_EQ(41, stSock.iRtpSocket);
  EXPECT_TRUE(log.Has("remote addr=192.**.**.7:5000"));
  EXPECT_TRUE(log.Has("192.**.**.77 7000"));
  for (const std::string &line : log.All()) {
    for (const char *pszClear : {"192.0.2.7", "10.1.2.3", "10.1.2.4"}) {
      EXPECT_EQ(std::string::npos, line.find(pszClear)) << line;
    }
  }
  // A reopen without a record is refused and leaves the record the caller's, so
  // nothing of the library ever frees it.
  stParams.pstMediaSocket = nullptr;
  EXPECT_EQ(1u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
  EXPECT_EQ(&stSock, inst->pstMediaSocket);
  EXPECT_EQ(1u, inst->bSocketByCaller);
}

TEST(OpenSockets, QosOnlyBelow64AndOnlyForTheEncoderSide)
{
  struct Case {
    uint32_t uiQos;
    uint32_t uiSwitch;
    bool bAirAux;
    const char *pszLine;
  };
  // A value of 64 is logged as wrong, yet the open succeeds. In the row with switch 0 no qos is
  // set, although the instance ends up with all open bits: the switch as passed decides.
  const Case cases[] = {
      {46, kEncoder, false, "socket qos: 46"},
      {63, kEncoder, false, "socket qos: 63"},
      {64, kEncoder, false, "err>qos not right:64"},
      {46, 0, false, nullptr},
      {46, kEncoder, true, nullptr},  // air-aux has no sockets
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.uiQos) + " " + std::to_string(c.uiSwitch));
    Instance inst;
    MMV_OPEN_PARAMS stParams = c.bAirAux ? AirAuxRecord() : DataRecord(MMV_MEDIA_TYPE_VIDEO);
    stParams.uiQos = c.uiQos;
    LogLines log;
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, c.uiSwitch));
    if (c.pszLine != nullptr) {
      EXPECT_TRUE(log.Has(c.pszLine));
    } else {
      EXPECT_FALSE(log.Has("socket qos"));
      EXPECT_FALSE(log.Has("qos not right"));
    }
    if (c.bAirAux) {
      EXPECT_TRUE(log.Has("air encoder not need socket"));
      EXPECT_EQ(nullptr, inst->pstMediaSocket);
    }
  }
}

TEST(OpenThreads, WhichThreadsAnOpenStarts)
{
  struct Case {
    const char *name;
    bool bAirAux;
    uint32_t enMediaType;
    uint32_t uiSwitch;
    uint32_t uiCallId;
    uint32_t uiForceIdr;
    bool bNet, bIFrame;
  };
  // The network thread is left out only for an air-aux decoder with call id 0. The key frame
  // thread needs a capture without a send function and a force-IDR value other than 2: 0 and 1
  // both start it. The send function counts here, not the media type, as the air-aux capture on
  // video shows.
  const Case cases[] = {
      {"video", false, MMV_MEDIA_TYPE_VIDEO, 0, 7, 0, true, true},
      {"video, key frames closed", false, MMV_MEDIA_TYPE_VIDEO, 0, 7, 2, true, false},
      {"aux", false, MMV_MEDIA_TYPE_AUX, kEncoder, 7, 1, true, true},
      {"air-aux", true, MMV_MEDIA_TYPE_AIRAUX, kEncoder, 7, 0, true, false},
      {"air-aux capture on video", true, MMV_MEDIA_TYPE_VIDEO, 0, 7, 0, true, false},
      {"air-aux decoder without a call", true, MMV_MEDIA_TYPE_AIRAUX, kDecoder, 0, 0, false, false},
      {"air-aux decoder in a call", true, MMV_MEDIA_TYPE_AIRAUX, kDecoder, 3, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EventLog events;
    Instance inst;
    MMV_OPEN_PARAMS stParams = c.bAirAux ? AirAuxRecord() : DataRecord(c.enMediaType);
    stParams.enMediaType = c.enMediaType;
    stParams.uiCallId = c.uiCallId;
    stParams.uiForceIdrInfo = c.uiForceIdr;
    stParams.bNoDecoder = 1;
    events.Attach(&stParams);
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, c.uiSwitch));
    // A thread and its semaphore exist together or not at all; the close waits for the post of the
    // thread before it goes on.
    EXPECT_EQ(c.bNet, inst->hNetThread != pthread_t{});
    EXPECT_EQ(c.bNet, inst->hNetThreadSem != nullptr);
    EXPECT_EQ(c.bIFrame, inst->hIFrameThread != pthread_t{});
    EXPECT_EQ(c.bIFrame, inst->hIFrameThreadSem != nullptr);
    const pthread_t hNet = inst->hNetThread;
    LogLines log;
    // Goes through Reopen because a plain second open would be refused over the sockets and never
    // get as far as the threads.
    ASSERT_EQ(0u, Reopen(inst.get(), stParams, c.uiSwitch));
    EXPECT_EQ(hNet, inst->hNetThread) << "a later open keeps the thread";
    if (c.bNet) {
      EXPECT_TRUE(log.Has("hNetThread has been created! return!"));
    }
    // The instance's own threads end within the close's wait, each posting.
    log.Clear();
    mmv::DeleteThread(inst.get());
    EXPECT_EQ(c.bNet, log.Has("hNetThread closed! Ret:0"));
    EXPECT_EQ(c.bIFrame, log.Has("hIFrameThread closed! Ret:0"));
    // A thread that did not post within the wait would leave a line with this text.
    EXPECT_FALSE(log.Has("missed"));
    // Cleared handles are how the rest of the library's state shows that no thread is running,
    // whether one was ended here or none was started.
    EXPECT_EQ(pthread_t{}, inst->hNetThread);
    EXPECT_EQ(pthread_t{}, inst->hIFrameThread);
  }
}

// Only camera and picture captures of a virtual source with sockets and a
// period keep their RTP port alive.
TEST(OpenThreads, KeepAliveForAVirtualPictureWithSocketsAndAPeriod)
{
  struct Case {
    uint64_t uiFlag;
    uint32_t bIsVirtual;
    uint32_t uiTimer;
    bool bKeepAlive;
  };
  // The first row meets all conditions, and each later row breaks one: the source is not virtual,
  // the period is 0, or the capture is data.
  const Case cases[] = {{MMV_DEVICE_PICTURE, 1, 5, true},
                        {MMV_DEVICE_PICTURE, 0, 5, false},
                        {MMV_DEVICE_PICTURE, 1, 0, false},
                        {MMV_DEVICE_DATA, 1, 5, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.uiFlag) + " " + std::to_string(c.bIsVirtual) + " " +
                 std::to_string(c.uiTimer));
    Instance inst;
    MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
    stParams.uiFlag = c.uiFlag;
    // Gives the picture flag a real path, so that the capture type is picture and not the default.
    snprintf(stParams.acFileInName, sizeof(stParams.acFileInName), "/a.yuv");
    stParams.bIsVirtual = c.bIsVirtual;
    stParams.uiKeepAliveTimer = c.uiTimer;
    ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder));
    EXPECT_EQ(c.bKeepAlive, inst->hKeepAliveThread != pthread_t{});
  }
}

// The open's events come on the thread that opens: remote video, then local.
TEST(OpenEvents, RemoteThenLocalOnTheOpeningThread)
{
  EventLog events;
  Instance inst;
  MMV_OPEN_PARAMS stParams = AirAuxRecord();
  stParams.usDecPayloadTypeNum = 1;
  stParams.ausDecPayloadTypes[0] = 96;
  events.Attach(&stParams);
  // Both sides are opened in one call, so both events are due before it returns and the log can be
  // read without waiting.
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, kEncoder | kDecoder));
  std::vector<uint32_t> ids;
  for (const mmv_test::RecordedEvent &event : events.Events()) {
    // Runtime parameters and CHR reports are left out: the order and the thread are checked for
    // the opened events alone.
    if (event.uiId != MMV_RUNTIME_PARAMS && event.uiId != MMV_CHR_REPORT) {
      ids.push_back(event.uiId);
      // pthread_equal returns nonzero for the same thread, so a result other than 0 is the match.
      EXPECT_NE(0, pthread_equal(pthread_self(), event.thread)) << event.uiId;
      EXPECT_TRUE(event.record.empty());
    }
  }
  // The whole list is compared, so an event sent twice or an additional one fails the test just as
  // a wrong order does.
  EXPECT_EQ((std::vector<uint32_t>{MMV_REMOTE_VIDEO_OPENED, MMV_LOCAL_VIDEO_OPENED}), ids);
}

}  // namespace
