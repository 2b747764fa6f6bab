// NACK resends from the store: lookup, skipping, the byte budget, RTX forms and
// the key-frame request for packets that are gone.
#include <gtest/gtest.h>

#include "sender_fixture.h"

using namespace lvx_engine;
using lvx_test::SenderTest;

namespace {

class NackTest : public SenderTest {
 protected:
  // A store of n slots with no age limit.
  void Store(uint16_t n)
  {
    sender_->SetArqMaxStorePktTime(0);
    ASSERT_EQ(0, sender_->SetStorePacketsStatus(true, n));
  }
  int32_t Resend(uint16_t seq, uint32_t minResendTime = 0)
  {
    return sender_->ReSendToNetwork(seq, minResendTime);
  }
  size_t Resent()
  {
    size_t n = 0;
    for (const auto &p : transport_.Packets())
      n += p.retransmission;
    return n;
  }
};

}  // namespace

TEST_F(NackTest, StoreRingHoldsTheLastSlots)
{
  // The age limit sets the number of slots.
  sender_->SetArqMaxStorePktTime(200);
  ASSERT_EQ(0, sender_->SetStorePacketsStatus(true, 600));
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 205; ++i)
    seqs.push_back(SendPacket(20, true, 0, static_cast<uint8_t>(i)));
  // Held: the 200 newest, the oldest of them in the slot after the write index.
  EXPECT_EQ(32, Resend(seqs[5]));
  EXPECT_EQ(32, Resend(seqs[6]));
  EXPECT_EQ(32, Resend(seqs[200]));
  EXPECT_EQ(32, Resend(seqs[204]));
  EXPECT_EQ(0, transport_.KeyFrameRequests());
  EXPECT_EQ(-1, Resend(seqs[4]));  // overwritten by the 205th
  EXPECT_EQ(1, transport_.KeyFrameRequests());
}

TEST_F(NackTest, ResendsTheStoredBytes)
{
  Store(4);
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 4; ++i)
    seqs.push_back(SendPacket(50, true, 0, static_cast<uint8_t>(i)));
  // The write index wrapped to 0: the newest is in slot N - 1.
  const std::vector<uint8_t> original = transport_.Packets()[3].bytes;
  ASSERT_EQ(62, Resend(seqs[3]));
  const auto last = transport_.Packets().back();
  EXPECT_EQ(original, last.bytes);
  EXPECT_EQ(1, last.retransmission);
  EXPECT_EQ(0, last.lastPacket);
  EXPECT_EQ(62, Resend(seqs[0]));
  EXPECT_EQ(0, transport_.KeyFrameRequests());
  EXPECT_EQ(6u, sender_->SendPacketsNum());
}

TEST_F(NackTest, EmptyOrOffStore)
{
  EXPECT_EQ(-1, Resend(1));
  Store(8);
  EXPECT_EQ(0, Resend(1));
  EXPECT_EQ(-1, sender_->SetStorePacketsStatus(true, 0));
  EXPECT_FALSE(sender_->StorePackets());
  Flush();
  EXPECT_EQ(1, sink_.Count("Storing 0 packets does not make sense", 0));
}

TEST_F(NackTest, RecentlyResentIsSkippedAndTheNextTried)
{
  Store(16);
  const uint16_t a = SendPacket(40);
  const uint16_t b = SendPacket(40);
  ASSERT_EQ(52, Resend(a));
  clock_.AdvanceMs(30);
  const uint16_t list[] = {a, b};
  sender_->OnReceivedNACK(2, list, 40);  // a resent 30 ms ago, under 45
  ASSERT_EQ(2u, Resent());
  EXPECT_EQ(b, ModuleRTPUtility::BufferToUWord16(transport_.Packets().back().bytes.data() + 2));
  clock_.AdvanceMs(20);
  sender_->OnReceivedNACK(1, list, 40);
  EXPECT_EQ(3u, Resent());
}

TEST_F(NackTest, GonePacketRequestsOneKeyFrameAndTrims)
{
  Store(32);
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 10; ++i)
    seqs.push_back(SendPacket(30, true, i == 5 || i == 8 ? 1 : 0));
  const uint16_t list[] = {static_cast<uint16_t>(seqs[0] - 1), seqs[1], seqs[2]};
  sender_->OnReceivedNACK(3, list, 0);
  EXPECT_EQ(1, transport_.KeyFrameRequests());
  EXPECT_EQ(0u, Resent());  // the rest of the list was dropped
  // The store now starts at the first key-frame packet.
  EXPECT_EQ(-1, Resend(seqs[1]));
  EXPECT_EQ(-1, Resend(seqs[4]));
  EXPECT_EQ(3, transport_.KeyFrameRequests());
  EXPECT_EQ(42, Resend(seqs[5]));
  EXPECT_EQ(42, Resend(seqs[9]));
}

TEST_F(NackTest, GonePacketWithoutKeyFrameEmptiesTheStore)
{
  Store(8);
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 3; ++i)
    seqs.push_back(SendPacket(30));
  EXPECT_EQ(-1, Resend(static_cast<uint16_t>(seqs[0] - 1)));
  EXPECT_EQ(0, Resend(seqs[2]));  // nothing held
  const uint16_t next = SendPacket(30);
  EXPECT_EQ(42, Resend(next));
}

TEST_F(NackTest, TooOldPacketTurnsIntoAKeyFrameRequest)
{
  sender_->SetArqMaxStorePktTime(200);
  ASSERT_EQ(0, sender_->SetStorePacketsStatus(true, 1));
  const uint16_t old = SendPacket(30, true, 1);
  clock_.AdvanceMs(150);
  const uint16_t recent = SendPacket(30);
  clock_.AdvanceMs(100);
  SendPacket(30);
  EXPECT_EQ(-1, Resend(old));
  Flush();
  EXPECT_EQ(1, sink_.Count("RecRTCP_Nack_Log: request I frame"));
  EXPECT_EQ(1, transport_.KeyFrameRequests());
  // The store was trimmed to the refused key-frame packet, which stays held.
  EXPECT_EQ(42, Resend(recent));
}

TEST_F(NackTest, ByteBudgetRefusesWholeBatches)
{
  Store(64);
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 10; ++i)
    seqs.push_back(SendPacket(1288));  // 1300 bytes each
  sender_->SetTargetSendBitrate(100000);
  sender_->OnReceivedNACK(10, seqs.data(), 0);
  ASSERT_EQ(10u, Resent());  // 13 000 bytes within the last second
  clock_.AdvanceMs(500);
  sender_->OnReceivedNACK(10, seqs.data(), 0);
  EXPECT_EQ(10u, Resent());  // 13 000 x 8 > 100 x 1000
  clock_.AdvanceMs(501);
  sender_->OnReceivedNACK(1, seqs.data(), 0);
  EXPECT_EQ(11u, Resent());

  uint16_t total, arq;
  uint8_t rate, num;
  sender_->GetSenderSessionInfo(1, total, rate, num, arq);
  EXPECT_EQ(2, arq);  // once per batch that resent
}

TEST_F(NackTest, BudgetWindowOfAFullHistory)
{
  Store(128);
  std::vector<uint16_t> seqs;
  for (int i = 0; i < 61; ++i)
    seqs.push_back(SendPacket(88));  // 100 bytes each
  // 1 kbit/s: 60 batches of 100 bytes over 590 ms, then the window is those 590 ms.
  sender_->SetTargetSendBitrate(1000000);
  for (int i = 0; i < 60; ++i) {
    sender_->OnReceivedNACK(1, &seqs[i], 0);
    clock_.AdvanceMs(10);
  }
  ASSERT_EQ(60u, Resent());
  sender_->SetTargetSendBitrate(81000);  // 81 x 600 > 48 000
  sender_->OnReceivedNACK(1, &seqs[60], 0);
  EXPECT_EQ(61u, Resent());
  sender_->SetTargetSendBitrate(79000);  // 79 x 590 < 48 000
  sender_->OnReceivedNACK(1, &seqs[0], 0);
  EXPECT_EQ(61u, Resent());
}

TEST_F(NackTest, RtxOwnSsrcForm)
{
  Store(16);
  sender_->SetRtxMode(RTPSender::kRtxOwnSsrc);
  sender_->SetRtxPayLoadTpye(97);
  const uint16_t a = SendPacket(40, true, 0, 3);
  const uint16_t b = SendPacket(40, false, 0, 9);
  const std::vector<uint8_t> original = transport_.Packets()[0].bytes;
  ASSERT_EQ(54, Resend(a));
  ASSERT_EQ(54, Resend(b));
  const auto packets = transport_.Packets();
  const std::vector<uint8_t> &rtxA = packets[2].bytes;
  const std::vector<uint8_t> &rtxB = packets[3].bytes;
  EXPECT_EQ(97 | 0x80, rtxA[1]);
  EXPECT_EQ(97, rtxB[1]);
  const uint16_t rtxSeq = ModuleRTPUtility::BufferToUWord16(rtxA.data() + 2);
  EXPECT_EQ(static_cast<uint16_t>(rtxSeq + 1), ModuleRTPUtility::BufferToUWord16(rtxB.data() + 2));
  EXPECT_EQ(sender_->SSRCRtx(), ModuleRTPUtility::BufferToUWord32(rtxA.data() + 8));
  EXPECT_EQ(a, ModuleRTPUtility::BufferToUWord16(rtxA.data() + 12));
  EXPECT_EQ(b, ModuleRTPUtility::BufferToUWord16(rtxB.data() + 12));
  EXPECT_TRUE(std::equal(original.begin() + 12, original.end(), rtxA.begin() + 14));
  EXPECT_TRUE(std::equal(original.begin() + 4, original.begin() + 8, rtxA.begin() + 4));
}

TEST_F(NackTest, RtxThroughItsOwnTransport)
{
  Store(16);
  sender_->SetRtxMode(RTPSender::kRtxTransport);
  const uint16_t a = SendPacket(40);
  EXPECT_EQ(-1, Resend(a));
  Flush();
  EXPECT_EQ(1, sink_.Count("_transportRtx is null", 0));
  lvx_test::RecordingTransport rtx;
  sender_->RegisterSendTransportRtx(&rtx);
  ASSERT_EQ(54, Resend(a));
  ASSERT_EQ(1u, rtx.Count());
  const std::vector<uint8_t> p = rtx.Packets()[0].bytes;
  EXPECT_EQ(96 | 0x80, p[1]);  // no RTX payload type set: kept
  EXPECT_EQ(sender_->SSRC(), ModuleRTPUtility::BufferToUWord32(p.data() + 8));
  sender_->DeRegisterSendTransportRtx();
  EXPECT_EQ(-1, Resend(a));
}

TEST_F(NackTest, LargestPacketsStayInsideTheirBuffers)
{
  ASSERT_EQ(0, sender_->SetMaxPayloadLength(2000, 28));
  Store(4);
  sender_->SetRtxMode(RTPSender::kRtxOwnSsrc);
  const uint16_t full = SendPacket(1988);  // fills a 2000-byte slot
  ASSERT_EQ(2002, Resend(full));
  // A packet longer than the slots is sent, then cannot be resent.
  sender_->SetStorePacketsStatus(false, 0);
  ASSERT_EQ(0, sender_->SetMaxPayloadLength(1000, 28));
  Store(4);
  sender_->SetTargetMtu(2000);
  const uint16_t longer = SendPacket(1988);
  EXPECT_EQ(2000u, transport_.Packets().back().bytes.size());
  EXPECT_EQ(-1, Resend(longer));
  EXPECT_EQ(0, transport_.KeyFrameRequests());
}

TEST_F(NackTest, RaisingThePayloadLengthRenewsTheSlots)
{
  ASSERT_EQ(0, sender_->SetMaxPayloadLength(500, 28));
  Store(4);
  const uint16_t a = SendPacket(400);
  ASSERT_EQ(0, sender_->SetMaxPayloadLength(1500, 28));
  EXPECT_EQ(-1, Resend(a));  // the slots went with the old size
  const uint16_t b = SendPacket(1400);
  EXPECT_EQ(1412, Resend(b));
}
