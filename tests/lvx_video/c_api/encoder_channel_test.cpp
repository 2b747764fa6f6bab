// Encoder channel handles through their exports, on a real engine: refusals
// with their codes and api-file lines, the class limits, the start
// prerequisites and deletion in every state.

#include <functional>
#include <future>
#include <thread>

#include "enc_params_fixture.h"
#include "encoder_channel_fixture.h"
#include "lvx_v_globals.h"

namespace lvx_capi {
namespace {

using Call = std::function<int(LVX_V_HANDLE live, LVX_V_HANDLE rtcpOnly)>;

// One refused call. It is handed a live RTP/RTCP handle and an RTCP-only one and uses whichever it
// needs; code is the result it must return, and line is text the api file must contain afterwards.
struct RefusalCase {
  const char *name;
  Call call;
  int code;
  const char *line;
};

// A fixed address that no create returned in these tests, so the expected lines can spell it out
// as 0x1234.
void *const kUnknown = reinterpret_cast<void *>(0x1234);
// Valid parameters, so a call that passes them can be refused only for its handle or for the kind
// of channel behind it.
_LVX_V_ENC_PARAMS gParams = ValidEncParams();

// Starts from valid parameters and applies one change, so a refusal can be put down to that
// change. The plain function pointer accepts only lambdas without captures.
_LVX_V_ENC_PARAMS With(void (*change)(_LVX_V_ENC_PARAMS &))
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  change(p);
  return p;
}

// The lines are matched as substrings, so a row may give just the telling fragment. Range rows use
// the nearest values outside the limits: data types 3 and -1 against [0, 2], and payload type 0
// against [1, 127].
const RefusalCase kRefusals[] = {
    {"create without out pointer",
     [](LVX_V_HANDLE, LVX_V_HANDLE) {
       return LVX_V_Encoder_Create(nullptr, 1, LVX_V_DATATYPE_RTP_RTCP);
     },
     LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc phEncHandle is NULL!"},
    {"create with data type 3",
     [](LVX_V_HANDLE, LVX_V_HANDLE) {
       LVX_V_HANDLE h = nullptr;
       return LVX_V_Encoder_Create(&h, 1, static_cast<_LVX_V_CHANNEL_DATATYPE>(3));
     },
     LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc eChannelType(3) out of range[0, 2]"},
    {"create with a negative data type",
     [](LVX_V_HANDLE, LVX_V_HANDLE) {
       LVX_V_HANDLE h = nullptr;
       return LVX_V_Encoder_Create(&h, 1, static_cast<_LVX_V_CHANNEL_DATATYPE>(-1));
     },
     LVX_V_ERR_PARAM, "eChannelType(-1) out of range[0, 2]"},
    {"delete null", [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_Delete(nullptr); },
     LVX_V_ERR_HANDLE, "Dfx_0_Bs_Enc hEncHandle is NULL!"},
    {"delete unknown", [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_Delete(kUnknown); },
     LVX_V_ERR_HANDLE,
     "Dfx_0_Bs_Enc hEncHandle(0x1234) has been deleted by another thread, or hEncHandle is not "
     "invalid encode handle."},
    {"start unknown", [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_Start(kUnknown); },
     LVX_V_ERR_HANDLE, "hEncHandle(0x1234) has been deleted"},
    {"stop null", [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_Stop(nullptr); },
     LVX_V_ERR_HANDLE, "hEncHandle is NULL!"},
    {"disconnect unknown",
     [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_Disconnect(kUnknown); },
     LVX_V_ERR_HANDLE, "hEncHandle(0x1234) has been deleted"},
    {"connect mode 2",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) { return LVX_V_Encoder_SetConnectMode(live, 2); },
     LVX_V_ERR_PARAM, "eConnectMode is invalid, failed!"},
    {"connect mode on unknown",
     [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_SetConnectMode(kUnknown, 1); },
     LVX_V_ERR_HANDLE, "hEncHandle(0x1234) has been deleted"},
    {"conference 2",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) { return LvxvEncoderSetConferenceStatus(live, 2); },
     LVX_V_ERR_PARAM, "isInConf is wrong, failed!"},
    {"conference on null",
     [](LVX_V_HANDLE, LVX_V_HANDLE) { return LvxvEncoderSetConferenceStatus(nullptr, 1); },
     LVX_V_ERR_HANDLE, "hEncHandle is NULL!"},
    {"retransmission channel",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) { return LVX_V_Encoder_AssociateRtxChannel(live, live); },
     LVX_V_ERR_NOT_SUPPORTED, "only VT"},
    {"set params without record",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) { return LVX_V_Encoder_SetParams(live, nullptr); },
     LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc pstParams is NULL, failed!"},
    {"set params on unknown",
     [](LVX_V_HANDLE, LVX_V_HANDLE) { return LVX_V_Encoder_SetParams(kUnknown, &gParams); },
     LVX_V_ERR_HANDLE, "hEncHandle(0x1234) has been deleted"},
    {"set params with FEC",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) {
       _LVX_V_ENC_PARAMS p = With([](_LVX_V_ENC_PARAMS &r) { r.eAntiPktLoss = 10; });
       return LVX_V_Encoder_SetParams(live, &p);
     },
     LVX_V_ERR_PARAM,
     "Not Support LVX_V_ANTI_PACKET_LOSS_STND LVX_V_ANTI_PACKET_LOSS_FEC LVX_V_ENCODER_SVC_SW"},
    {"set params with SVC",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) {
       _LVX_V_ENC_PARAMS p =
           With([](_LVX_V_ENC_PARAMS &r) { r.eCodecType = LVX_V_ENCODER_SVC_SW; });
       return LVX_V_Encoder_SetParams(live, &p);
     },
     LVX_V_ERR_PARAM, "Not Support LVX_V_ANTI_PACKET_LOSS_STND"},
    {"set params with payload type 0",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) {
       _LVX_V_ENC_PARAMS p = With([](_LVX_V_ENC_PARAMS &r) { r.uiPayloadType = 0; });
       return LVX_V_Encoder_SetParams(live, &p);
     },
     LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc PayloadType(0) is invalid !Range[1, 127]"},
    {"set params on an RTCP status channel",
     [](LVX_V_HANDLE, LVX_V_HANDLE rtcpOnly) {
       return LVX_V_Encoder_SetParams(rtcpOnly, &gParams);
     },
     LVX_V_ERR_PARAM, "is Rtcp Status Channel"},
    {"get params without record",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) { return LVX_V_Encoder_GetParams(live, nullptr); },
     LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
    {"get params before set",
     [](LVX_V_HANDLE live, LVX_V_HANDLE) {
       _LVX_V_ENC_PARAMS p{};
       return LVX_V_Encoder_GetParams(live, &p);
     },
     LVX_V_ERR_PREREQUISITE, "LVX_V_Encoder_SetParams first!"},
    {"get params of an RTCP status channel",
     [](LVX_V_HANDLE, LVX_V_HANDLE rtcpOnly) {
       _LVX_V_ENC_PARAMS p{};
       return LVX_V_Encoder_GetParams(rtcpOnly, &p);
     },
     LVX_V_ERR_HANDLE, "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"},
};

// The test framework builds a new fixture for each row, so every row gets its own engine and
// scratch directory and cannot be satisfied by a line that another row logged.
class EncoderRefusals : public EncoderChannelTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EncoderRefusals, EachHasItsCodeAndApiLineAndLeavesTheHandle)
{
  const RefusalCase &c = GetParam();
  LVX_V_HANDLE live = Create();
  LVX_V_HANDLE rtcpOnly = Create(LVX_V_DATATYPE_ONLY_RTCP);
  // Copied after both creates and just before the call, so a difference found later can only come
  // from the refused call.
  const STRU_ENCODER_CHANNEL_HANDLE before = *Record(live);
  EXPECT_EQ(c.call(live, rtcpOnly), c.code);
  EXPECT_NE(ApiFile().find(c.line), std::string::npos) << ApiFile();
  // Comparing the raw bytes catches a change in any field, including fields added to the record
  // later, without naming them here.
  EXPECT_EQ(memcmp(&before, Record(live), sizeof before), 0);
  // The two creates above give 2. A refusal that still added or removed a channel would show up as
  // 3 or 1.
  EXPECT_EQ(g_stVideoEngineCtx.iEncoderCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderRefusals, ::testing::ValuesIn(kRefusals), CaseName);

// Runs seven exports on a handle that was deleted and on a pointer that belongs to the capture
// table, and expects the same handle error from all of them.
TEST_F(EncoderChannelTest, FreedAndWrongKindHandlesAreRefused)
{
  LVX_V_HANDLE freed = Create();
  ASSERT_EQ(LVX_V_Encoder_Delete(freed), 0);
  // A capture handle is not an encoder handle.
  int capture = 0;
  // The address of a local stands in for a capture handle. It is a pointer the context really
  // knows, so an encoder lookup that searched the wrong table would accept it.
  g_stVideoEngineCtx.apCaptureHandle[0] = reinterpret_cast<STRU_CAPTURE_HANDLE *>(&capture);
  const Call calls[] = {
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LVX_V_Encoder_Delete(h); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LVX_V_Encoder_Start(h); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LVX_V_Encoder_Stop(h); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LVX_V_Encoder_Disconnect(h); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LvxvEncoderSetConferenceStatus(h, 0); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) { return LVX_V_Encoder_SetParams(h, &gParams); },
      [](LVX_V_HANDLE h, LVX_V_HANDLE) {
        _LVX_V_ENC_PARAMS p{};
        return LVX_V_Encoder_GetParams(h, &p);
      }};
  // Two bad handles through seven calls make fourteen checks. The second argument is null because
  // none of these calls uses it.
  for (LVX_V_HANDLE bad : {freed, static_cast<LVX_V_HANDLE>(&capture)}) {
    for (const Call &call : calls) {
      EXPECT_EQ(call(bad, nullptr), LVX_V_ERR_HANDLE);
    }
  }
  // Cleared while capture is still alive, so the table never holds the address of a dead local.
  g_stVideoEngineCtx.apCaptureHandle[0] = nullptr;
  char line[128];
  // The freed address differs from run to run, so the expected line is built here with the same %p
  // text.
  snprintf(line, sizeof line, "hEncHandle(%p) has been deleted by another thread", freed);
  EXPECT_NE(ApiFile().find(line), std::string::npos);
  // The list of calls includes the conference export. The spy records a status before it forwards
  // it, so an empty list proves that neither bad handle got as far as the engine.
  EXPECT_TRUE(engine_.conferenceStatus.empty());
}

TEST_F(EncoderChannelTest, EveryExportRefusesBeforeInitWithoutTheMutex)
{
  LVX_V_HANDLE live = Create();
  LVX_Video_SetInited(0);
  // Another thread holds the API mutex: a call that took it would block.
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    gstGlobalInfo.pApiMutex->Enter();
    locked.set_value();
    release.get_future().wait();
    gstGlobalInfo.pApiMutex->Leave();
  });
  locked.get_future().wait();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  LVX_V_HANDLE out = nullptr;
  const int results[] = {LVX_V_Encoder_Create(&out, 1, LVX_V_DATATYPE_RTP_RTCP),
                         LVX_V_Encoder_Delete(live),
                         LVX_V_Encoder_Start(live),
                         LVX_V_Encoder_Stop(live),
                         LVX_V_Encoder_Connect(live, nullptr),
                         LVX_V_Encoder_Disconnect(live),
                         LVX_V_Encoder_SetConnectMode(live, 0),
                         LvxvEncoderSetConferenceStatus(live, 0),
                         LVX_V_Encoder_AssociateRtxChannel(live, live),
                         LVX_V_Encoder_SetParams(live, &p),
                         LVX_V_Encoder_GetParams(live, &p)};
  release.set_value();
  holder.join();
  for (int result : results) {
    EXPECT_EQ(result, LVX_V_ERR_NOT_INITED);
  }
  // Arguments are checked first.
  EXPECT_EQ(LVX_V_Encoder_Create(&out, 1, static_cast<_LVX_V_CHANNEL_DATATYPE>(3)),
            LVX_V_ERR_PARAM);
  EXPECT_EQ(LVX_V_Encoder_SetConnectMode(live, 2), LVX_V_ERR_PARAM);
  EXPECT_EQ(FindEncbDeletedInVideoEngine(live), LVX_V_ERR_NOT_INITED);
  EXPECT_EQ(out, nullptr);
  LVX_Video_SetInited(1);
}

}  // namespace
}  // namespace lvx_capi
