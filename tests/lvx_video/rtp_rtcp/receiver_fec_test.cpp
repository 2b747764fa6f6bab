// Receive-side SEC groups fed with the real SEC coder's output: which media a
// group's parity packets describe when packets are lost, frame completeness,
// repeated and malformed parity, and recovered packets fed back in.
#include "receiver_fec.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sec_stream.h"

namespace {

using lvx_engine::ForwardErrorCorrectionSEC;
using lvx_engine::kFecSecRs;
using lvx_engine::kFecSecStnd;
using lvx_engine::ListWrapper;
using lvx_engine::ReceivedPacket;
using lvx_engine::ReceiverFEC;
using lvx_test::CraftedParity;
using lvx_test::HeaderOf;
using lvx_test::SecGroup;
using lvx_test::SecKind;
using lvx_test::WirePacket;

struct Fed {
  int32_t result;
  int32_t isFec;
};

Fed Feed(ReceiverFEC &fec, const std::vector<uint8_t> &bytes)
{
  const lvx_engine::LvxRTPHeader header = HeaderOf(bytes);
  Fed fed{0, -1};
  fed.result = fec.AddReceivedSECFECPacket(
      header, bytes.data(), static_cast<uint16_t>(bytes.size() - header.header.headerLength),
      fed.isFec);
  return fed;
}

// Feeds every packet whose index is not in `lost`.
void FeedAll(ReceiverFEC &fec, const std::vector<WirePacket> &stream,
             const std::set<size_t> &lost = {})
{
  for (size_t i = 0; i < stream.size(); ++i) {
    if (lost.count(i) == 0) {
      const Fed fed = Feed(fec, stream[i].bytes);
      EXPECT_EQ(0, fed.result) << "packet " << i;
      EXPECT_EQ(stream[i].parity ? 1 : 0, fed.isFec) << "packet " << i;
    }
  }
}

struct Group {
  int32_t result;
  uint16_t base;
  uint16_t end;
  uint32_t timestamp;
  uint8_t parityNum;
  int32_t notFrameEnd;
};

Group CurrentGroup(ReceiverFEC &fec)
{
  Group g{};
  g.result = fec.SEC().GetCurGroupInfo(g.base, g.end, g.timestamp, g.parityNum, g.notFrameEnd);
  return g;
}

struct GroupCase {
  const char *name;
  SecKind kind;
  size_t mediaCount;
  uint8_t factor;
  uint16_t firstSeq;
  std::set<size_t> lost;  // indexes into the stream: media first, then parity
  uint8_t parityNum;      // parity packets the group says it has
};

class ReceiverFECGroups : public ::testing::TestWithParam<GroupCase> {};

// Whichever parity packet arrives first, the group it describes is the media
// the sender protected.
TEST_P(ReceiverFECGroups, ParityDescribesTheProtectedMedia)
{
  const GroupCase &c = GetParam();
  const uint32_t timestamp = 0x12345678;
  const std::vector<WirePacket> stream =
      SecGroup(c.kind, std::vector<uint16_t>(c.mediaCount, 300), c.factor, c.firstSeq, timestamp);
  ASSERT_EQ(c.mediaCount + c.parityNum, stream.size());
  ReceiverFEC fec(1, 1, 0, nullptr);
  fec.SetFECSECStatus(1, c.kind == SecKind::kRs ? kFecSecRs : kFecSecStnd);
  FeedAll(fec, stream, c.lost);
  const Group g = CurrentGroup(fec);
  ASSERT_EQ(0, g.result);
  EXPECT_EQ(c.firstSeq, g.base);
  EXPECT_EQ(static_cast<uint16_t>(c.firstSeq + c.mediaCount - 1), g.end);
  EXPECT_EQ(timestamp, g.timestamp);
  EXPECT_EQ(c.parityNum, g.parityNum);
  EXPECT_EQ(0, g.notFrameEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReceiverFECGroups,
    ::testing::Values(
        // k = 10 at 64/256: three parity packets.
        GroupCase{"RsAllReceived", SecKind::kRs, 10, 64, 1000, {}, 3},
        GroupCase{"RsFirstParityLost", SecKind::kRs, 10, 64, 1000, {10}, 3},
        GroupCase{"RsOnlyLastParity", SecKind::kRs, 10, 64, 1000, {2, 5, 10, 11}, 3},
        GroupCase{"RsMediaWrapsPast65535", SecKind::kRs, 10, 64, 65530, {3}, 3},
        GroupCase{"RsFortyMedia", SecKind::kRs, 40, 80, 200, {0, 39}, 12},
        // Matrix 0 for three packets: mask 0x7, three parity packets.
        GroupCase{"StndFewerMediaThanParity", SecKind::kStnd, 3, 255, 500, {}, 3},
        // Matrix 7 for fifteen packets: five parity packets.
        GroupCase{"StndFirstTwoParityLost", SecKind::kStnd, 15, 100, 500, {15, 16}, 5}),
    [](const ::testing::TestParamInfo<GroupCase> &info) { return info.param.name; });

TEST(ReceiverFEC, RsParityOneThousandDescribesNineHundredNinety)
{
  // Ten media packets 990..999, the first parity packet 1000.
  const std::vector<WirePacket> stream =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(10, 100), 64, 990, 9000);
  ASSERT_EQ(1000, stream[10].seqNum());
  ReceiverFEC fec(1, 1, 0, nullptr);
  EXPECT_EQ(1, Feed(fec, stream[10].bytes).isFec);
  const Group g = CurrentGroup(fec);
  EXPECT_EQ(0, g.result);
  EXPECT_EQ(990, g.base);
  EXPECT_EQ(999, g.end);
}

TEST(ReceiverFEC, RepeatedParityIsReportedAndChangesNothing)
{
  const std::vector<WirePacket> first =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(10, 100), 64, 100, 3000);
  const std::vector<WirePacket> second =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(4, 100), 255, 113, 6000);
  ReceiverFEC fec(1, 1, 0, nullptr);
  FeedAll(fec, first);
  FeedAll(fec, second);
  const Group before = CurrentGroup(fec);
  const Fed again = Feed(fec, first[10].bytes);
  EXPECT_EQ(-2, again.result);
  EXPECT_EQ(1, again.isFec);
  const Group after = CurrentGroup(fec);
  EXPECT_EQ(before.base, after.base);
  EXPECT_EQ(before.end, after.end);
  EXPECT_EQ(before.timestamp, after.timestamp);
  EXPECT_EQ(113, after.base);
}

TEST(ReceiverFEC, OnlySeiTypes170And172AreParity)
{
  ReceiverFEC fec(1, 1, 0, nullptr);
  const uint8_t control[4] = {0, 0x43, 0, 0x01};
  struct Case {
    uint8_t seiType;
    int32_t isFec;
  } cases[] = {{5, 0}, {170, 1}, {172, 1}, {171, 0}};
  for (const Case &c : cases) {
    const std::vector<uint8_t> packet = CraftedParity(c.seiType, control, 10, 50, 0);
    const lvx_engine::LvxRTPHeader header = HeaderOf(packet);
    EXPECT_EQ(c.isFec,
              fec.IsFecpacketSEC(header, packet.data(), static_cast<uint16_t>(packet.size() - 12)))
        << int(c.seiType);
  }
  // A user-data SEI stays in the media path: it counts as a received packet.
  const std::vector<uint8_t> sei = CraftedParity(5, control, 10, 77, 0);
  EXPECT_EQ(0, Feed(fec, sei).isFec);
  EXPECT_EQ(1, fec.CheckSeqNumContinuity(77, 77));
}

// Parity packets the coder never makes are logged and ignored: no group, no
// parity flag, nothing read past the packet.
TEST(ReceiverFEC, MalformedParityIsIgnored)
{
  struct Case {
    const char *name;
    std::vector<uint8_t> packet;
  };
  const uint8_t rs[4] = {0, 0x43, 0, 0x01};
  const uint8_t stndMatrix12[4] = {0xC0, 0x80, 0x00, 0x01};
  std::vector<uint8_t> shortPacket(14);
  lvx_test::PutRtpHeader(shortPacket.data(), false, 60, 0);
  shortPacket[12] = 0x06;
  shortPacket[13] = 0xAC;
  std::vector<uint8_t> noTail = CraftedParity(172, rs, 10, 60, 0, 0);
  noTail.resize(noTail.size() - 3);
  const std::vector<Case> cases = {
      {"TwoBytePayload", shortPacket},
      {"TailCutOff", noTail},
      {"CountZero", CraftedParity(172, rs, 0, 60, 0)},
      {"CountAboveForty", CraftedParity(172, rs, 41, 60, 0)},
      {"StndMatrixTwelve", CraftedParity(170, stndMatrix12, 10, 60, 0)},
  };
  for (const Case &c : cases) {
    ReceiverFEC fec(1, 1, 0, nullptr);
    const Fed fed = Feed(fec, c.packet);
    EXPECT_EQ(0, fed.result) << c.name;
    EXPECT_EQ(0, fed.isFec) << c.name;
    EXPECT_EQ(-1, CurrentGroup(fec).result) << c.name;
  }
}

struct CompleteCase {
  const char *name;
  uint16_t firstSeq;
  size_t count;
  std::set<size_t> lost;
  int32_t complete;
};

class ReceiverFECFrameComplete : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(ReceiverFECFrameComplete, EveryMediaPacketUpToTheMarker)
{
  const CompleteCase &c = GetParam();
  const std::vector<WirePacket> stream =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(c.count, 200), 64, c.firstSeq, 4500);
  ReceiverFEC fec(1, 1, 0, nullptr);
  fec.SetFECSECStatus(1, kFecSecRs);
  FeedAll(fec, stream, c.lost);
  int32_t complete = -1;
  fec.CheckFrameComplete(complete);
  EXPECT_EQ(c.complete, complete);
}

INSTANTIATE_TEST_SUITE_P(Frames, ReceiverFECFrameComplete,
                         ::testing::Values(CompleteCase{"AllMedia", 300, 10, {}, 1},
                                           CompleteCase{"ParityLostOnly", 300, 10, {10, 11, 12}, 1},
                                           CompleteCase{"OneMediaLost", 300, 10, {4}, 0},
                                           CompleteCase{"MarkerPacketLost", 300, 10, {9}, 0},
                                           CompleteCase{"WrapsPast65535", 65530, 10, {}, 1},
                                           CompleteCase{"ZeroLostAcrossTheWrap", 65530, 10, {6}, 0},
                                           CompleteCase{"MarkerOnZero", 65527, 10, {}, 1}),
                         [](const ::testing::TestParamInfo<CompleteCase> &info) {
                           return info.param.name;
                         });

TEST(ReceiverFEC, FrameStartsAfterTheLastFrameHandedOn)
{
  const std::vector<WirePacket> first =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 100, 3000);
  const std::vector<WirePacket> second =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 106, 6000);
  ReceiverFEC fec(1, 1, 0, nullptr);
  fec.SetFECSECStatus(1, kFecSecRs);
  FeedAll(fec, first, {2});
  FeedAll(fec, second);
  int32_t complete = -1;
  fec.CheckFrameComplete(complete);
  EXPECT_EQ(0, complete);
  // The first frame (and its parity 105) went out: only 106..110 count now.
  fec.SetLastFECSeqNum(105);
  EXPECT_EQ(105, fec.GetLastFrameSeqNum());
  fec.CheckFrameComplete(complete);
  EXPECT_EQ(1, complete);
  // An older value does not move it back.
  fec.SetLastFECSeqNum(90);
  EXPECT_EQ(105, fec.GetLastFrameSeqNum());
}

// A packet held back for the frame comes back through the recovered list; with
// the rebuild flag it gets the parity packets' header under its own number.
TEST(ReceiverFEC, RecoveredPacketsCompleteTheFrame)
{
  const std::vector<WirePacket> stream =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(6, 250), 64, 700, 0xABCDEF01);
  ReceiverFEC fec(1, 1, 0, nullptr);
  fec.SetFECSECStatus(1, kFecSecRs);
  FeedAll(fec, stream, {2, 3});
  int32_t complete = -1;
  fec.CheckFrameComplete(complete);
  ASSERT_EQ(0, complete);

  ListWrapper recovered;
  std::vector<ReceivedPacket *> records;
  for (size_t i : {2u, 3u}) {
    std::vector<uint8_t> bytes = stream[i].bytes;
    memset(bytes.data(), 0, 12);  // a rebuilt packet has no header of its own
    records.push_back(lvx_engine::NewReceivedPacket(stream[i].seqNum(), bytes.data(),
                                                    static_cast<uint32_t>(bytes.size())));
    recovered.PushBack(records.back());
  }
  EXPECT_EQ(1, fec.InsetRecoveredPktList(recovered, 1, 1));
  fec.CheckFrameComplete(complete);
  EXPECT_EQ(1, complete);
  for (size_t k = 0; k < records.size(); ++k) {
    const uint8_t *rtp = records[k]->packet + 2;
    const std::vector<uint8_t> &sent = stream[2 + k].bytes;
    EXPECT_EQ(0, memcmp(rtp + 4, sent.data() + 4, 8)) << "timestamp and SSRC of the group";
    EXPECT_EQ(sent[2], rtp[2]);
    EXPECT_EQ(sent[3], rtp[3]);
    EXPECT_EQ(k + 1 == records.size() ? 0x80 : 0x00, rtp[1] & 0x80);
    EXPECT_EQ(0, memcmp(rtp + 12, sent.data() + 12, sent.size() - 12));
  }
  while (!recovered.Empty()) {
    lvx_engine::FreeReceivedPacket(static_cast<ReceivedPacket *>(recovered.First()->GetItem()));
    recovered.PopFront();
  }
}

// The group's sequence number list holds 2048 numbers; more packets are
// still taken, only not remembered.
TEST(ReceiverFEC, SequenceNumberListIsBounded)
{
  ReceiverFEC fec(1, 1, 0, nullptr);
  std::vector<uint8_t> packet(12 + 20, 0x41);
  for (uint32_t i = 0; i < 2100; ++i) {
    lvx_test::PutRtpHeader(packet.data(), false, static_cast<uint16_t>(5000 + i), 0);
    ASSERT_EQ(0, Feed(fec, packet).result);
  }
  EXPECT_EQ(1, fec.CheckSeqNumContinuity(5000, 5000 + 2047));
  EXPECT_EQ(0, fec.CheckSeqNumContinuity(5000, 5000 + 2048));
  EXPECT_EQ(5000, fec.GetMinSeqNum());
  EXPECT_EQ(5000 + 2099, fec.GetNextGroupSeq());
}

TEST(ReceiverFEC, ResetForgetsTheFrameGroup)
{
  const std::vector<WirePacket> stream =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 100, 3000);
  ReceiverFEC fec(1, 1, 0, nullptr);
  fec.SetFECSECStatus(1, kFecSecRs);
  FeedAll(fec, stream);
  ASSERT_EQ(0, CurrentGroup(fec).result);
  fec.Reset();
  EXPECT_EQ(0xFFFF, fec.GetMinSeqNum());
  EXPECT_EQ(0, fec.GetGroupLastFrameRecMarker());
  int32_t complete = -1;
  fec.CheckFrameComplete(complete);
  EXPECT_EQ(0, complete);
  EXPECT_EQ(-1, CurrentGroup(fec).result);
  uint32_t recovered = 9;
  uint32_t lost = 9;
  fec.GetFECStatistcs(&recovered, &lost);
  EXPECT_EQ(0u, recovered);
  EXPECT_EQ(0u, lost);
}

TEST(ReceiverFEC, LastFECSeqNumIsTheNewestParityOrTheMarker)
{
  const std::vector<WirePacket> stream =
      SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 100, 3000);
  ReceiverFEC fec(1, 1, 0, nullptr);
  FeedAll(fec, {stream.begin(), stream.begin() + 5});
  EXPECT_EQ(104, fec.GetLastFECSeqNum());  // no parity yet: the marker packet
  FeedAll(fec, {stream.begin() + 5, stream.end()});
  EXPECT_EQ(105, fec.GetLastFECSeqNum());
}

// A group found invalid stays so when a later group takes its slot.
TEST(ReceiverFEC, InvalidSlotStaysInvalid)
{
  ReceiverFEC fec(1, 1, 0, nullptr);
  EXPECT_EQ(-1, fec.SEC().SetCurGroupValid(0));
  FeedAll(fec, SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 100, 3000));
  ASSERT_EQ(0, CurrentGroup(fec).result);
  EXPECT_EQ(0, fec.SEC().SetCurGroupValid(0));
  EXPECT_EQ(-1, CurrentGroup(fec).result);
  FeedAll(fec, SecGroup(SecKind::kRs, std::vector<uint16_t>(5, 200), 64, 106, 6000));
  EXPECT_EQ(-1, CurrentGroup(fec).result);
  EXPECT_EQ(0, fec.SEC().SetCurGroupValid(1));
  const Group g = CurrentGroup(fec);
  EXPECT_EQ(0, g.result);
  EXPECT_EQ(106, g.base);
}

TEST(ForwardErrorCorrectionSECReceive, IncomingAgainstGroupSequenceNumbers)
{
  struct Case {
    uint16_t a, b, c;
    int32_t result, r;
  } cases[] = {
      {100, 100, 0, 0, 0},     // the reference itself
      {114, 100, 0, 0, 2},     // exactly 15 numbers on
      {113, 100, 0, 0, 0},     // 14 numbers on
      {130, 100, 0, 0, 1},     // further on
      {130, 100, 110, 0, 2},   // and far from the previous reference
      {499, 100, 0, 0, 2},     // 400 numbers on
      {90, 100, 0, 1, 0},      // a little behind
      {86, 100, 0, 1, -2},     // 15 behind
      {80, 100, 0, 1, -1},     // further behind
      {3, 65530, 0, 0, 0},     // after the wrap
      {65530, 3, 0, 1, 0},     // before the wrap
      {65000, 3000, 0, 1, -2}  // far before the wrap
  };
  for (const Case &c : cases) {
    int32_t r = 99;
    EXPECT_EQ(c.result, ForwardErrorCorrectionSEC::IncomePktlessthanGroupPkt(c.a, c.b, c.c, r))
        << c.a << " " << c.b;
    EXPECT_EQ(c.r, r) << c.a << " " << c.b;
  }
}

}  // namespace
