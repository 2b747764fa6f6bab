// The statistics calls: refused before the engine is asked when the record
// or window is wrong, only on a started media channel, and filled with what
// the engine itself reports.
#include <limits>

#include "clock.h"
#include "encoder_export_fixture.h"
#include "vie_codec.h"
#include "vie_rtp_rtcp.h"

namespace lvx_capi {
namespace {

using StatisticsTest = EncoderExportTest;

TEST_F(StatisticsTest, ABadRecordOrWindowIsRefusedBeforeTheEngine)
{
  // With the engine marked as not inited, a parameter code proves that the argument check runs
  // ahead of the init check.
  LVX_Video_SetInited(0);
  _LVX_V_ENC_STATISTICS statistics{};
  LVX_V_ENC_CHR_STATISTICS chr{};
  // Its address serves as a handle that is not null but belongs to no channel. That is enough,
  // because these calls return before any channel is used.
  int handle = 0;
  // The calls run while the table is being built, one per row, and the loop afterwards only
  // compares the codes they returned.
  const struct {
    const char *name;
    int code;
  } cases[] = {
      {"window 4", LVX_V_Encoder_GetStatistics(&handle, 4, &statistics)},
      {"window -1", LVX_V_Encoder_GetStatistics(&handle, -1, &statistics)},
      {"no statistics record", LVX_V_Encoder_GetStatistics(&handle, 0, nullptr)},
      {"no quality record", LVX_V_Encoder_GetChrStatistics(&handle, nullptr)},
      {"no quality handle", LVX_V_Encoder_GetChrStatistics(nullptr, &chr)},
      {"no thresholds", LVX_V_Encoder_SetChrParams(&handle, nullptr)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.code, LVX_V_ERR_PARAM) << c.name;
  }
  // 3 is the last valid window, so this call passes the argument checks and is stopped by the init
  // check instead.
  EXPECT_EQ(LVX_V_Encoder_GetStatistics(&handle, 3, &statistics), LVX_V_ERR_NOT_INITED);
  LVX_Video_SetInited(1);
}

TEST_F(StatisticsTest, OnlyAStartedMediaChannelReports)
{
  _LVX_V_ENC_STATISTICS statistics{};
  LVX_V_ENC_CHR_STATISTICS chr{};
  // The channel has its parameters but was never started, which leaves the missing start as the
  // reason. The two calls report it with different codes, so a caller cannot treat them alike.
  LVX_V_HANDLE stopped = Create();
  SetParams(stopped);
  EXPECT_EQ(LVX_V_Encoder_GetStatistics(stopped, 0, &statistics), LVX_V_ERR_NOT_STARTED);
  EXPECT_EQ(LVX_V_Encoder_GetChrStatistics(stopped, &chr), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("has not started!"), std::string::npos);
  EXPECT_NE(ApiFile().find("Dfx_0_Bs_Enc Encode is not start"), std::string::npos);

  // This channel is really started, so the refusals below come from its type and not from the
  // state tested above. Starting it takes the packet callback and RTCP, but no encoder parameters.
  LVX_V_HANDLE status = Create(LVX_V_DATATYPE_ONLY_RTCP);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(status, 1, DropPackets), 0);
  EnableRtcp(status);
  ASSERT_EQ(LVX_V_Encoder_Start(status), 0) << ApiFile();
  // Removes the lines of the stopped channel and of the start.
  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_GetStatistics(status, 0, &statistics), LVX_V_ERR_HANDLE);
  EXPECT_EQ(LVX_V_Encoder_GetChrStatistics(status, &chr), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"), std::string::npos);
  EXPECT_NE(ApiFile().find("Channel type is only_rtcp"), std::string::npos);
}

TEST_F(StatisticsTest, TheStatisticsAreTheEnginesInTheInterfacesUnits)
{
  // One FEC mode and one retransmission mode, since the redundancy rates are reported for the
  // first kind alone.
  const int32_t modes[] = {LVX_V_ANTI_PACKET_LOSS_RS, 20};
  for (const int32_t mode : modes) {
    SCOPED_TRACE(mode);
    LVX_V_HANDLE handle = Started(mode);
    const int channel = Record(handle)->iChannelId;
    _LVX_V_ENC_STATISTICS s{};
    ASSERT_EQ(LVX_V_Encoder_GetStatistics(handle, lvx_engine::kVieStatusAverage, &s), 0)
        << ApiFile();

    // The same window is read directly from the engine right after the C call, so both sides
    // describe the same channel in the same state.
    unsigned width = 0, height = 0, rate = 0, bitRate = 0, interval = 0, left = 0;
    ASSERT_EQ(
        g_stVideoEngineCtx.pViECodec->GetCurEncStatus(channel, lvx_engine::kVieStatusAverage, width,
                                                      height, rate, bitRate, interval, left),
        0);
    EXPECT_EQ(s.uiImageWidth, width);
    EXPECT_EQ(s.uiImageHeight, height);
    // Whole-number division drops the rest: an engine interval of 1999 is reported as 1. The send
    // bit rate below is scaled the same way.
    EXPECT_EQ(s.uiStatInterval, interval / 1000);
    unsigned sendBitRate = 0;
    ASSERT_EQ(g_stVideoEngineCtx.pViERtpRtcp->GetSendBitrate(channel, sendBitRate,
                                                             lvx_engine::kVieStatusAverage),
              0);
    EXPECT_EQ(s.uiSendBitRate, sendBitRate / 1000);
    unsigned char key = 0, ref = 0, noRef = 0;
    ASSERT_EQ(g_stVideoEngineCtx.pViERtpRtcp->GetFECRate(channel, lvx_engine::kVieStatusAverage,
                                                         key, ref, noRef),
              0);
    const bool fec = mode == LVX_V_ANTI_PACKET_LOSS_RS;
    // The engine gives each rate as a byte, where 255 stands for 100 percent: 51 becomes 51 * 100
    // / 255 = 20. In the retransmission mode the report must be 0 whatever the engine answers.
    EXPECT_FLOAT_EQ(s.fKeyRedundanceRate, fec ? key * 100.0f / 255.0f : 0.0f);
    EXPECT_FLOAT_EQ(s.fRefRedundanceRate, fec ? ref * 100.0f / 255.0f : 0.0f);
    EXPECT_FLOAT_EQ(s.fNoRefRedundanceRate, fec ? noRef * 100.0f / 255.0f : 0.0f);
    EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0);
  }
}

TEST_F(StatisticsTest, TheQualityReportIsTheEnginesTwoRecordsWithTheReservedWordsZero)
{
  LVX_V_HANDLE handle = Started();
  const LVX_V_ENC_CHR_PARAMS thresholds = {500, 80, 40};
  ASSERT_EQ(LVX_V_Encoder_SetChrParams(handle, &thresholds), 0);
  LVX_V_ENC_CHR_STATISTICS s;
  // The fill makes a field the call does not write stand out, above all the reserved words, which
  // would read 0xA5A5A5A5 instead of 0.
  memset(&s, 0xA5, sizeof s);
  ASSERT_EQ(LVX_V_Encoder_GetChrStatistics(handle, &s), 0) << ApiFile();

  const int channel = Record(handle)->iChannelId;
  // The report is put together from two engine records, one of the encoder and one of the RTP
  // sender. Each field is checked against the record it comes from.
  LVX_V_ENC_CHR_ENCODE_STATISTICS encoder{};
  LVX_V_ENC_CHR_RTPRTCP_STATISTICS sender{};
  ASSERT_EQ(g_stVideoEngineCtx.pViECodec->GetChrEncoderStatistics(channel, &encoder), 0);
  ASSERT_EQ(g_stVideoEngineCtx.pViERtpRtcp->GetChrSndRTPRTCPStatistics(channel, &sender), 0);
  EXPECT_EQ(s.uiImageWidth, encoder.uiImageWidth);
  EXPECT_EQ(s.uiEncMaxBitRateSet, encoder.uiEncMaxBitRateSet);
  EXPECT_EQ(s.uiEncFrameCounts, encoder.uiEncFrameCounts);
  EXPECT_EQ(s.uiAfterPreProcessFrmCnt, encoder.uiAfterPreProcessFrmCnt);
  EXPECT_EQ(s.uiFirstSendSeq, sender.uiFirstSendSeq);
  EXPECT_EQ(s.uiActualImageWidth, sender.uiActualImageWidth);
  EXPECT_EQ(s.uiEncBytesOut, sender.uiEncBytesOut);
  EXPECT_EQ(s.uiChannelEncodeOverTimeCnt, sender.uiChannelEncodeOverTimeCnt);
  for (const uint32_t reserved : s.auiReserved) {
    EXPECT_EQ(reserved, 0u);
  }
}

// Each call prints and moves its stamp to now, unless the stamp is ahead of
// the wall clock, which was then set back.
TEST_F(StatisticsTest, AStampAheadOfTheWallClockHoldsThePrintBack)
{
  LVX_V_HANDLE handle = Started();
  _LVX_V_ENC_STATISTICS s{};
  LVX_V_ENC_CHR_STATISTICS chr{};
  // The largest 64-bit value is ahead of any clock reading, so the calls must leave both stamps
  // alone however long the test takes.
  const int64_t ahead = std::numeric_limits<int64_t>::max();
  iGetEncStateTime = ahead;
  iGetEncChrStateTime = ahead;
  ASSERT_EQ(LVX_V_Encoder_GetStatistics(handle, 0, &s), 0);
  ASSERT_EQ(LVX_V_Encoder_GetChrStatistics(handle, &chr), 0);
  EXPECT_EQ(iGetEncStateTime, ahead);
  EXPECT_EQ(iGetEncChrStateTime, ahead);

  for (int round = 0; round < 2; ++round) {
    iGetEncStateTime = 0;
    // The two rounds try a stamp of 0 and one of 1 for the quality report; both lie in the past,
    // so both must be moved.
    iGetEncChrStateTime = round;  // a stamp in the past
    // The clock is read before and after the calls, and each new stamp has to lie between the two
    // readings. An exact value could not be expected.
    const int64_t before = lvx_engine::Clock::Get().RealTimeMs();
    ASSERT_EQ(LVX_V_Encoder_GetStatistics(handle, 0, &s), 0);
    ASSERT_EQ(LVX_V_Encoder_GetChrStatistics(handle, &chr), 0);
    const int64_t after = lvx_engine::Clock::Get().RealTimeMs();
    EXPECT_GE(iGetEncStateTime, before);
    EXPECT_LE(iGetEncStateTime, after);
    EXPECT_GE(iGetEncChrStateTime, before);
    EXPECT_LE(iGetEncChrStateTime, after);
  }
  // The stamps are globals shared by all channels, so they are cleared for the tests that follow.
  iGetEncStateTime = 0;
  iGetEncChrStateTime = 0;
}

}  // namespace
}  // namespace lvx_capi
