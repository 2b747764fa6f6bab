// The protection, rate and run-time request exports on instances the channel
// open made over the real engine: their checks in their own orders, what
// reaches the engine (read back through its getters and its API log), the
// socket record and the library's own log lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "lvx_v_engine_api.h"
#include "mmv_engine_callbacks.h"
#include "mmv_event_recorder.h"
#include "mmv_instance_list.h"
#include "mmv_media_socket.h"
#include "mmv_protection.h"
#include "mmv_state.h"
#include "open_fixture.h"

namespace {

using open_test::AirAuxRecord;
using open_test::DataRecord;
using open_test::Dotted;
using open_test::Instance;
using open_test::LogLines;

constexpr uint32_t kOpenSwitch = MMV_SWITCH_CAPTURE | MMV_SWITCH_ENCODER;
constexpr uint64_t kOptionArs = 1u << 5;

// The library answers as if MMVExit had run while this lives.
class NotInited {
 public:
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

std::string EngineApiLog()
{
  std::ifstream in(std::string(g_acLvxLogPath) + "lvx_v_log_api.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string &text, const std::string &needle)
{
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// How often the engine entered its export of that name.
size_t EngineCalls(const std::string &exportName)
{
  return Count(EngineApiLog(), "Fxn IN: " + exportName);
}

// The value the engine's last input trace gave the parameter, -1 without one.
long long LastInput(const std::string &name)
{
  const std::string log = EngineApiLog();
  char needle[64];
  snprintf(needle, sizeof(needle), "%-37s", name.c_str());
  const size_t at = log.rfind(needle);
  return at == std::string::npos ? -1 : std::stoll(log.substr(at + strlen(needle)));
}

_LVX_V_ENC_PARAMS EncoderRecord(const MMV_INSTANCE *pstMmv)
{
  _LVX_V_ENC_PARAMS read = {};
  EXPECT_EQ(LVX_V_Encoder_GetParams(pstMmv->hEncChannel, &read), 0);
  return read;
}

// An air-aux instance with its encoder channel open, ARS on when asked.
void OpenAirAux(Instance &inst, bool bArs)
{
  MMV_OPEN_PARAMS record = AirAuxRecord();
  if (bArs) {
    record.ulOption |= kOptionArs;
  }
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &record, kOpenSwitch));
  ASSERT_NE(inst->hEncChannel, nullptr);
}

// The checks of every export before it touches an instance, each in its own
// order: a record refusal that comes before the init flag, null handles that
// give 1, 3 or 4, and the exports that test nothing.
TEST(ProtectChecks, EachExportInItsOrderWithItsCodes)
{
  LogLines log;
  Instance inst;
  MMV_INSTANCE stStale{};
  MMV_FEC_PARAMS stFec = {};
  MMV_SRTP_PARAMS stSrtp = {};
  MMV_SECS_PARAMS stSecs = {};
  MMV_TRANS_PARAMS stTrans = {};
  MMV_LINK_INFO stLink = {};
  // Each call gets the handle and whether to pass its record (null otherwise).
  using Call = std::function<uint32_t(MMV_HANDLE, bool)>;
  constexpr int kNone = -1;  // the export has no such case
  struct Row {
    const char *name;
    Call call;
    int uninit, nullHandle, stale, nullRecord;
    const char *nullHandleLine, *nullRecordLine;
  };
  const Row rows[] = {
      {"MMVSetFecSend",
       [&](MMV_HANDLE h, bool r) { return MMVSetFecSend(h, r ? &stFec : nullptr); }, 2, 1, 1, 1,
       "err>pstMmv is null ", "err>pstFecParams is null "},
      {"MMVSetFecRecv",
       [&](MMV_HANDLE h, bool r) { return MMVSetFecRecv(h, r ? &stFec : nullptr); }, 2, 1, 1, 3,
       "err>pstMmv is null ", "pstFecParams is null!"},
      {"MMVSetARQCaps", [](MMV_HANDLE h, bool) { return MMVSetARQCaps(h, 1); }, 2, 1, 1, kNone,
       "err>pstMmv is null ", nullptr},
      {"MMVSetHarqCap", [](MMV_HANDLE h, bool) { return MMVSetHarqCap(h, 1); }, 0, 0, 0, kNone,
       nullptr, nullptr},
      {"MMVSetModifyARSMaxBR", [](MMV_HANDLE h, bool) { return MMVSetModifyARSMaxBR(h, 100); }, 2,
       1, 1, kNone, "err>pstMmv is null ", nullptr},
      {"MMVSetLinkedInfo",
       [&](MMV_HANDLE h, bool r) { return MMVSetLinkedInfo(h, 1, r ? &stLink : nullptr); }, 2, 3, 1,
       1, "hMmv is null!", "pLinkInfo is null!"},
      {"MMVSetTmmbrBandwidth", [](MMV_HANDLE h, bool) { return MMVSetTmmbrBandwidth(h, 500); }, 2,
       3, 1, kNone, "hMmv is null!", nullptr},
      {"MMVSendKeyFrame", [](MMV_HANDLE h, bool) { return MMVSendKeyFrame(h); }, 2, 3, 1, kNone,
       "hMmv is null!", nullptr},
      {"MMVSetMouseHiddenState", [](MMV_HANDLE h, bool) { return MMVSetMouseHiddenState(h, 1); },
       kNone, 3, 1, kNone, "hMmv is null!", nullptr},
      {"MMVRecvTmmbr", [](MMV_HANDLE h, bool) { return MMVRecvTmmbr(h, 1); }, 2, 3, 1, kNone,
       "hMmv is null!", nullptr},
      {"MMVEnableSecsInfo",
       [&](MMV_HANDLE h, bool r) { return MMVEnableSecsInfo(h, 96, r ? &stSecs : nullptr, 1); }, 0,
       0, 0, 0, nullptr, nullptr},
      {"MMVEnableSrtpInfo",
       [&](MMV_HANDLE h, bool r) { return MMVEnableSrtpInfo(h, r ? &stSrtp : nullptr, 1); }, 2, 4,
       1, 4, "hMmv or pstSrtpParams is null!", "hMmv or pstSrtpParams is null!"},
      {"MMVDisableSrtpSend", [](MMV_HANDLE h, bool) { return MMVDisableSrtpSend(h); }, 2, 4, 1,
       kNone, "hMmv is null!", nullptr},
      {"MMVDisableSrtpRecv", [](MMV_HANDLE h, bool) { return MMVDisableSrtpRecv(h); }, 2, 4, 1,
       kNone, "hMmv is null!", nullptr},
      {"MMVSetRemoteAddr",
       [&](MMV_HANDLE h, bool r) { return MMVSetRemoteAddr(h, r ? &stTrans : nullptr); }, 2, 3, 1,
       3, "hMmv or pstTrans is null!", "hMmv or pstTrans is null!"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    if (row.uninit != kNone) {
      NotInited uninit;
      EXPECT_EQ(static_cast<uint32_t>(row.uninit), row.call(&stStale, true)) << "uninit";
      EXPECT_EQ(static_cast<uint32_t>(row.uninit), row.call(nullptr, true))
          << "uninit, null handle";
    }
    log.Clear();
    EXPECT_EQ(static_cast<uint32_t>(row.nullHandle), row.call(nullptr, true)) << "null handle";
    if (row.nullHandleLine != nullptr) {
      EXPECT_TRUE(log.Has(row.nullHandleLine));
    }
    log.Clear();
    EXPECT_EQ(static_cast<uint32_t>(row.stale), row.call(&stStale, true)) << "stale handle";
    if (row.stale == 1) {
      EXPECT_TRUE(log.Has("can not find the instance!"));
    }
    if (row.nullRecord != kNone) {
      log.Clear();
      EXPECT_EQ(static_cast<uint32_t>(row.nullRecord), row.call(inst.get(), false)) << "no record";
      if (row.nullRecordLine != nullptr) {
        EXPECT_TRUE(log.Has(row.nullRecordLine));
      }
    }
  }
  {
    // A missing link record is refused before the init flag is read.
    NotInited uninit;
    log.Clear();
    EXPECT_EQ(1, MMVSetLinkedInfo(inst.get(), 1, nullptr));
    EXPECT_TRUE(log.Has("pLinkInfo is null!"));
  }
  EXPECT_EQ(3, MMVSetLinkedInfo(inst.get(), 1, &stLink)) << "no encoder";
  EXPECT_TRUE(log.Has("err>encoder no open"));
  {
    // No init test at all; the exports that read nothing always answer 0.
    NotInited uninit;
    EXPECT_EQ(0u, MMVSetMouseHiddenState(inst.get(), 1));
    EXPECT_EQ(0u, MMVSetEnableECPkt(0));
    EXPECT_EQ(2u, MMVSetCHRCollectDuration(3));
    EXPECT_EQ(0u, MMVSetRecvMultiplexMode());
    EXPECT_EQ(0u, MMVSetClientKeepAlive());
    EXPECT_EQ(0u, MMVDoLvxNotify(nullptr));
  }
  // The ARQ switch logs its value before any check.
  log.Clear();
  {
    NotInited uninit;
    EXPECT_EQ(2u, MMVSetARQCaps(nullptr, 1));
  }
  const std::vector<std::string> lines = log.All();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Enter() bIsEnableARQ: 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("mmv is uninit!"), std::string::npos) << lines[1];
  // An instance that is found but never opened: the found answers.
  EXPECT_EQ(0u, MMVSetMouseHiddenState(inst.get(), 0));
  EXPECT_EQ(0u, MMVRecvTmmbr(inst.get(), 7));
  EXPECT_EQ(0u, MMVSetTmmbrBandwidth(inst.get(), 500));
  EXPECT_TRUE(log.Has("uiTmmbrBandwidth:500,  captureType:0"));
  EXPECT_EQ(0u, MMVSetHarqCap(inst.get(), 1));
}

// A new FEC type reaches the engine through both builders; payload types on
// their own do not, and before the encoder is open nothing is stored.
TEST(FecSend, OnlyATypeChangeOfAnOpenEncoderReachesTheEngine)
{
  Instance closed;
  MMV_FEC_PARAMS stFec = {111, 112, 4};
  EXPECT_EQ(0u, MMVSetFecSend(closed.get(), &stFec));
  EXPECT_EQ(0u, closed->uiSendFecType);
  EXPECT_EQ(0u, closed->uiFecPayloadType1);

  Instance inst;
  OpenAirAux(inst, false);
  ASSERT_EQ(0u, inst->uiSendFecType);
  ASSERT_EQ(0, EncoderRecord(inst.get()).eAntiPktLoss);
  LogLines log;
  const size_t params = EngineCalls("LVX_V_Encoder_SetParams");
  const size_t ars = EngineCalls("LVX_V_Encoder_SetArsParams");
  EXPECT_EQ(0u, MMVSetFecSend(inst.get(), &stFec));
  EXPECT_EQ(4u, inst->uiSendFecType);
  EXPECT_EQ(111u, inst->uiFecPayloadType1);
  EXPECT_EQ(112u, inst->uiFecPayloadType2);
  EXPECT_EQ(12, EncoderRecord(inst.get()).eAntiPktLoss) << "RS protection";
  EXPECT_EQ(params + 1, EngineCalls("LVX_V_Encoder_SetParams"));
  EXPECT_EQ(ars + 1, EngineCalls("LVX_V_Encoder_SetArsParams"));
  EXPECT_TRUE(log.Has("capture type:airaux"));

  // The same type with other payload types: ignored.
  MMV_FEC_PARAMS stSame = {120, 121, 4};
  EXPECT_EQ(0u, MMVSetFecSend(inst.get(), &stSame));
  EXPECT_EQ(111u, inst->uiFecPayloadType1);
  EXPECT_EQ(params + 1, EngineCalls("LVX_V_Encoder_SetParams"));

  // Back to none.
  MMV_FEC_PARAMS stOff = {0, 0, 0};
  EXPECT_EQ(0u, MMVSetFecSend(inst.get(), &stOff));
  EXPECT_EQ(0, EncoderRecord(inst.get()).eAntiPktLoss);

  // The receive side stores nothing and calls nothing.
  const size_t before = EngineCalls("LVX_V_Encoder_SetParams");
  EXPECT_EQ(0u, MMVSetFecRecv(inst.get(), &stFec));
  EXPECT_EQ(0u, inst->uiSendFecType);
  EXPECT_EQ(before, EngineCalls("LVX_V_Encoder_SetParams"));
}

TEST(ArqCaps, ANewValueRebuildsTheEncoderTheSameValueDoesNot)
{
  Instance closed;
  EXPECT_EQ(0u, MMVSetARQCaps(closed.get(), 1));
  EXPECT_EQ(0u, closed->bIsEnableARQ) << "no encoder yet";

  Instance inst;
  OpenAirAux(inst, false);
  const size_t params = EngineCalls("LVX_V_Encoder_SetParams");
  EXPECT_EQ(0u, MMVSetARQCaps(inst.get(), 1));
  EXPECT_EQ(1u, inst->bIsEnableARQ);
  EXPECT_EQ(20, EncoderRecord(inst.get()).eAntiPktLoss) << "retransmission";
  EXPECT_EQ(0u, MMVSetARQCaps(inst.get(), 1));
  EXPECT_EQ(params + 1, EngineCalls("LVX_V_Encoder_SetParams"));
}

// The ceiling table: the top is the largest maximum rate less the reduction,
// 32 when the reduction reaches it, at most 10000; the bottom the smallest
// minimum rate, at least 32, limited to the top.
TEST(ArsCeiling, RangeReachesTheEngineOnceForEachNewReduction)
{
  Instance inst;
  OpenAirAux(inst, true);
  struct Row {
    const char *name;
    uint32_t uiEncMax, uiEncMin, uiRungMax, uiRungMin, uiReduce;
    long long max, min;
  } const rows[] = {
      {"U 2000 R 500", 2000, 200, 0, 0, 500, 1500, 200},
      {"W above the top", 2000, 1800, 0, 0, 500, 1500, 1500},
      {"R above U", 2000, 200, 0, 0, 2500, 32, 32},
      {"U from the ladder, above 10000", 2000, 200, 20000, 100, 100, 10000, 100},
      {"W below 32", 800, 10, 0, 0, 300, 500, 32},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    inst->uiEncMaxBitrate = row.uiEncMax;
    inst->uiEncMinBitrate = row.uiEncMin;
    inst->uiResolutionAdjNum = row.uiRungMax != 0 ? 1 : 0;
    inst->astResolution[0].uiMaxBitRate = row.uiRungMax;
    inst->astResolution[0].uiMinBitRate = row.uiRungMin;
    inst->uiArsMaxBrReduce = 0;
    const size_t calls = EngineCalls("LVX_V_Encoder_SetSendBitrateRange");
    EXPECT_EQ(0u, MMVSetModifyARSMaxBR(inst.get(), row.uiReduce));
    EXPECT_EQ(row.uiReduce, inst->uiArsMaxBrReduce);
    EXPECT_EQ(calls + 1, EngineCalls("LVX_V_Encoder_SetSendBitrateRange"));
    EXPECT_EQ(row.max, LastInput("uiMaxBitrate"));
    EXPECT_EQ(row.min, LastInput("uiMinBitrate"));
    // The same reduction again: no engine call.
    EXPECT_EQ(0u, MMVSetModifyARSMaxBR(inst.get(), row.uiReduce));
    EXPECT_EQ(calls + 1, EngineCalls("LVX_V_Encoder_SetSendBitrateRange"));
  }
}

// The engine takes a range only while ARS runs: the refusal is the caller's 1,
// and the reduction stays stored.
TEST(ArsCeiling, RefusedWithoutArsAndNothingWithoutAnEncoder)
{
  Instance closed;
  EXPECT_EQ(0u, MMVSetModifyARSMaxBR(closed.get(), 300));
  EXPECT_EQ(0u, closed->uiArsMaxBrReduce);

  LogLines log;
  Instance inst;
  OpenAirAux(inst, false);
  EXPECT_EQ(1u, MMVSetModifyARSMaxBR(inst.get(), 300));
  EXPECT_EQ(300u, inst->uiArsMaxBrReduce);
  EXPECT_TRUE(log.Has("err>LVX_V_Encoder_SetSendBitrateRange:ret("));
}

TEST(LibrarySwitches, ChrPeriodAndEcSwitchReachTheirReaders)
{
  mmv_test::EventRecorder events;
  Instance inst;
  MMV_OPEN_PARAMS record = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  record.fnEventCallback = mmv_test::EventRecorder::Callback;
  record.ulUserData = events.UserData();
  EXPECT_EQ(0u, MMVSetCHRCollectDuration(1));
  EXPECT_EQ(1u, g_uiChrCollectDuration.load());
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &record, kOpenSwitch));
  ASSERT_NE(inst->pstMediaSocket, nullptr);
  // The inspection thread reports CHR every round with a period of 1.
  EXPECT_FALSE(events.WaitFor(MMV_CHR_REPORT, 1, std::chrono::milliseconds(5000)).empty());
  EXPECT_EQ(0u, MMVSetCHRCollectDuration(0));

  // The packet callback sends an EC packet before the first packet only while on, on
  // a descriptor a caller's record would carry (the stub layer's own gets none).
  inst->pstMediaSocket->iRtpSocket = 7;
  uint8_t aucRtp[20] = {0x80, 0x60, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  const uint64_t ulUser = reinterpret_cast<uintptr_t>(inst.get());
  for (uint32_t uiOn : {1u, 0u}) {
    SCOPED_TRACE(uiOn);
    EXPECT_EQ(0u, MMVSetEnableECPkt(uiOn));
    EXPECT_EQ(uiOn, g_bEnableECPkt.load());
    __atomic_store_n(&inst->ulRtpSendCount, 0, __ATOMIC_RELAXED);
    MediaSockResetSent();
    mmv::VideoEncoderSendProc(ulUser, 0, aucRtp, sizeof(aucRtp), 0);
    MediaSockSentDatagram out[kMediaSockSentKept];
    size_t copied = 0;
    EXPECT_EQ(uiOn != 0 ? 2u : 1u, MediaSockGetSent(out, kMediaSockSentKept, &copied));
  }
}

TEST(LinkInfo, MaskedBssidAndADescriptorOnlyWhenTheRecordHasARealOne)
{
  struct Row {
    const char *bssid, *masked;
  } const rows[] = {
      {"a4:5e:60:c2:9b:01", "a4:**:**:**:**:01"},
      {"A4-5E-60-C2-9B-01", "A4-**-**-**-**-01"},
      {"homenet", "*******"},
      {"a4:5e", "**:**"},
      {"", ""},
  };
  for (const Row &row : rows) {
    char acOut[MMV_LINK_BSSID_LEN];
    mmv::MaskBssid(row.bssid, MMV_LINK_BSSID_LEN, acOut, sizeof(acOut));
    EXPECT_STREQ(row.masked, acOut) << row.bssid;
  }
  // A text that fills its field is read within it and ends within the output.
  char acFull[MMV_LINK_BSSID_LEN];
  memset(acFull, 'b', sizeof(acFull));
  char acOut[16];
  mmv::MaskBssid(acFull, sizeof(acFull), acOut, sizeof(acOut));
  EXPECT_EQ(std::string(15, '*'), acOut);

  MMV_MEDIA_SOCKET stSock = {};
  EXPECT_EQ(-1, mmv::LinkSocket(nullptr)) << "air-aux: no record";
  stSock.iRtpSocket = kMediaSockStubFd;
  EXPECT_EQ(-1, mmv::LinkSocket(&stSock)) << "the stub layer's";
  stSock.iRtpSocket = -1;
  EXPECT_EQ(-1, mmv::LinkSocket(&stSock));
  stSock.iRtpSocket = 0;
  EXPECT_EQ(0, mmv::LinkSocket(&stSock)) << "a caller's descriptor 0 is a descriptor";

  LogLines log;
  MMV_LINK_INFO stLink = {-61, 300, 5180, "a4:5e:60:c2:9b:01"};
  // An air-aux instance has no sockets; the engine refuses without TMMBR, the caller gets 0.
  Instance air;
  OpenAirAux(air, false);
  EXPECT_EQ(0, MMVSetLinkedInfo(air.get(), 1, &stLink));
  EXPECT_TRUE(
      log.Has("link type:1, RSSI:-61, linkspeed:300, frequence:5180, "
              "WIFIBSSID:a4:**:**:**:**:01, socket:-1"));
  EXPECT_TRUE(log.Has("err>LVX_V_Encoder_SetLinkedParam:"));
  // A caller's record with a real socket and TMMBR on: the engine takes it.
  const int iFd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(iFd, 0);
  MMV_MEDIA_SOCKET stCaller = {};
  stCaller.iRtpSocket = iFd;
  stCaller.iRtcpSocket = -1;
  MMV_OPEN_PARAMS record = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  record.pstMediaSocket = &stCaller;
  record.bEnableTmmbr = 1;
  {
    Instance data;
    ASSERT_EQ(0u, MMVOpenWithSwitch(data.get(), &record, kOpenSwitch));
    log.Clear();
    EXPECT_EQ(0, MMVSetLinkedInfo(data.get(), 2, &stLink));
    EXPECT_TRUE(log.Has("socket:" + std::to_string(iFd))) << "descriptor passed";
    EXPECT_TRUE(log.Has("LVX_V_Encoder_SetLinkedParam ok"));
    EXPECT_EQ(0, MMVSetLinkedInfo(data.get(), 0, &stLink)) << "engine refuses link type 0";
    EXPECT_TRUE(log.Has("err>LVX_V_Encoder_SetLinkedParam:"));
  }
  close(iFd);
  for (const std::string &line : log.All()) {
    EXPECT_EQ(std::string::npos, line.find("5e:60")) << line;
  }
}

TEST(KeyFrame, ForcedOnceUnlessSignallingRequestsAreOff)
{
  LogLines log;
  Instance closed;
  // Opened without its encoder: the engine refuses; the caller still gets 0.
  MMV_OPEN_PARAMS record = AirAuxRecord();
  ASSERT_EQ(0u, MMVOpenWithSwitch(closed.get(), &record, MMV_SWITCH_CAPTURE));
  ASSERT_EQ(closed->hEncChannel, nullptr);
  EXPECT_EQ(0u, MMVSendKeyFrame(closed.get()));
  EXPECT_TRUE(log.Has("err>LVX_V_Encoder_ForceKeyFrame err ret:"));

  Instance inst;
  OpenAirAux(inst, false);
  ASSERT_EQ(1u, inst->bSendIdrBySipInfo);
  log.Clear();
  const size_t calls = EngineCalls("LVX_V_Encoder_ForceKeyFrame");
  EXPECT_EQ(0u, MMVSendKeyFrame(inst.get()));
  EXPECT_EQ(calls + 1, EngineCalls("LVX_V_Encoder_ForceKeyFrame"));
  EXPECT_TRUE(log.Has("LVX_V_Encoder_ForceKeyFrame ok"));
  EXPECT_TRUE(log.Has("mediatype is 4"));

  inst->bSendIdrBySipInfo = 0;
  EXPECT_EQ(0u, MMVSendKeyFrame(inst.get()));
  EXPECT_EQ(calls + 1, EngineCalls("LVX_V_Encoder_ForceKeyFrame"));
  EXPECT_TRUE(log.Has("do not send IDR requested by sip info"));
}

// SRTP is never applied to the media, so no request for it is taken as done;
// the key never reaches a log line. Switching it off stays as it was.
TEST(Srtp, EnablingIsRefusedAsNotSupportedDisablingClearsTheMark)
{
  LogLines log;
  Instance inst;
  OpenAirAux(inst, false);
  MMV_SRTP_PARAMS stSrtp = {};
  stSrtp.uiSuite = 1;
  const char acKey[] = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY";
  memcpy(stSrtp.aucKey, acKey, 32);
  stSrtp.uiKeyLen = 32;
  for (uint32_t bIsSend : {1u, 0u}) {
    for (uint32_t bUpdate : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "send " << bIsSend << " update " << bUpdate);
      stSrtp.bUpdate = bUpdate;
      log.Clear();
      EXPECT_EQ(1u, MMVEnableSrtpInfo(inst.get(), &stSrtp, bIsSend));
      EXPECT_EQ(0u, inst->bSrtpSend);
      EXPECT_TRUE(log.Has("SRTP is not supported"));
      EXPECT_FALSE(log.Has("LVX_V_Encoder_SetSrtpParams: hEncChannel"));
      for (const std::string &line : log.All()) {
        EXPECT_EQ(std::string::npos, line.find("QUJDREVG")) << line;
      }
    }
  }
  // A key longer than the record holds is refused as well, and not read.
  stSrtp.uiKeyLen = 64;
  EXPECT_EQ(1u, MMVEnableSrtpInfo(inst.get(), &stSrtp, 1));

  inst->bSrtpSend = 1;
  inst->bSrtpRecv = 1;
  log.Clear();
  EXPECT_EQ(0u, MMVDisableSrtpSend(inst.get()));
  EXPECT_EQ(0u, inst->bSrtpSend);
  EXPECT_EQ(1u, inst->bSrtpRecv);
  EXPECT_TRUE(log.Has("LVX_V_Encoder_SetSrtpParams:"));
  EXPECT_TRUE(log.Has("LVX_V_Encoder_SetSrtcpParams:"));
  EXPECT_EQ(0u, MMVDisableSrtpRecv(inst.get()));
  EXPECT_EQ(0u, inst->bSrtpRecv);
}

// The remote address goes into the socket record; an instance without one
// (air-aux) or an address that is none is refused and changes nothing; the
// address leaves in log lines only masked.
TEST(RemoteAddr, SetInTheSocketRecordRefusedWithoutOne)
{
  LogLines log;
  Instance inst;
  MMV_OPEN_PARAMS record = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &record, kOpenSwitch));
  MMV_MEDIA_SOCKET *pstSock = inst->pstMediaSocket;
  ASSERT_NE(pstSock, nullptr);
  MMV_TRANS_PARAMS stTrans = {};
  snprintf(stTrans.acRemoteIp, sizeof(stTrans.acRemoteIp), "192.0.2.7");
  stTrans.usRemotePort = 5000;
  log.Clear();
  EXPECT_EQ(0u, MMVSetRemoteAddr(inst.get(), &stTrans));
  EXPECT_EQ(AF_INET, pstSock->stRemoteRtpAddr.sin_family);
  EXPECT_EQ("192.0.2.7", Dotted(pstSock->stRemoteRtpAddr));
  EXPECT_EQ(5000, ntohs(pstSock->stRemoteRtpAddr.sin_port));
  EXPECT_EQ(AF_INET, pstSock->stRemoteRtcpAddr.sin_family);
  EXPECT_EQ("192.0.2.7", Dotted(pstSock->stRemoteRtcpAddr));
  EXPECT_EQ(5001, ntohs(pstSock->stRemoteRtcpAddr.sin_port));
  EXPECT_TRUE(log.Has("SetRemoteAddr(192.**.**.7,5000) success"));
  // The next keep-alives go there.
  MediaSockResetSent();
  MMVSendEmptyPacket(pstSock);
  MediaSockSentDatagram stSent[kMediaSockSentKept];
  size_t uiCopied = 0;
  ASSERT_EQ(2u, MediaSockGetSent(stSent, kMediaSockSentKept, &uiCopied));
  EXPECT_EQ("192.0.2.7", Dotted(stSent[0].stTo));
  EXPECT_EQ(5000, ntohs(stSent[0].stTo.sin_port));
  EXPECT_EQ("192.0.2.7", Dotted(stSent[1].stTo));
  EXPECT_EQ(5001, ntohs(stSent[1].stTo.sin_port));

  // Not an address: refused, the record keeps the last one.
  const MMV_MEDIA_SOCKET stBefore = *pstSock;
  for (const char *pszBad : {"not-an-address", ""}) {
    SCOPED_TRACE(pszBad);
    MMV_TRANS_PARAMS stBad = stTrans;
    snprintf(stBad.acRemoteIp, sizeof(stBad.acRemoteIp), "%s", pszBad);
    stBad.usRemotePort = 6000;
    EXPECT_EQ(1u, MMVSetRemoteAddr(inst.get(), &stBad));
    EXPECT_EQ(0, memcmp(&stBefore, pstSock, sizeof(stBefore)));
  }
  // The last port has no port after it for RTCP.
  MMV_TRANS_PARAMS stLastPort = stTrans;
  stLastPort.usRemotePort = 65535;
  EXPECT_EQ(1u, MMVSetRemoteAddr(inst.get(), &stLastPort));
  EXPECT_EQ(0, memcmp(&stBefore, pstSock, sizeof(stBefore)));
  // A text that fills its field without a terminator is read within it.
  MMV_TRANS_PARAMS stFull = stTrans;
  memset(stFull.acRemoteIp, '7', sizeof(stFull.acRemoteIp));
  EXPECT_EQ(1u, MMVSetRemoteAddr(inst.get(), &stFull));

  Instance air;
  OpenAirAux(air, false);
  ASSERT_EQ(air->pstMediaSocket, nullptr);
  log.Clear();
  EXPECT_EQ(1u, MMVSetRemoteAddr(air.get(), &stTrans));
  EXPECT_TRUE(log.Has("err>no media socket"));
  for (const std::string &line : log.All()) {
    EXPECT_EQ(std::string::npos, line.find("192.0.2.7")) << line;
  }
}

}  // namespace
