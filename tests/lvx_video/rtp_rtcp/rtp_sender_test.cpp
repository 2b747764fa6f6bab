// The RTP sender: headers, CVO, CSRCs, the network send with its store, the
// payload registry and the counters.
#include <gtest/gtest.h>

#include <set>

#include "outgoing_frame.h"
#include "sender_fixture.h"

using namespace lvx_engine;
using lvx_test::SenderTest;

TEST_F(SenderTest, FirstHeaderOfANewSender)
{
  std::set<uint16_t> firsts;
  for (int i = 0; i < 50; ++i) {
    RTPSender sender(2, 0, 2);
    sender.Init(0);
    sender.SetStartTimestamp(1000, true);
    uint8_t buf[100];
    ASSERT_EQ(12, sender.BuildRTPheader(buf, 100, 96, false, 90, true, true));
    const uint16_t seq = ModuleRTPUtility::BufferToUWord16(buf + 2);
    EXPECT_NE(0xFFFF, seq);
    firsts.insert(seq);
    EXPECT_EQ(1090u, ModuleRTPUtility::BufferToUWord32(buf + 4));
    EXPECT_EQ(sender.SSRC(), ModuleRTPUtility::BufferToUWord32(buf + 8));
    EXPECT_EQ(0x80, buf[0]);
    EXPECT_EQ(96, buf[1]);
    // The header carries the number before the step; SequenceNumber() gives the next one to use.
    EXPECT_EQ(static_cast<uint16_t>(seq + 1), sender.SequenceNumber());
    EXPECT_EQ(1090u, sender.Timestamp());
    EXPECT_EQ(1090u, RTPSender::LastRTPTimestamp());
    // Without a capture time the timestamp steps by one; the sequence may stay.
    ASSERT_EQ(12, sender.BuildRTPheader(buf, 100, 96, true, 0, false, false));
    EXPECT_EQ(1091u, ModuleRTPUtility::BufferToUWord32(buf + 4));
    // 0xE0 is the marker bit 0x80 over payload type 96, 0x60.
    EXPECT_EQ(0xE0, buf[1]);
    EXPECT_EQ(static_cast<uint16_t>(seq + 1), ModuleRTPUtility::BufferToUWord16(buf + 2));
  }
  // Fifty draws from a 16-bit range rarely repeat, so the limit of 40 leaves room for chance
  // without letting a constant start pass.
  EXPECT_GT(firsts.size(), 40u);  // drawn, not fixed
}

// One header call and what it must give. The rows run in order on one sender, and whether an
// extension is expected depends on the orientation left by the rows before, so a row cannot be
// moved or removed on its own.
struct CvoStep {
  bool marker;
  uint16_t rotation;
  uint8_t camera, flip;
  bool force;
  int expectedOrientation;  // -1: no extension
  uint8_t expectedCamera, expectedFlip;
};

TEST_F(SenderTest, CvoOnlyOnChangedOrForcedMarkerPackets)
{
  ASSERT_EQ(0, sender_->EnableCVO(1, 7));
  const CvoStep steps[] = {
      {true, 90, 0, 0, false, 1, 0, 0},    // changed
      {true, 90, 0, 0, false, -1, 0, 0},   // same again
      {false, 180, 0, 0, true, -1, 0, 0},  // never without the marker
      {true, 450, 0, 0, false, 1, 0, 0},   // 450 is a new value, written as R = 1
      {true, 180, 1, 0, false, 2, 1, 0},  {true, 180, 1, 1, false, 2, 1, 1},
      {true, 180, 1, 1, true, 2, 1, 1},  // forced (key frame)
      {true, 270, 0, 1, false, 3, 0, 1},
  };
  int step = 0;
  for (const CvoStep &s : steps) {
    std::vector<uint8_t> buf(100);
    const int32_t length = sender_->BuildRTPheader(buf.data(), 2000, 96, s.marker, 0, s.rotation,
                                                   s.camera, s.flip, s.force, true, true);
    buf.resize(length);
    const LvxRTPHeader h = Parse(buf, 7);
    if (s.expectedOrientation < 0) {
      EXPECT_EQ(12, length) << step;
      EXPECT_EQ(0, h.header.setExtentBit) << step;
    } else {
      // 12 fixed bytes, 4 for the extension header and 4 for the element: an ID and length byte,
      // one data byte and two of padding. Bit 0x10 in the first byte announces the extension.
      ASSERT_EQ(20, length) << step;
      EXPECT_EQ(0x90, buf[0]);
      EXPECT_EQ(s.expectedOrientation, h.header.orientation) << step;
      EXPECT_EQ(s.expectedCamera, h.header.cvoCamera) << step;
      EXPECT_EQ(s.expectedFlip, h.header.cvoFlip) << step;
      EXPECT_EQ(4, h.header.extensionLength);
    }
    ++step;
  }
  // The one-byte element form has four bits for the ID, so 16 does not fit.
  EXPECT_EQ(-1, sender_->EnableCVO(1, 16));
  sender_->EnableCVO(0, 7);
  uint8_t buf[100];
  EXPECT_EQ(12, sender_->BuildRTPheader(buf, 2000, 96, true, 0, 0, 0, 0, true, true, true));
}

TEST_F(SenderTest, CsrcList)
{
  uint32_t csrcs[16];
  for (uint32_t i = 0; i < 16; ++i)
    csrcs[i] = 0x1000 + i;
  // The count field in the header has four bits, so 15 entries are the most it can tell.
  EXPECT_EQ(-1, sender_->SetCSRCs(csrcs, 16));
  Flush();
  EXPECT_EQ(1, sink_.Count("arrLength(16) > kRtpCsrcSize(15)", 0));
  ASSERT_EQ(0, sender_->SetCSRCs(csrcs, 15));
  sender_->EnableCVO(1, 1);
  std::vector<uint8_t> buf(200);
  // 15 entries of 4 bytes make 12 + 60 = 72; the marker packet with its changed orientation adds 8
  // more.
  ASSERT_EQ(72, sender_->BuildRTPheader(buf.data(), 2000, 96, false, 0, true, true));
  ASSERT_EQ(80, sender_->BuildRTPheader(buf.data(), 2000, 96, true, 0, 90, 0, 0, true, true, true));
  buf.resize(80);
  const LvxRTPHeader h = Parse(buf, 1);
  EXPECT_EQ(15, h.header.numCSRCs);
  EXPECT_EQ(0x100Eu, h.header.arrOfCSRCs[14]);
  EXPECT_EQ(80, h.header.headerLength);
  EXPECT_EQ(1, h.header.orientation);
  // RTPHeaderLength() counts the CSRCs but not the orientation extension, so it stays at 72 after
  // a header of 80.
  EXPECT_EQ(72, sender_->RTPHeaderLength());
  uint32_t out[15];
  EXPECT_EQ(15, sender_->CSRCs(out));
  EXPECT_EQ(-1, sender_->CSRCs(nullptr));
  sender_->SetCSRCStatus(false);
  EXPECT_EQ(12, sender_->RTPHeaderLength());
  EXPECT_EQ(12, sender_->BuildRTPheader(buf.data(), 2000, 96, false, 0, true, true));
}

// Bytes() adds up payload without headers, 100 + 200 = 300, while the transport sees 112 bytes for
// the first packet. The packet count may not move when a send fails.
TEST_F(SenderTest, SendToNetworkCountsAndFails)
{
  SendPacket(100);
  SendPacket(200);
  ASSERT_EQ(2u, transport_.Count());
  EXPECT_EQ(112u, transport_.Packets()[0].bytes.size());
  EXPECT_EQ(1, transport_.Packets()[0].lastPacket);
  EXPECT_EQ(0, transport_.Packets()[0].retransmission);
  EXPECT_EQ(2u, sender_->SendPacketsNum());
  EXPECT_EQ(300u, sender_->Bytes());

  // A transport result of 0 counts as a failure, just as having no transport does; each logs one
  // line, hence the two below.
  transport_.SetResult(0);
  uint8_t buf[40] = {0x80, 96};
  EXPECT_EQ(-1, sender_->SendToNetwork(buf, 28, 12, 0, 0, 0));
  sender_->RegisterSendTransport(nullptr);
  EXPECT_EQ(-1, sender_->SendToNetwork(buf, 28, 12, 0, 0, 0));
  Flush();
  EXPECT_EQ(2, sink_.Count("Failed. buffer:", 0));
  EXPECT_EQ(2u, sender_->SendPacketsNum());
  sender_->ResetDataCounters();
  EXPECT_EQ(0u, sender_->SendPacketsNum());
  EXPECT_EQ(0u, sender_->Bytes());
}

TEST_F(SenderTest, PayloadLengthLimits)
{
  // The limits 100 and 2000 are themselves accepted. 1500 comes last because the checks after the
  // loop read it back.
  const struct {
    uint16_t length;
    int32_t result;
  } cases[] = {{99, -1}, {100, 0}, {2000, 0}, {2001, -1}, {1500, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.result, sender_->SetMaxPayloadLength(c.length, 28)) << c.length;
  }
  EXPECT_EQ(1500, sender_->MaxPayloadLength());
  EXPECT_EQ(1500, sender_->ConfiguredMaxPayloadLength());
  EXPECT_EQ(28, sender_->PacketOverHead());
  EXPECT_EQ(1500 - 12 - 0 /* no FEC yet */, sender_->MaxDataPayloadLength());
  EXPECT_EQ(-1, sender_->SetTargetMtu(2001));
  EXPECT_EQ(0, sender_->SetTargetMtu(1200));
  EXPECT_EQ(1200, sender_->MaxPayloadLength());
  EXPECT_EQ(1500, sender_->ConfiguredMaxPayloadLength());
}

TEST_F(SenderTest, PayloadRegistry)
{
  uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40};
  // Nothing is registered yet, so type 96 is unknown. This is the first of the two lookup failures
  // counted in the log at the end; the other follows the deregistration.
  EXPECT_EQ(
      -1, sender_->SendOutgoingData(lvx_test::Outgoing(kVideoFrameKey, 96, 0, frame, 8), nullptr));
  EXPECT_EQ(-1, sender_->RegisterPayload(nullptr, 96, 90000, 1, 0));
  ASSERT_EQ(0, sender_->RegisterPayload("H264", 96, 90000, 1, 2000));
  // The name is matched without regard to case, and registering the same type again with the same
  // settings succeeds. A different name on type 96 is refused, and VP8 is refused even on the free
  // type 97.
  EXPECT_EQ(0, sender_->RegisterPayload("h264", 96, 90000, 1, 2000));
  EXPECT_EQ(-1, sender_->RegisterPayload("H2645", 96, 90000, 1, 2000));
  EXPECT_EQ(-1, sender_->RegisterPayload("I420", 96, 90000, 1, 2000));
  EXPECT_EQ(-1, sender_->RegisterPayload("VP8", 97, 90000, 1, 2000));
  EXPECT_EQ(
      0, sender_->SendOutgoingData(lvx_test::Outgoing(kVideoFrameKey, 96, 0, frame, 8), nullptr));
  EXPECT_EQ(96, sender_->SendPayloadType());
  EXPECT_EQ(kRtpH264Video, sender_->VideoCodecType());
  EXPECT_EQ(2000u, sender_->MaxConfiguredBitrateVideo());
  const size_t sent = transport_.Count();
  EXPECT_GT(sent, 0u);

  // With media sending off the call still reports success, so a caller cannot tell from the result
  // that nothing went out.
  sender_->SetSendingMediaStatus(0);
  EXPECT_EQ(
      0, sender_->SendOutgoingData(lvx_test::Outgoing(kVideoFrameKey, 96, 0, frame, 8), nullptr));
  EXPECT_EQ(sent, transport_.Count());
  sender_->SetSendingMediaStatus(1);

  ASSERT_EQ(0, sender_->DeRegisterSendPayload(96));
  EXPECT_EQ(-1, sender_->DeRegisterSendPayload(96));
  EXPECT_EQ(
      -1, sender_->SendOutgoingData(lvx_test::Outgoing(kVideoFrameKey, 96, 0, frame, 8), nullptr));
  Flush();
  EXPECT_EQ(2, sink_.Count("invalid argument failed to find payloadType:96", 0));
  EXPECT_EQ(1, sink_.Count("is not find.", 0));
  EXPECT_EQ(sent, transport_.Count());

  LVX_V_ENC_CHR_RTPRTCP_STATISTICS stats = {};
  ASSERT_EQ(0, sender_->GetChrSndRTPRTCPStatistics(&stats));
  // Of the four sends one is counted: two failed the lookup and one was made with media off.
  EXPECT_EQ(1u, stats.uiSendFrameCounts);
  EXPECT_EQ(12u + 8u, stats.uiBytesSent);
  EXPECT_EQ(sent, stats.uiPacketsSent);
  EXPECT_EQ(-1, sender_->GetChrSndRTPRTCPStatistics(nullptr));
}

TEST_F(SenderTest, SsrcChoices)
{
  const uint32_t ssrc = sender_->SSRC();
  EXPECT_NE(ssrc, sender_->SSRCRtx());
  // A peer with our SSRC makes us move.
  sender_->Init(ssrc);
  EXPECT_NE(ssrc, sender_->SSRC());
  const uint32_t moved = sender_->SSRC();
  // Stopping draws a new SSRC unless one was set by SetSSRC; such a value stays, and
  // GenerateNewSSRC() then answers 0.
  sender_->SetSendingStatus(false);
  EXPECT_NE(moved, sender_->SSRC());

  ASSERT_EQ(0, sender_->SetSSRC(0x11223344));
  EXPECT_EQ(0x11223344u, sender_->SSRC());
  sender_->SetSendingStatus(false);
  EXPECT_EQ(0x11223344u, sender_->SSRC());
  EXPECT_EQ(0u, sender_->GenerateNewSSRC());

  sender_->SetSequenceNumber(500);
  EXPECT_EQ(500u, [&] {
    LVX_V_ENC_CHR_RTPRTCP_STATISTICS stats = {};
    sender_->GetChrSndRTPRTCPStatistics(&stats);
    return stats.uiFirstSendSeq;
  }());
  sender_->SetSSRC(0x55667788);
  EXPECT_EQ(500, sender_->SequenceNumber());  // forced: kept
}

TEST_F(SenderTest, StartTimestamp)
{
  // A start value given without force lasts only until sending starts; a forced 7 survives both a
  // later unforced 8 and the start. The equality with CurrentRTP needs a clock that stands still
  // between the two readings.
  sender_->SetStartTimestamp(100, false);
  EXPECT_EQ(100u, sender_->StartTimestamp());
  sender_->SetSendingStatus(true);  // from the 90 kHz clock
  EXPECT_EQ(ModuleRTPUtility::CurrentRTP(90000), sender_->StartTimestamp());
  sender_->SetStartTimestamp(7, true);
  sender_->SetStartTimestamp(8, false);
  sender_->SetSendingStatus(true);
  EXPECT_EQ(7u, sender_->StartTimestamp());
}

TEST_F(SenderTest, PacketRates)
{
  // The first call opens the measuring window. A rate is worked out only once more than 1000 ms
  // have passed: 10 packets in 2000 ms give 5 per second, then 30 in 1500 ms give 20.
  EXPECT_EQ(0u, sender_->ProcessPackets());
  for (int i = 0; i < 10; ++i)
    SendPacket(10);
  clock_.AdvanceMs(1000);
  sender_->ProcessPackets();
  EXPECT_EQ(0u, sender_->Packets(0));  // not more than a second yet
  clock_.AdvanceMs(1000);
  EXPECT_EQ(10u, sender_->ProcessPackets());
  EXPECT_EQ(5u, sender_->Packets(0));
  EXPECT_EQ(5u, sender_->Packets(3));
  for (int i = 0; i < 30; ++i)
    SendPacket(10);
  clock_.AdvanceMs(1500);
  sender_->ProcessPackets();
  // Packets() selects by number: 0 is the latest rate, 1 the average over the whole time, 2 the
  // lowest and 3 the highest, while 4 answers 0. The average is 40 packets in 3500 ms, 11 after
  // rounding down.
  EXPECT_EQ(20u, sender_->Packets(0));
  EXPECT_EQ(20u, sender_->Packets(3));
  EXPECT_EQ(5u, sender_->Packets(2));
  EXPECT_EQ(40u * 1000u / 3500u, sender_->Packets(1));
  EXPECT_EQ(0u, sender_->Packets(4));
}

TEST_F(SenderTest, SessionInfo)
{
  uint16_t total = 1, arq = 1;
  uint8_t rate = 1, num = 1;
  EXPECT_EQ(-1, sender_->GetSenderSessionInfo(0, total, rate, num, arq));
  SendPacket(988);  // 1000 bytes on the wire
  SendPacket(988);
  // Two packets of 1000 bytes are 16000 bits; over an interval of 4 that makes 4000. An interval
  // of 0 is refused with -1.
  ASSERT_EQ(0, sender_->GetSenderSessionInfo(4, total, rate, num, arq));
  EXPECT_EQ(4000, total);
  EXPECT_EQ(0, arq);
  EXPECT_EQ(1234, sender_->GetSocketUnsentDataLen());
}

TEST_F(SenderTest, StatisticsRecordTakesTheKeyRateInTheKeyField)
{
  // Three different rates, so that a mix-up of the fields shows. Rates are parts of 255 and the
  // record holds whole percents: 128 gives 12800 / 255 = 50.
  ASSERT_EQ(0, sender_->SetFECCodeRate(255, 128, 51));
  uint8_t key = 0, delta = 0, nrd = 0;
  sender_->GetFECCodeRate(kVieStatusCurrent, key, delta, nrd);
  LVX_V_ENC_CHR_RTPRTCP_STATISTICS stats = {};
  ASSERT_EQ(0, sender_->GetChrSndRTPRTCPStatistics(&stats));
  EXPECT_EQ(key * 100u / 255u, stats.fKeyRedundanceRate);
  EXPECT_EQ(delta * 100u / 255u, stats.fRefRedundanceRate);
  EXPECT_EQ(nrd * 100u / 255u, stats.fNoRefRedundanceRate);
  EXPECT_NE(stats.fKeyRedundanceRate, stats.fRefRedundanceRate);
}
