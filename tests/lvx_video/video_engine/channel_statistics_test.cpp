// The channel's statistics on real modules: the fraction lost between two
// readings of the peer's receiver reports, the figures of the incoming
// stream, and the word order of the receive record.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include "../../rtp/pcap_text.h"
#include "fake_clock.h"
#include "lone_channel.h"
#include "lvx_v_dec_chr.h"
#include "lvx_v_engine_records.h"
#include "lvx_v_rtprtcp_chr.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtpPacket;

// The eight outputs of both RTCP statistics, preset to marks.
struct RtcpFigures {
  uint16_t fractionLost = 0xEEEE;
  uint32_t cumulativeLost = 0xEEEEEEEE;
  uint32_t extendedMax = 0xEEEEEEEE;
  uint32_t jitter = 0xEEEEEEEE;
  int32_t rttMs = -7;
  uint8_t resiLoss = 0xEE;
  uint16_t maxContiLoss = 0xEEEE;
  uint8_t resiFrameLoss = 0xEE;
};

class ChannelStatisticsTest : public LoneChannelTest {
 protected:
  int32_t SendStatistics(RtcpFigures &f)
  {
    return channel_->GetSendRtcpStatistics(f.fractionLost, f.cumulativeLost, f.extendedMax,
                                           f.jitter, f.rttMs, f.resiLoss, f.maxContiLoss,
                                           f.resiFrameLoss);
  }
  int32_t ReceivedStatistics(RtcpFigures &f)
  {
    return channel_->GetReceivedRtcpStatistics(f.fractionLost, f.cumulativeLost, f.extendedMax,
                                               f.jitter, f.rttMs, f.resiLoss, f.maxContiLoss,
                                               f.resiFrameLoss);
  }
  // The peer's media makes it the remote SSRC.
  void ReceivePeerMedia(uint16_t first, uint16_t last, uint16_t skip = 0)
  {
    for (uint32_t seq = first; seq <= last; ++seq) {
      if (seq != skip) {
        ASSERT_EQ(0, InsertRtp(RtpPacket(static_cast<uint16_t>(seq), seq * 3000, 100, kPeerSsrc)));
      }
    }
  }
};

TEST_F(ChannelStatisticsTest, WithoutAPeerReportNothingIsWritten)
{
  ReceivePeerMedia(10, 12);
  RtcpFigures figures;
  EXPECT_EQ(0, SendStatistics(figures));
  EXPECT_EQ(0xEEEE, figures.fractionLost);
  EXPECT_EQ(0xEEEEEEEEu, figures.cumulativeLost);
  EXPECT_EQ(0xEEEEEEEEu, figures.extendedMax);
  EXPECT_EQ(0xEEEEEEEEu, figures.jitter);
  EXPECT_EQ(-7, figures.rttMs);
  EXPECT_EQ(0xEE, figures.resiLoss);
  EXPECT_EQ(0xEEEE, figures.maxContiLoss);
  EXPECT_EQ(0xEE, figures.resiFrameLoss);
}

// Each report, then what one reading gives: the loss over the sequence
// numbers since the last reading, or the peer's own byte when none came.
TEST_F(ChannelStatisticsTest, FractionLostBetweenReadings)
{
  ReceivePeerMedia(10, 12);
  struct Step {
    uint8_t reportedFraction;
    uint32_t cumulativeLost;
    uint32_t extendedMax;
    uint16_t fractionLost;
  };
  const Step steps[] = {
      {7, 4, 1000, 1},      // 4 × 255 / 1000 against the start
      {7, 14, 1100, 25},    // +10 lost over +100
      {99, 20, 1100, 99},   // no new sequence numbers: the peer's byte
      {7, 24, 1200, 25},    // measured from the last moving reading (14, 1100)
      {7, 24, 1300, 0},     // nothing lost
      {7, 124, 1400, 255},  // everything lost
  };
  std::vector<Bytes> reports;
  for (const Step &step : steps) {
    reports.push_back(
        PeerReceiverReport(step.reportedFraction, step.cumulativeLost, step.extendedMax, 33));
    ASSERT_EQ(0, InsertRtcp(reports.back()));
    RtcpFigures figures;
    EXPECT_EQ(0, SendStatistics(figures)) << step.extendedMax;
    EXPECT_EQ(step.fractionLost, figures.fractionLost) << step.extendedMax;
    EXPECT_EQ(step.cumulativeLost, figures.cumulativeLost);
    EXPECT_EQ(step.extendedMax, figures.extendedMax);
    EXPECT_EQ(33u, figures.jitter);
    EXPECT_EQ(0, figures.rttMs);  // no sender report of ours was answered
  }

  // The reports are what tshark reads as well-formed receiver reports.
  REQUIRE_TOOL("tshark");
  const std::vector<std::string> fields = {"rtcp.ssrc.fraction", "rtcp.ssrc.cum_nr",
                                           "rtcp.ssrc.ext_high", "_ws.malformed"};
  const auto theirs = rtp_test::DissectFields(reports, fields);
  ASSERT_EQ(reports.size(), theirs.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    std::map<std::string, std::string> row = theirs[i];
    EXPECT_EQ(std::to_string(steps[i].reportedFraction), row["rtcp.ssrc.fraction"]) << i;
    EXPECT_EQ(std::to_string(steps[i].cumulativeLost), row["rtcp.ssrc.cum_nr"]) << i;
    EXPECT_EQ(std::to_string(steps[i].extendedMax), row["rtcp.ssrc.ext_high"]) << i;
    EXPECT_EQ("", row["_ws.malformed"]) << i;
  }
}

TEST_F(ChannelStatisticsTest, SendFiguresWithoutRttAreWrittenAndFail)
{
  ReceivePeerMedia(10, 12);
  ASSERT_EQ(0, InsertRtcp(PeerReceiverReport(7, 14, 1100)));
  ASSERT_EQ(0, channel_->SetRTCPMode(kRtcpOff));
  RtcpFigures figures;
  EXPECT_EQ(-1, SendStatistics(figures));
  EXPECT_EQ(1, Logged("Could not get RTT"));
  EXPECT_EQ(14u, figures.cumulativeLost);
  EXPECT_EQ(1100u, figures.extendedMax);
  EXPECT_EQ(-7, figures.rttMs);
}

// The module counts no receive statistics of its own yet, so the incoming
// figures are zeros in both RTCP modes, and no RTT is asked for.
TEST_F(ChannelStatisticsTest, ReceivedFiguresWithoutModuleStatisticsAreZeros)
{
  ReceivePeerMedia(100, 110, 105);
  for (RTCPMethod mode : {kRtcpCompound, kRtcpOff}) {
    ASSERT_EQ(0, channel_->SetRTCPMode(mode));
    RtcpFigures figures;
    EXPECT_EQ(0, ReceivedStatistics(figures)) << mode;
    EXPECT_EQ(0, figures.fractionLost);
    EXPECT_EQ(0u, figures.cumulativeLost);
    EXPECT_EQ(0u, figures.extendedMax);
    EXPECT_EQ(0u, figures.jitter);
    EXPECT_EQ(0, figures.resiLoss);
    EXPECT_EQ(0, figures.maxContiLoss);
    EXPECT_EQ(0, figures.resiFrameLoss);
    EXPECT_EQ(-7, figures.rttMs);
  }
  EXPECT_EQ(0, Logged("Could not get RTT"));
}

// The record against its sources, read on their own: the receiver's figures,
// the module's special record and the jitter buffer's.
TEST_F(ChannelStatisticsTest, ReceiveRecordWordOrder)
{
  ReceivePeerMedia(300, 320, 307);
  const Bytes badVersion(40, 0);
  EXPECT_EQ(-1, InsertRtp(badVersion));

  LVX_V_DEC_CHR_RTPRTCP_STATISTICS record;
  memset(&record, 0xA5, sizeof(record));
  EXPECT_EQ(0, channel_->GetChrRcvRtpRtcpStatistics(&record));

  LVX_V_DEC_CHR_VIE_RCV_STATISTICS receiver = {};
  channel_->GetReceiver()->GetChrVieRcvStatistics(&receiver);
  LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS module = {};
  Module().GetChrRcvRtpRtcpSpecialStatistics(&module);
  LVX_V_DEC_CHR_JB_STATISTICS jitterBuffer = {};
  channel_->GetVCM()->GetChrJBStatistics(&jitterBuffer);

  EXPECT_EQ(21u, receiver.receivedPackets);  // the bad one too
  EXPECT_EQ(1u, receiver.invalidPackets);
  uint32_t words[28];
  memcpy(words, &record, sizeof(words));
  uint32_t receiverWords[12];
  memcpy(receiverWords, &receiver, sizeof(receiverWords));
  uint32_t moduleWords[10];
  memcpy(moduleWords, &module, sizeof(moduleWords));
  uint32_t jitterBufferWords[6];
  memcpy(jitterBufferWords, &jitterBuffer, sizeof(jitterBufferWords));

  EXPECT_EQ(channel_->GetJitter(), words[0]);
  EXPECT_EQ(0u, words[1]);  // no RTT yet
  struct From {
    const uint32_t *source;
    int first;
    int count;
    int recordWord;
  };
  const From table[] = {
      {receiverWords, 4, 4, 2},      {receiverWords, 0, 4, 6},      {receiverWords, 8, 1, 10},
      {moduleWords, 4, 1, 11},       {receiverWords, 10, 1, 12},    {moduleWords, 0, 4, 13},
      {jitterBufferWords, 0, 1, 17}, {jitterBufferWords, 2, 2, 18}, {moduleWords, 8, 1, 20},
      {receiverWords, 9, 1, 21},     {moduleWords, 6, 2, 22},       {jitterBufferWords, 4, 2, 26},
  };
  for (const From &from : table) {
    for (int k = 0; k < from.count; ++k) {
      EXPECT_EQ(from.source[from.first + k], words[from.recordWord + k])
          << "record word " << from.recordWord + k;
    }
  }
  EXPECT_EQ(0xA5A5A5A5u, words[24]);
  EXPECT_EQ(0xA5A5A5A5u, words[25]);
  EXPECT_EQ(300u, record.uiFirstSequenceNumber);
  EXPECT_EQ(21u, record.uiRcvPackets);
  EXPECT_EQ(1u, record.uiInvalidPackets);
  // The module's words land by meaning: its decode delays (which stay at 0,
  // 100000, 0 and 0) and its FIR count.
  const uint32_t delays[4] = {0, 100000, 0, 0};
  EXPECT_EQ(0, memcmp(delays, record.uiChannelDecodeDelay, sizeof(delays)));
  EXPECT_EQ(module.uiRcvFirRequestCount, record.uiRcvFirRequestCount);
  EXPECT_EQ(-1, channel_->GetChrRcvRtpRtcpStatistics(nullptr));
}

// The send record as the module writes it: code rates as whole percent of 255,
// the first sequence number, the packetiser's times; the picture words, the
// reserved words and the C interface's own fields after it stay as the caller
// set them.
TEST_F(ChannelStatisticsTest, SendRecordFieldByField)
{
  ASSERT_EQ(0, channel_->SetStartSequenceNumber(4321));
  struct {
    uint8_t key, reference, nonReference;
    uint32_t keyPercent, referencePercent, nonReferencePercent;
  } const rows[] = {{255, 51, 0, 100, 20, 0}, {51, 128, 255, 20, 50, 100}, {1, 3, 254, 0, 1, 99}};
  for (const auto &row : rows) {
    SCOPED_TRACE(int{row.key});
    ASSERT_EQ(0, Module().SetFECCodeRate(row.key, row.reference, row.nonReference));
    LVX_V_ENC_CHR_RTPRTCP_STATISTICS record;
    memset(&record, 0xA5, sizeof(record));
    ASSERT_EQ(0, channel_->GetChrSndRTPRTCPStatistics(&record));
    EXPECT_EQ(row.keyPercent, record.fKeyRedundanceRate);
    EXPECT_EQ(row.referencePercent, record.fRefRedundanceRate);
    EXPECT_EQ(row.nonReferencePercent, record.fNoRefRedundanceRate);
    EXPECT_EQ(4321u, record.uiFirstSendSeq);
    const uint32_t delays[4] = {0, 100000, 0, 0};  // nothing packetised yet
    EXPECT_EQ(0, memcmp(delays, &record.uiMaxChannelEncodeDelay, sizeof(delays)));
    EXPECT_EQ(0u, record.uiPacketsSent);
    EXPECT_EQ(0u, record.uiBytesSent);
    EXPECT_EQ(0u, record.uiSendFrameCounts);
    EXPECT_EQ(0u, record.uiSendFirRequestCount);
    for (uint32_t word : {record.uiActualImageWidth, record.uiActualImageHeight,
                          record.uiActualImageFrameRate, record.uiReserved}) {
      EXPECT_EQ(0xA5A5A5A5u, word);
    }
    for (uint64_t field :
         {record.uiReserved2, record.uiEncBytesOut, record.uiEstimateBitrate, record.uiRedBytesOut,
          record.uiNackBytesOut, record.uiChannelEncodeOverTimeCnt}) {
      EXPECT_EQ(0xA5A5A5A5A5A5A5A5u, field);
    }
  }
}

// The session rows on the test's clock: a started send session counts its
// running part, a stopped one keeps what it had; nothing starts a receive
// session, so its interval stays 0, which the receive record refuses.
TEST_F(ChannelStatisticsTest, SessionTimesAndAZeroReceiveInterval)
{
  FakeClock clock;
  ASSERT_EQ(0, channel_->SetSessionStarting(1));
  clock.AdvanceMs(2500);
  uint32_t sent = 0;
  uint32_t received = 0;
  EXPECT_EQ(0, channel_->GetSenderSessionTimeInterval(sent));
  EXPECT_EQ(0, channel_->GetRecvSessionTimeInterval(received));
  EXPECT_EQ(2500u, sent);
  EXPECT_EQ(0u, received);
  STRU_SESSION_RECV_INFO info = {};
  EXPECT_EQ(-1, channel_->GetRecvSessionInfo(received, info));
  EXPECT_EQ(1, Logged("recvTimeInterval == 0, could not get recv session info."));
  EXPECT_EQ(0, channel_->GetRecvSessionInfo(sent, info));
  ASSERT_EQ(0, channel_->SetSessionStarting(0));
  clock.AdvanceMs(1000);
  EXPECT_EQ(0, channel_->GetSenderSessionTimeInterval(sent));
  EXPECT_EQ(2500u, sent);
}

// The C interface fills this record itself; the channel leaves every byte.
TEST_F(ChannelStatisticsTest, SendStatusLeavesTheRecord)
{
  _LVX_V_ENC_STATISTICS record;
  memset(&record, 0x5A, sizeof(record));
  _LVX_V_ENC_STATISTICS before = record;
  EXPECT_EQ(0, channel_->GetSendStatus(kVieStatusCurrent, &record));
  EXPECT_EQ(0, memcmp(&before, &record, sizeof(record)));
}

// The records' layouts as the C interface declares them.
TEST(EngineRecordsTest, Layouts)
{
  EXPECT_EQ(44u, sizeof(_LVX_V_ENC_STATISTICS));
  EXPECT_EQ(28u * 4u, sizeof(LVX_V_DEC_CHR_RTPRTCP_STATISTICS));
  EXPECT_EQ(20u, sizeof(LVX_V_NET_QUALITY_CHANGE));
  EXPECT_EQ(28u, offsetof(_LVX_V_ENC_STATISTICS, fKeyRedundanceRate));
  EXPECT_EQ(40u, offsetof(_LVX_V_ENC_STATISTICS, uiBufferData));
  EXPECT_EQ(12u, offsetof(LVX_V_ENC_CHR_RTPRTCP_STATISTICS, uiFirstSendSeq));
  EXPECT_EQ(48u, offsetof(LVX_V_ENC_CHR_RTPRTCP_STATISTICS, uiPacketsSent));
  EXPECT_EQ(88u, offsetof(LVX_V_ENC_CHR_RTPRTCP_STATISTICS, uiEncBytesOut));
  EXPECT_EQ(96u, offsetof(LVX_V_DEC_CHR_RTPRTCP_STATISTICS, uiReserved2));
}

}  // namespace
}  // namespace lvx_engine
