// Encoder channels on a real engine: the class limits, the start
// prerequisites in order, stop and delete in every state, the links and the
// conference state.
#include "api_mutex_probe.h"
#include "enc_params_fixture.h"
#include "encoder_channel_fixture.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_globals.h"

namespace lvx_capi {
namespace {

// The two class limits add up to the table size, 5 + 25 = 30, so the table is full exactly when
// both classes are. Each refusal answers LVX_V_ERR_NO_SLOT, and only the logged line tells which
// limit was hit.
TEST_F(EncoderChannelTest, MediaChannelsStopAtFiveRtcpOnlyAtTwentyFiveTheTableAtThirty)
{
  const _LVX_V_CHANNEL_DATATYPE media[] = {LVX_V_DATATYPE_RTP_RTCP, LVX_V_DATATYPE_ONLY_RTP};
  for (int i = 0; i < kLvxMediaChannelLimit; ++i) {
    // Alternating the types makes three RTP_RTCP and two ONLY_RTP channels, which shows that both
    // draw on one limit of five.
    ASSERT_NE(Create(media[i % 2]), nullptr);
  }
  LVX_V_HANDLE refused = nullptr;
  for (const _LVX_V_CHANNEL_DATATYPE type : media) {
    EXPECT_EQ(LVX_V_Encoder_Create(&refused, 1, type), LVX_V_ERR_NO_SLOT);
  }
  EXPECT_NE(
      ApiFile().find(
          "Dfx_0_Bs_Enc No free encoder channel id to create a new RTP_RTCP/ONLY_RTP channel!"),
      std::string::npos);
  for (int i = 0; i < kLvxRtcpOnlyChannelLimit; ++i) {
    ASSERT_NE(Create(LVX_V_DATATYPE_ONLY_RTCP), nullptr);
  }
  EXPECT_EQ(LVX_Video_Encode_GetChannelCount(LVX_V_DATATYPE_ONLY_RTCP), 25);
  // Only two channels were created as ONLY_RTP, yet the count is 5: asking for a media type counts
  // the whole media class.
  EXPECT_EQ(LVX_Video_Encode_GetChannelCount(LVX_V_DATATYPE_ONLY_RTP), 5);
  EXPECT_EQ(g_stVideoEngineCtx.iEncoderCount, kLvxEncoderHandleCount);
  EXPECT_EQ(LVX_V_Encoder_Create(&refused, 1, LVX_V_DATATYPE_ONLY_RTCP), LVX_V_ERR_NO_SLOT);
  EXPECT_NE(ApiFile().find("No free encoder channel id to create a new encoder channel!"),
            std::string::npos);

  // With table room the RTCP-only class is refused on its own count.
  ASSERT_EQ(LVX_V_Encoder_Delete(g_stVideoEngineCtx.apEncoderHandle[0]), 0);
  // The deleted entry was a media channel, so 29 handles remain and all 25 RTCP-only ones are
  // among them. The table no longer stands in the way, and the refusal has to come from the class
  // count.
  EXPECT_EQ(LVX_V_Encoder_Create(&refused, 1, LVX_V_DATATYPE_ONLY_RTCP), LVX_V_ERR_NO_SLOT);
  EXPECT_NE(ApiFile().find("No free encoder channel id to create a new RTCP(ENC) channel!"),
            std::string::npos);
  // Four creates have failed by now, and none of them wrote to the caller's variable.
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(Create(LVX_V_DATATYPE_RTP_RTCP), nullptr);
}

TEST_F(EncoderChannelTest, ANewHandleCarriesItsCreationValues)
{
  LVX_V_HANDLE handle = nullptr;
  ASSERT_EQ(LVX_V_Encoder_Create(&handle, 7, LVX_V_DATATYPE_ONLY_RTP), 0);
  const STRU_ENCODER_CHANNEL_HANDLE &r = *Record(handle);
  EXPECT_EQ(r.iEncChannelMask, ENCODER_CHANNEL_MASK);
  EXPECT_EQ(r.pstVideoEngineCtx, &g_stVideoEngineCtx);
  // The argument is stored as given, not reduced to 0 or 1; 7 makes the difference visible.
  EXPECT_EQ(r.bExternalSend, 7);
  EXPECT_EQ(r.eChannelDataType, static_cast<uint32_t>(LVX_V_DATATYPE_ONLY_RTP));
  EXPECT_EQ(r.uiArqStoreTimeMs, 200u);
  EXPECT_EQ(r.eResizeMode, 1);
  // The OR is 0 only when all four flags are 0.
  EXPECT_EQ(r.bParamsSet | r.bStarted | r.bRtcpSet | r.bTransportSet, 0u);
  EXPECT_NE(r.pEncInPreRecord, nullptr);
  lvx_engine::VideoCodec codec{};
  EXPECT_EQ(engine_.GetSendCodec(r.iChannelId, codec), 0);  // the engine channel exists
  char line[160];
  // The api file pads the label to 37 columns before the value, so the expected line is built with
  // the same format.
  snprintf(line, sizeof line, "%-37s%p  %s", "hEncHandle", handle, "OS and version");
  EXPECT_NE(ApiFile().find(line), std::string::npos) << ApiFile();
}

TEST_F(EncoderChannelTest, AFailedEngineChannelLeavesNoHandle)
{
  engine_.createFailure = 12345;
  LVX_V_HANDLE handle = nullptr;
  // The engine's own error number comes back unchanged, not mapped to one of the interface's
  // codes.
  EXPECT_EQ(LVX_V_Encoder_Create(&handle, 1, LVX_V_DATATYPE_RTP_RTCP), 12345);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(g_stVideoEngineCtx.iEncoderCount, 0);
  // The slots are checked as well as the count, since a count of 0 alone would not show an entry
  // left behind.
  for (const STRU_ENCODER_CHANNEL_HANDLE *entry : g_stVideoEngineCtx.apEncoderHandle) {
    EXPECT_EQ(entry, nullptr);
  }
  EXPECT_NE(ApiFile().find(" Dfx_1_Bs_Enc CreateChannel(ChannelId["), std::string::npos);
}

TEST_F(EncoderChannelTest, StartNeedsParamsThenRtcpThenATransport)
{
  LVX_V_HANDLE handle = Create();
  STRU_ENCODER_CHANNEL_HANDLE *r = Record(handle);
  EXPECT_EQ(LVX_V_Encoder_Start(handle), LVX_V_ERR_PREREQUISITE);
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0) << ApiFile();
  EXPECT_EQ(LVX_V_Encoder_Start(handle), LVX_V_ERR_PREREQUISITE);
  // Only the flag is set here, to get past the RTCP check and reach the transport check. It is
  // cleared again so that SetRtcpAndTransport starts from a channel without either.
  r->bRtcpSet = 1;
  EXPECT_EQ(LVX_V_Encoder_Start(handle), LVX_V_ERR_PREREQUISITE);
  r->bRtcpSet = 0;
  SetRtcpAndTransport(handle);
  EXPECT_EQ(LVX_V_Encoder_Start(handle), 0) << ApiFile();
  EXPECT_EQ(r->bStarted, 1u);
  EXPECT_EQ(r->bSessionStarted, 1u);
  // Starting twice, like stopping twice below, succeeds and only logs a line. The single stopSends
  // shows that the second stop never reached the engine.
  EXPECT_EQ(LVX_V_Encoder_Start(handle), 0);
  EXPECT_EQ(LVX_V_Encoder_Stop(handle), 0);
  EXPECT_EQ(r->bStarted | r->bSessionStarted, 0u);
  EXPECT_EQ(LVX_V_Encoder_Stop(handle), 0);
  EXPECT_EQ(engine_.stopSends, 1);

  const std::string api = ApiFile();
  const char *const inOrder[] = {
      "LVX_V_Encoder_SetParams first!", "Set rtcp first,eChannelType(0) !",
      "SetSendParam or SetPktCallBack first!", "has started already!", "has not started before!"};
  size_t at = 0;
  for (const char *line : inOrder) {
    // Each search begins where the previous line was found, so the lines must appear in this
    // order. After a miss, at is npos and the remaining searches fail too.
    at = api.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
}

// An RTCP status channel needs no parameters, a media-only one no RTCP settings.
TEST_F(EncoderChannelTest, EachChannelClassNeedsOnlyItsOwnPrerequisites)
{
  const struct {
    _LVX_V_CHANNEL_DATATYPE type;
    bool params;
    bool rtcp;
  } cases[] = {{LVX_V_DATATYPE_ONLY_RTCP, false, true}, {LVX_V_DATATYPE_ONLY_RTP, true, false}};
  for (const auto &c : cases) {
    LVX_V_HANDLE handle = Create(c.type);
    STRU_ENCODER_CHANNEL_HANDLE *r = Record(handle);
    if (c.params) {
      _LVX_V_ENC_PARAMS p = ValidEncParams();
      ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0);
    }
    EXPECT_EQ(LVX_V_Encoder_Start(handle), LVX_V_ERR_PREREQUISITE) << c.type;
    SetRtcpAndTransport(handle);
    // SetRtcpAndTransport supplies both settings, so the RTCP flag is cleared again for the
    // media-only channel: its start must succeed without it.
    r->bRtcpSet = c.rtcp ? 1 : 0;
    EXPECT_EQ(LVX_V_Encoder_Start(handle), 0) << c.type << ApiFile();
    EXPECT_EQ(LVX_V_Encoder_Stop(handle), 0);
  }
}

TEST_F(EncoderChannelTest, AFailedStopKeepsTheChannelStarted)
{
  LVX_V_HANDLE handle = Create();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0);
  SetRtcpAndTransport(handle);
  ASSERT_EQ(LVX_V_Encoder_Start(handle), 0);
  engine_.stopSendFailure = -7;
  EXPECT_EQ(LVX_V_Encoder_Stop(handle), -7);
  EXPECT_EQ(Record(handle)->bStarted, 1u);
  EXPECT_NE(ApiFile().find("StoptSend(ChannelId["), std::string::npos);
  // The channel is still started, and deleting a started channel stops it first, so the engine
  // must accept the stop again before the fixture cleans up.
  engine_.stopSendFailure = 0;
}

TEST_F(EncoderChannelTest, DeletingAStartedChannelStopsAndRemovesIt)
{
  LVX_V_HANDLE handle = Create();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0);
  SetRtcpAndTransport(handle);
  ASSERT_EQ(LVX_V_Encoder_Start(handle), 0);
  // The id is read now because the record is gone after the delete.
  const int channel = Record(handle)->iChannelId;
  bHorizontal = 1;

  EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0) << ApiFile();
  EXPECT_EQ(engine_.stopSends, 1);
  lvx_engine::VideoCodec codec{};
  EXPECT_NE(engine_.GetSendCodec(channel, codec), 0);  // the engine channel is gone
  EXPECT_EQ(g_stVideoEngineCtx.iEncoderCount, 0);
  EXPECT_EQ(bHorizontal, 0);
  // The stale handle is refused by the table lookup, so a second delete does no harm to the engine
  // or the count.
  EXPECT_EQ(LVX_V_Encoder_Delete(handle), LVX_V_ERR_HANDLE);
  // A failed stop of the recording is logged, yet the first delete still answered 0.
  EXPECT_NE(ApiFile().find("EncoderChannel_StopRecord_Internel failed"), std::string::npos);
}

TEST_F(EncoderChannelTest, ADeletedEncoderLeavesItsCaptureFree)
{
  LVX_V_HANDLE capture = nullptr;
  ASSERT_EQ(LVX_V_Capture_Create(&capture, nullptr, 0), 0) << ApiFile();
  LVX_V_HANDLE handle = Create();
  ASSERT_EQ(LVX_V_Capture_Connect(capture, handle), 0) << ApiFile();
  ASSERT_EQ(Record(handle)->pstCapHandle, capture);
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0);
  const int captureId = static_cast<STRU_CAPTURE_HANDLE *>(capture)->iCaptureId;
  // back() on an empty vector is undefined, so this has to be an ASSERT.
  ASSERT_FALSE(engine_.captureScales.empty());
  EXPECT_EQ(engine_.captureScales.back(), (std::pair<int, float>{captureId, 0.5f}));

  // The encoder is deleted while still connected, with no disconnect call before it. The delete
  // itself must drop the capture's connect count, after which the capture can be deleted.
  EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0) << ApiFile();
  EXPECT_EQ(static_cast<STRU_CAPTURE_HANDLE *>(capture)->iConnectCount, 0);
  EXPECT_EQ(LVX_V_Capture_Delete(capture), 0) << ApiFile();
}

TEST_F(EncoderChannelTest, DeleteInternalNullsTheCallersVariable)
{
  LVX_V_HANDLE handle = Create();
  auto *variable = Record(handle);
  // The function takes the address of the caller's pointer in order to null it; handle keeps the
  // old address for the table lookup below.
  EXPECT_EQ(EncoderChannel_Delete_Internal(&variable), 0);
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(FindEncbDeletedInVideoEngine(handle), LVX_V_ERR_HANDLE);
}

TEST_F(EncoderChannelTest, ConnectAndDisconnectGiveTheMutexBack)
{
  LVX_V_HANDLE handle = Create();
  EXPECT_EQ(LVX_V_Encoder_Connect(handle, reinterpret_cast<LVX_V_HANDLE>(0x99)), 0);
  EXPECT_EQ(LVX_V_Encoder_Disconnect(handle), 0);
  EXPECT_TRUE(lvx_test::ApiMutexFree());
  EXPECT_NE(ApiFile().find("has not connect!"), std::string::npos);
}

TEST_F(EncoderChannelTest, TheEngineHearsTheConferenceStateAsGiven)
{
  LVX_V_HANDLE handle = Create();
  EXPECT_EQ(LvxvEncoderSetConferenceStatus(handle, 0), 0);
  EXPECT_EQ(LvxvEncoderSetConferenceStatus(handle, 1), 0);
  EXPECT_EQ(engine_.conferenceStatus, (std::vector<int>{0, 1}));
  EXPECT_EQ(LVX_V_Encoder_SetConnectMode(handle, 1), 0);
}

TEST_F(EncoderChannelTest, ACapturePairsWithOneEncoderAtATime)
{
  LVX_V_HANDLE handle = Create();
  int first = 0;
  int second = 0;
  auto *one = reinterpret_cast<STRU_CAPTURE_HANDLE *>(&first);
  auto *two = reinterpret_cast<STRU_CAPTURE_HANDLE *>(&second);
  // The two captures are addresses of local ints, so registering may compare and store them but
  // must not read a capture record through them.
  EXPECT_EQ(RegisterConnectCap(one, Record(handle)), 0);
  EXPECT_EQ(RegisterConnectCap(two, Record(handle)), LVX_V_ERR_SLOT_CONFLICT);
  EXPECT_EQ(Record(handle)->pstCapHandle, one);
  DeregisterConnectCap(Record(handle));
  EXPECT_EQ(RegisterConnectCap(two, Record(handle)), 0);
  EXPECT_NE(ApiFile().find("so can not connect with cap channel("), std::string::npos);
  // The link is removed before the test ends, so the encoder's deletion does not follow it to a
  // local variable.
  DeregisterConnectCap(Record(handle));
}

}  // namespace
}  // namespace lvx_capi
