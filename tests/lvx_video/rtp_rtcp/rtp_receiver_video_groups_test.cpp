// Cross-frame recovery of the depacketiser: the sequence-number rules, the
// kept packets, where a timestamp falls against the FEC-frame table, under
// which timestamp recovered packets are handed on, and group compaction.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "module_rtp_rtcp_double.h"
#include "receiver_video_double.h"
#include "receiver_fec.h"
#include "rtp_receiver_video.h"
#include "sec_stream.h"

namespace lvx_engine {

// The table and the group list have no creator in the engine; tests fill them.
class RTPReceiverVideoTestPeer {
 public:
  // Keeps a reference, so the receiver must outlive the peer. Several accessors below return
  // references into the receiver, which lets a test set its state as well as read it.
  explicit RTPReceiverVideoTestPeer(RTPReceiverVideo &receiver) : _r(receiver) {}

  // Appends without sorting, so callers add timestamps in rising order and stay within the table's
  // size. The new ReceiverFEC is given this receiver, which is how packets fed through a frame end
  // up among the receiver's kept packets.
  ReceiveFECFrame *AddFECFrame(uint32_t timestamp)
  {
    ReceiveFECFrame *frame = new ReceiveFECFrame();
    frame->receiveFEC = new ReceiverFEC(7, 1, 0, &_r);
    frame->timestamp = timestamp;
    _r._receiveFEC[_r._recFECFrmNum++] = frame;
    return frame;
  }
  uint32_t FECFrameCount() const
  {
    return _r._recFECFrmNum;
  }
  ReceiveFECFrame *FECFrame(uint32_t i) const
  {
    return _r._receiveFEC[i];
  }
  uint32_t &LastOutputTimeStamp()
  {
    return _r._lastOutputTimeStamp;
  }
  uint16_t &LastFrameMaxSeqNum()
  {
    return _r._lastFrameMaxSeqNum;
  }
  int32_t &Marker()
  {
    return _r._marker;
  }
  uint16_t NextGroupSeqNum() const
  {
    return _r._nextGroupSeqNum;
  }
  ReceiveGroupInfo *LastGroup() const
  {
    return _r._lastGroupInfo;
  }
  // A group at the end of the list, which becomes the newest.
  ReceiveGroupInfo *AddGroup(std::vector<ReceiveFECFrame *> frames, int32_t haveFEC,
                             uint16_t seqNumBase, uint16_t seqNumEnd, uint8_t fecNum)
  {
    ReceiveGroupInfo *group = new ReceiveGroupInfo();
    // Has to come first: the fields set below replace the defaults this call gives the group.
    _r.InitReceiveGroupInfo(group, nullptr);
    for (size_t i = 0; i < frames.size(); ++i) {
      group->receiveFECFrame[i] = frames[i];
    }
    group->fecFrameNum = static_cast<uint8_t>(frames.size());
    group->haveFEC = haveFEC;
    // The FEC position is the index of the group's last frame: two frames with FEC give 1, and a
    // group without FEC gets -1.
    group->fecPos = haveFEC != 0 ? static_cast<int16_t>(frames.size() - 1) : -1;
    group->seqNumBase = seqNumBase;
    group->seqNumEnd = seqNumEnd;
    group->fecNum = fecNum;
    _r._groupList.PushBack(group);
    // The list and the newest-group pointer have to change together, since the receiver keeps
    // both.
    _r._lastGroupInfo = group;
    return group;
  }
  std::vector<ReceiveGroupInfo *> Groups() const
  {
    return lvx_test::Items<ReceiveGroupInfo>(_r._groupList);
  }
  // Counts from 0 and gives null when the list has no item at that place.
  ListItem *GroupItem(int n) const
  {
    ListItem *item = _r._groupList.First();
    for (; n > 0 && item != nullptr; --n) {
      item = _r._groupList.Next(item);
    }
    return item;
  }

 private:
  RTPReceiverVideo &_r;
};

}  // namespace lvx_engine

namespace {

using lvx_engine::ListWrapper;
using lvx_engine::LvxRTPHeader;
using lvx_engine::ReceivedPacket;
using lvx_engine::ReceiveFECFrame;
using lvx_engine::ReceiveGroupInfo;
using lvx_engine::RTPReceiverVideo;
using lvx_engine::RTPReceiverVideoTestPeer;
using lvx_engine::TimeStampMatchType;

// A receiver whose payloads are generic video: what is handed on is recorded.
class GenericReceiverVideo : public lvx_test::RecordingReceiverVideo {
 public:
  explicit GenericReceiverVideo(lvx_engine::ModuleRtpRtcpPrivate &module)
      : RecordingReceiverVideo(module)
  {
    Init();
    // I420 registers as the generic kind, so payloads need not be valid NAL units and the tests
    // can use filler bytes.
    Register("I420", 96);
  }
};

// Keeps the order of delivery, so comparing with an expected list checks the count, the order and
// the stamps at once.
std::vector<uint32_t> StampsOf(const std::vector<lvx_test::DeliveredPayload> &delivered)
{
  std::vector<uint32_t> out;
  for (const lvx_test::DeliveredPayload &d : delivered) {
    out.push_back(d.header.header.timestamp);
  }
  return out;
}

// Recovered-packet lists as the caller would build them: media packets of a
// real stream, owned by the list's holder.
class RecoveredList {
 public:
  RecoveredList(const std::vector<uint16_t> &seqNums, uint32_t timestamp)
  {
    for (uint16_t seq : seqNums) {
      // The filler is the low byte of the sequence number, so a delivered payload shows which
      // packet it came from: packet 61 carries 40 bytes of 61.
      std::vector<uint8_t> bytes(12 + 40, static_cast<uint8_t>(seq));
      lvx_test::PutRtpHeader(bytes.data(), false, seq, timestamp);
      list.PushBack(
          lvx_engine::NewReceivedPacket(seq, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
  }
  // Frees whatever is still linked, so code under test must not free a packet and leave it in the
  // list. The item is read before PopFront, which takes away the node that leads to it.
  ~RecoveredList()
  {
    while (!list.Empty()) {
      lvx_engine::FreeReceivedPacket(static_cast<ReceivedPacket *>(list.First()->GetItem()));
      list.PopFront();
    }
  }
  ListWrapper list;
};

class GroupsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the module, the receiver that refers to it,
  // then the peer that refers to the receiver. Moving a declaration would bind a reference to an
  // object that does not exist yet.
  GroupsTest() : receiver(module), peer(receiver) {}

  // Feeds media packets first..last of one timestamp through a frame's ReceiverFEC.
  void FeedMedia(ReceiveFECFrame *frame, uint16_t first, uint16_t last, uint32_t timestamp)
  {
    // The end test sits at the bottom so that a range may cross the wrap: 65534 to 1 feeds 65534,
    // 65535, 0 and 1, where a test for seq <= last would feed nothing.
    for (uint16_t seq = first;; ++seq) {
      std::vector<uint8_t> bytes(12 + 30, 0x41);
      lvx_test::PutRtpHeader(bytes.data(), seq == last, seq, timestamp);
      const LvxRTPHeader header = lvx_test::HeaderOf(bytes);
      int32_t isFec = 0;
      // The length is that of the payload alone, 30, although the pointer is to the whole packet
      // with its 12 header bytes.
      frame->receiveFEC->AddReceivedSECFECPacket(header, bytes.data(), 30, isFec);
      if (seq == last) {
        break;
      }
    }
  }

  lvx_test::ModuleRtpRtcpDouble module;
  GenericReceiverVideo receiver;
  RTPReceiverVideoTestPeer peer;
};

// Equal numbers are not before each other. The close pairs mark where the wrap starts to count:
// 4095 against 61696 is compared plainly and gives true, while 4094 against 61697 is read as a
// wrap, which makes 4094 the later one. In the other direction 63233 comes before 2302, but 63232
// does not.
TEST(ReceiverVideoSeqRules, RuleABeforeWithItsWindows)
{
  struct Case {
    uint16_t a, b;
    bool before;
  } cases[] = {{5, 10, true},        {10, 5, false},      {7, 7, false},        {4095, 61696, true},
               {4094, 61697, false}, {63233, 2302, true}, {63232, 2302, false}, {65535, 0, true}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.before, RTPReceiverVideo::seqNumALessThanSeqNumB(c.a, c.b)) << c.a << " " << c.b;
  }
}

TEST(ReceiverVideoSeqRules, DifferencesAndExtremes)
{
  // Differences beyond half the range are folded back: 1 - 65535 is -65534, and adding 65536 gives
  // 2. A distance of exactly 32768 is left alone, so it keeps the sign of the plain subtraction.
  struct Case {
    uint16_t a, b;
    int32_t dif;
  } cases[] = {{1, 65535, 2}, {65535, 1, -2}, {100, 40, 60}, {0, 32768, -32768}, {32768, 0, 32768}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.dif, RTPReceiverVideo::SystemU16Dif(c.a, c.b)) << c.a << " " << c.b;
  }
  // The two stamps are five apart across the signed limit, where 0x7FFFFFFF turns into 0x80000000;
  // the result must still be -5.
  EXPECT_EQ(-5, RTPReceiverVideo::TimeStampU32Dif(0x7FFFFFFF, static_cast<int32_t>(0x80000004)));
  const uint32_t values[] = {7, 3, 9, 3};
  EXPECT_EQ(9u, RTPReceiverVideo::FindTheMax(values, 4));
  EXPECT_EQ(3u, RTPReceiverVideo::FindTheMin(values, 4));
  EXPECT_EQ(7u, RTPReceiverVideo::FindTheMax(values, 1));
  EXPECT_EQ(7u, RTPReceiverVideo::FindTheMin(values, 1));
}

// A number moves forward plainly or across the wrap, as from 65290 to 200. With 200 stored, 65500
// counts as a late packet from before the wrap and is ignored; with 255 stored, it is simply the
// larger number and is taken.
TEST_F(GroupsTest, RuleCMovesTheLastFrameSequenceNumberForwardOnly)
{
  struct Case {
    uint16_t from, value, after;
  } cases[] = {
      {65290, 200, 200}, {300, 200, 300}, {100, 200, 200}, {200, 65500, 200}, {255, 65500, 65500}};
  for (const Case &c : cases) {
    peer.LastFrameMaxSeqNum() = c.from;
    receiver.UpdateLastFrmSeqNum(c.value);
    EXPECT_EQ(c.after, peer.LastFrameMaxSeqNum()) << c.from << " " << c.value;
  }
}

TEST_F(GroupsTest, KeptPacketsAreMediaOnlyAndOncePerSequenceNumber)
{
  ReceiveFECFrame *frame = peer.AddFECFrame(3000);
  // Six media packets starting at sequence number 400, followed by the parity packets made for
  // them.
  const std::vector<lvx_test::WirePacket> stream =
      lvx_test::SecGroup(lvx_test::SecKind::kRs, std::vector<uint16_t>(6, 120), 128, 400, 3000);
  // The second pass repeats every packet. The count below stays at 6, so neither the repeats nor
  // the parity packets were kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (const lvx_test::WirePacket &p : stream) {
      const LvxRTPHeader header = lvx_test::HeaderOf(p.bytes);
      int32_t isFec = 0;
      frame->receiveFEC->AddReceivedSECFECPacket(header, p.bytes.data(),
                                                 static_cast<uint16_t>(p.bytes.size() - 12), isFec);
    }
  }
  EXPECT_EQ(6u, receiver.GetOldReceivedPacketsSize());
  EXPECT_EQ(0, receiver.OutPutReceivedPktIntoCurGroup(nullptr));

  // Each kept packet is a copy of what arrived.
  ListWrapper out;
  // Both ends of the range belong to it: 400 to 405 gives six packets.
  receiver.InsertCurGroupPktPackets(out, 400, 405);
  ASSERT_EQ(6u, out.GetSize());
  size_t i = 0;
  for (ReceivedPacket *kept : lvx_test::Items<ReceivedPacket>(out)) {
    uint16_t length;
    // A kept packet starts with its length, two bytes in the machine's own order, hence memcpy
    // into a uint16_t. The whole RTP packet follows from offset 2, header included.
    memcpy(&length, kept->packet, 2);
    ASSERT_EQ(stream[i].bytes.size(), length);
    EXPECT_EQ(0, memcmp(kept->packet + 2, stream[i].bytes.data(), length));
    ++i;
  }
  lvx_test::Clear(out);
}

// The kept numbers are 65534, 65535, 0, 1 and 100. A base above the end means the range runs
// through the wrap, so 65530 to 5 takes the first four, while 0 to 200 leaves out the two from
// before the wrap.
TEST_F(GroupsTest, InsertCurGroupPktPacketsTakesTheRangeCyclically)
{
  ReceiveFECFrame *frame = peer.AddFECFrame(3000);
  FeedMedia(frame, 65534, 1, 3000);
  FeedMedia(frame, 100, 100, 3000);
  struct Case {
    uint16_t base, end;
    std::vector<uint16_t> taken;
  } cases[] = {
      {65530, 5, {65534, 65535, 0, 1}}, {65535, 0, {65535, 0}}, {0, 200, {0, 1, 100}}, {2, 99, {}}};
  for (const Case &c : cases) {
    ListWrapper out;
    receiver.InsertCurGroupPktPackets(out, c.base, c.end);
    std::vector<uint16_t> taken;
    for (ReceivedPacket *kept : lvx_test::Items<ReceivedPacket>(out)) {
      taken.push_back(kept->seqNum);
    }
    EXPECT_EQ(c.taken, taken) << c.base << ".." << c.end;
    lvx_test::Clear(out);
  }
}

TEST_F(GroupsTest, DeleteOldReceivedPacketNeedsBothLimits)
{
  ReceiveFECFrame *frame = peer.AddFECFrame(1000);
  FeedMedia(frame, 10, 14, 1000);
  FeedMedia(frame, 20, 24, 5000);
  // Packets 10 to 14 fail both limits and go. 20 and 21 are before 22 as well, but their stamp
  // 5000 is newer than 3000, which keeps them.
  receiver.DeleteOldReceivedPacket(22, 3000);
  EXPECT_EQ(5u, receiver.GetOldReceivedPacketsSize());  // 20..24 are too new
  // The stamp limit includes its own value and the sequence limit does not: 20 and 21 go with a
  // stamp equal to 5000, while 22 itself stays.
  receiver.DeleteOldReceivedPacket(22, 5000);
  EXPECT_EQ(3u, receiver.GetOldReceivedPacketsSize());  // 22..24 are not before 22
  ListWrapper out;
  receiver.InsertCurGroupPktPackets(out, 0, 65535);
  EXPECT_EQ(22, lvx_test::Items<ReceivedPacket>(out).front()->seqNum);
  lvx_test::Clear(out);
}

TEST_F(GroupsTest, FindMatchedTimeStampAgainstTheTable)
{
  struct Case {
    uint32_t timestamp;
    TimeStampMatchType type;
    int32_t index;  // -1: not given
  };
  // With no frames in the table only the last output stamp, 1000, can decide; a stamp equal to it
  // still counts as older.
  const Case empty[] = {{500, lvx_engine::kTimeStampMatchOlder, -1},
                        {1000, lvx_engine::kTimeStampMatchOlder, -1},
                        {2000, lvx_engine::kTimeStampMatchNewer, -1}};
  // An inside match gives the index of the next frame up: 7000 lies between 6000 and 9000 and
  // yields 2. Before the first frame the lower border is the last output stamp, so 2000 yields 0.
  const Case filled[] = {
      {500, lvx_engine::kTimeStampMatchOlder, -1},  {2000, lvx_engine::kTimeStampMatchInside, 0},
      {3000, lvx_engine::kTimeStampMatched, 0},     {6000, lvx_engine::kTimeStampMatched, 1},
      {7000, lvx_engine::kTimeStampMatchInside, 2}, {9000, lvx_engine::kTimeStampMatched, 2},
      {9001, lvx_engine::kTimeStampMatchNewer, -1}};
  peer.LastOutputTimeStamp() = 1000;
  auto check = [&](const Case &c) {
    TimeStampMatchType type = lvx_engine::kTimeStampMatchNone;
    // Starts at -1 so that a match type which gives no index can be told from one that gives 0.
    int32_t index = -1;
    EXPECT_EQ(0, receiver.FindMatchedTimeStamp(c.timestamp, &type, &index));
    EXPECT_EQ(c.type, type) << c.timestamp;
    EXPECT_EQ(c.index, index) << c.timestamp;
  };
  for (const Case &c : empty) {
    check(c);
  }
  for (uint32_t ts : {3000u, 6000u, 9000u}) {
    peer.AddFECFrame(ts);
  }
  for (const Case &c : filled) {
    check(c);
  }
  // At 90 frames the search gives no match even for 6000, which is in the table, yet it still
  // returns 0. The added stamps start at 10003 and rise, which keeps the table in order.
  while (peer.FECFrameCount() < 90) {
    peer.AddFECFrame(10000 + peer.FECFrameCount());
  }
  check({6000, lvx_engine::kTimeStampMatchNone, -1});
}

// Recovered packets of a frame whose timestamp is known go out under it, or to
// the FEC frame of that timestamp, or nowhere.
TEST_F(GroupsTest, KnownFrameTimestampDecidesTheRoad)
{
  // The frames stand at 3000 and 6000 and the last output at 1000. Packets for 500 leave the
  // output stamp alone, those for 2000 move it to 2000, and those for 6000 are not delivered but
  // join that frame, which drops the 3000 frame from the table.
  struct Case {
    const char *name;
    uint32_t curTs;
    std::vector<uint32_t> delivered;
    uint32_t lastOutputAfter;
    uint32_t fecFramesAfter;
  } cases[] = {
      {"OlderFrameGoesOutUnderItsOwnStamp", 500, {500, 500}, 1000, 2},
      {"LostFrameInsideTheWindow", 2000, {2000, 2000}, 2000, 2},
      {"MatchedFrameCollectsThem", 6000, {}, 1000, 1},
      {"NewerThanEveryFrame", 9999, {}, 1000, 2},
  };
  for (const Case &c : cases) {
    // Every case needs a receiver of its own, because a call changes the output stamp and the
    // table.
    GenericReceiverVideo r(module);
    RTPReceiverVideoTestPeer p(r);
    p.LastOutputTimeStamp() = 1000;
    p.AddFECFrame(3000);
    ReceiveFECFrame *matched = p.AddFECFrame(6000);
    // The packets themselves carry stamp 0, so a delivered 500 or 2000 can only come from curTs.
    RecoveredList recovered({50, 51}, 0);
    uint32_t curTs = c.curTs;
    EXPECT_EQ(0, r.OutPutRecoverFrame(recovered.list, 0, 1, curTs, 1, 0)) << c.name;
    for (const lvx_test::DeliveredPayload &d : r.delivered) {
      EXPECT_EQ(1, d.header.isRecovered) << c.name;
    }
    EXPECT_EQ(c.delivered, StampsOf(r.delivered)) << c.name;
    EXPECT_EQ(c.lastOutputAfter, p.LastOutputTimeStamp()) << c.name;
    EXPECT_EQ(c.fecFramesAfter, p.FECFrameCount()) << c.name;
    // With the earlier frame gone, the matched one moves to slot 0 and must now hold both 50 and
    // 51.
    if (c.fecFramesAfter == 1) {
      EXPECT_EQ(matched, p.FECFrame(0)) << c.name;
      EXPECT_EQ(1, matched->receiveFEC->CheckSeqNumContinuity(50, 51)) << c.name;
    }
  }
}

TEST_F(GroupsTest, FullLostFrameMovesTheOutputState)
{
  ReceiveFECFrame *first = peer.AddFECFrame(3000);
  peer.LastOutputTimeStamp() = 1000;
  first->receiveFEC->SetFECSECStatus(1, lvx_engine::kFecSecRs);
  RecoveredList recovered({60, 61, 62}, 0);
  // The stamp and the highest sequence number are passed in, not read from the packets, which
  // carry stamp 0. Both become the receiver's output state, and the number also reaches the first
  // waiting FEC frame.
  ASSERT_EQ(0, receiver.SendFullLostFrame(recovered.list, 2000, 62));
  EXPECT_EQ(3u, receiver.delivered.size());
  EXPECT_EQ(61, receiver.delivered[1].header.header.sequenceNumber);
  EXPECT_EQ(std::vector<uint8_t>(40, 61), receiver.delivered[1].bytes);
  EXPECT_EQ(2000u, peer.LastOutputTimeStamp());
  EXPECT_EQ(1, peer.Marker());
  EXPECT_EQ(62, peer.LastFrameMaxSeqNum());
  EXPECT_EQ(62, first->receiveFEC->GetLastFrameSeqNum());
}

TEST_F(GroupsTest, ReinjectionStopsAtAPacketThatDoesNotParse)
{
  RecoveredList recovered({70, 71, 72}, 0);
  // Index 2 is the first RTP byte, after the two-byte length. A fault in the middle packet shows
  // that the one before stays delivered and the one after is not tried.
  lvx_test::Items<ReceivedPacket>(recovered.list)[1]->packet[2] = 0x40;  // RTP version 1
  EXPECT_EQ(-1, receiver.SendOldFrameLostPkt(recovered.list, 800));
  ASSERT_EQ(1u, receiver.delivered.size());
  EXPECT_EQ(70, receiver.delivered[0].header.header.sequenceNumber);
}

// The midpoint lies half way between the last output stamp and the first FEC
// frame's, whichever is the larger, and across the wrap.
TEST_F(GroupsTest, MidpointLiesBetweenBothStamps)
{
  // From 0xFFFFFF00 to 0x100 is 512 across the wrap, so half way is 256 further on, which is 0. A
  // plain average of the two numbers would miss that.
  struct Case {
    uint32_t lastOutput, firstFrame, midpoint;
  } cases[] = {{1000, 4000, 2500}, {4000, 1000, 2500}, {0xFFFFFF00u, 0x100, 0}, {7, 7, 7}};
  for (const Case &c : cases) {
    GenericReceiverVideo r(module);
    RTPReceiverVideoTestPeer p(r);
    p.LastOutputTimeStamp() = c.lastOutput;
    p.AddFECFrame(c.firstFrame);
    RecoveredList recovered({90}, 0);
    // A value that none of the cases yields: the call has to replace it with the midpoint.
    uint32_t curTs = 12345;
    // No known frame, a marker and no group stamp: the midpoint output.
    EXPECT_EQ(0, r.OutPutRecoverFrame(recovered.list, 0, 0, curTs, 1, 0));
    ASSERT_EQ(1u, r.delivered.size()) << c.lastOutput << " " << c.firstFrame;
    EXPECT_EQ(c.midpoint, r.delivered[0].header.header.timestamp)
        << c.lastOutput << " " << c.firstFrame;
    EXPECT_EQ(c.midpoint, curTs);
  }
}

// Without a known frame, the group's last-frame stamp and the sequence
// numbers decide; the caller always gets the last output stamp back.
TEST_F(GroupsTest, GroupLastFrameRoad)
{
  // The first frame, 3000, holds 100 to 104 and the last output is 1000. Packet 105 follows on and
  // joins that frame. Packet 90 is older: it goes out under 1000 while the last frame is still
  // open, under (1000 + 3000) / 2 = 2000 once _marker is set, and nowhere when 95 has already gone
  // out. Stamp 7000 matches no frame, so its packet is dropped.
  struct Case {
    const char *name;
    int32_t marker;
    uint32_t groupLastTs;
    uint16_t recoveredSeq;
    int32_t outputMarker;  // _marker before
    uint16_t lastFrameMaxSeqNum;
    std::vector<uint32_t> delivered;
    bool collectedByFirstFrame;
  } cases[] = {
      {"NoMarkerDropsThem", 0, 6000, 102, 0, 0, {}, false},
      {"FirstFrameHoldsTheirNumbers", 1, 6000, 105, 0, 0, {}, true},
      {"OlderThanEveryFrameGoesOutAsTheLastFrame", 1, 6000, 90, 0, 0, {1000}, false},
      {"AfterAWholeFrameTheMidpoint", 1, 6000, 90, 1, 0, {2000}, false},
      {"TooOldIsDropped", 1, 6000, 90, 0, 95, {}, false},
      {"UnknownGroupStampDropsThem", 1, 7000, 102, 0, 0, {}, false},
  };
  for (const Case &c : cases) {
    GenericReceiverVideo r(module);
    RTPReceiverVideoTestPeer p(r);
    p.LastOutputTimeStamp() = 1000;
    p.Marker() = c.outputMarker;
    p.LastFrameMaxSeqNum() = c.lastFrameMaxSeqNum;
    ReceiveFECFrame *first = p.AddFECFrame(3000);
    p.AddFECFrame(6000);
    for (uint16_t seq = 100; seq <= 104; ++seq) {
      std::vector<uint8_t> bytes(12 + 30, 0x41);
      lvx_test::PutRtpHeader(bytes.data(), false, seq, 3000);
      int32_t isFec = 0;
      first->receiveFEC->AddReceivedSECFECPacket(lvx_test::HeaderOf(bytes), bytes.data(), 30,
                                                 isFec);
    }
    RecoveredList recovered({c.recoveredSeq}, 0);
    // Differs from the last output stamp in every case, so a call that left it alone would fail
    // the check below.
    uint32_t curTs = 5;
    EXPECT_EQ(0, r.OutPutRecoverFrame(recovered.list, c.groupLastTs, 0, curTs, c.marker, 0))
        << c.name;
    EXPECT_EQ(c.delivered, StampsOf(r.delivered)) << c.name;
    EXPECT_EQ(p.LastOutputTimeStamp(), curTs) << c.name;
    // The five packets fed above are kept already; a collected one makes six, and a dropped or
    // delivered one adds nothing.
    EXPECT_EQ(c.collectedByFirstFrame ? 6u : 5u, r.GetOldReceivedPacketsSize()) << c.name;
  }
}

TEST_F(GroupsTest, SplitFrameJoinsTheNextGroupWithFEC)
{
  ReceiveFECFrame *split = peer.AddFECFrame(3000);
  ReceiveFECFrame *next = peer.AddFECFrame(6000);
  FeedMedia(split, 100, 120, 3000);  // its next group starts after 120
  // The next group is due at 110, the end 108 plus fecNum 2, which is where the second group
  // starts.
  ReceiveGroupInfo *g = peer.AddGroup({split}, 1, 100, 108, 2);
  g->splited = 1;
  ReceiveGroupInfo *h = peer.AddGroup({next}, 1, 110, 120, 3);
  EXPECT_EQ(0, receiver.MoveSplitedFrame2NewGroup());
  ASSERT_EQ(std::vector<ReceiveGroupInfo *>{h}, peer.Groups());
  EXPECT_EQ(2, h->fecFrameNum);
  // The split frame goes in front, so the receiving group's own frame and its FEC position both
  // move from 0 to 1.
  EXPECT_EQ(split, h->receiveFECFrame[0]);
  EXPECT_EQ(next, h->receiveFECFrame[1]);
  EXPECT_EQ(1, h->fecPos);
  EXPECT_EQ(110, peer.NextGroupSeqNum());
}

TEST_F(GroupsTest, SplitFrameWithoutAGroupToJoinPullsTheNextFrames)
{
  ReceiveFECFrame *split = peer.AddFECFrame(3000);
  ReceiveFECFrame *a = peer.AddFECFrame(6000);
  ReceiveFECFrame *b = peer.AddFECFrame(9000);
  // Here nothing was fed through the split frame and the following group has no FEC, so the frames
  // move the other way: this group takes both and the emptied one leaves the list.
  ReceiveGroupInfo *g = peer.AddGroup({split}, 1, 100, 108, 2);
  g->splited = 1;
  peer.AddGroup({a, b}, 0, 111, 130, 0);
  EXPECT_EQ(0, receiver.MoveSplitedFrame2NewGroup());
  ASSERT_EQ(std::vector<ReceiveGroupInfo *>{g}, peer.Groups());
  EXPECT_EQ(3, g->fecFrameNum);
  EXPECT_EQ((std::vector<ReceiveFECFrame *>{split, a, b}),
            (std::vector<ReceiveFECFrame *>(g->receiveFECFrame, g->receiveFECFrame + 3)));
  // The merged group no longer ends with the frame its FEC belonged to, so it counts as one
  // without FEC and can go on collecting.
  EXPECT_EQ(0, g->haveFEC);
  EXPECT_EQ(-1, g->fecPos);
  EXPECT_EQ(g, peer.LastGroup());
  EXPECT_EQ(110, peer.NextGroupSeqNum());
}

TEST_F(GroupsTest, MergeGroupInfoCompactsGroups)
{
  std::vector<ReceiveFECFrame *> f;
  for (uint32_t i = 0; i < 7; ++i) {
    f.push_back(peer.AddFECFrame(1000 * (i + 1)));
  }
  // The three groups differ on purpose: two frames with FEC, one frame without, and four without.
  // The calls below build on each other's results, so their order matters.
  ReceiveGroupInfo *withFEC = peer.AddGroup({f[0], f[1]}, 1, 10, 20, 2);
  ReceiveGroupInfo *open = peer.AddGroup({f[2]}, 0, 23, 30, 0);
  ReceiveGroupInfo *full = peer.AddGroup({f[3], f[4], f[5], f[6]}, 0, 31, 40, 0);

  // Dropping the first frame of a group with FEC moves its FEC position; a
  // group with FEC takes no frames from the others.
  EXPECT_EQ(0, receiver.MergeGroupInfo(peer.GroupItem(0), 1));
  EXPECT_EQ(1, withFEC->fecFrameNum);
  EXPECT_EQ(f[1], withFEC->receiveFECFrame[0]);
  EXPECT_EQ(0, withFEC->fecPos);
  // The second group still has its single frame, so the call left the groups after the first one
  // alone.
  EXPECT_EQ(1, open->fecFrameNum);

  // A group without FEC fills up to four frames from the following ones.
  EXPECT_EQ(0, receiver.MergeGroupInfo(peer.GroupItem(1), 0));
  // One frame of its own and three from the next group make four. The one left over there moves
  // down to slot 0 and the slots behind it are cleared.
  EXPECT_EQ(4, open->fecFrameNum);
  EXPECT_EQ((std::vector<ReceiveFECFrame *>{f[2], f[3], f[4], f[5]}),
            (std::vector<ReceiveFECFrame *>(open->receiveFECFrame, open->receiveFECFrame + 4)));
  EXPECT_EQ(1, full->fecFrameNum);
  EXPECT_EQ(f[6], full->receiveFECFrame[0]);
  EXPECT_EQ(nullptr, full->receiveFECFrame[1]);
  EXPECT_EQ(full, peer.LastGroup());

  // Dropping a group's only frame removes the group and passes its FEC on.
  EXPECT_EQ(0, receiver.MergeGroupInfo(peer.GroupItem(0), 1));
  EXPECT_EQ((std::vector<ReceiveGroupInfo *>{open, full}), peer.Groups());
  // The removed group ended at 20 with fecNum 2, so the next one is expected at 22.
  EXPECT_EQ(22, peer.NextGroupSeqNum());

  // The newest group without frames stops a merge.
  full->fecFrameNum = 0;
  EXPECT_EQ(-1, receiver.MergeGroupInfo(peer.GroupItem(0), 0));
}

// No frame and no group has been added, so the two getters fall back to 0 and OutputGroupFrame
// answers 1, while the calls that would have to change something return -1.
TEST_F(GroupsTest, OperationsNeedingATableRefuseAnEmptyOne)
{
  EXPECT_EQ(0u, receiver.GetEarliestTimeStamp());
  EXPECT_EQ(0, receiver.GetGroupListMinSeqNum());
  EXPECT_EQ(1, receiver.OutputGroupFrame());
  EXPECT_EQ(-1, receiver.MergeGroupInfo(nullptr, 0));
  RecoveredList none({}, 0);
  uint32_t curTs = 0;
  EXPECT_EQ(-1, receiver.OutPutRecoverFrame(none.list, 0, 1, curTs, 1, 0));
}

}  // namespace
