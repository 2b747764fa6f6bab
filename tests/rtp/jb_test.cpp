// The jitter and sequence buffer: ordering, gaps and their placeholders, the window of the
// lookup table, time-based forgetting, resets and bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rtp_jb_internal.h"
#include "rtp_list.h"
#include "trace_capture.h"

namespace {

std::vector<std::string> g_events;
std::vector<std::string> &g_traces = TraceLines();
RtpJitterBuffer *g_jb;  // the SeqLost handler files placeholders, as a receive session does
bool g_fileGaps;

std::string Event(const char *name, uint32_t a, uint32_t b = 0)
{
  return std::string(name) + " " + std::to_string(a) + (b != 0 ? " " + std::to_string(b) : "");
}

void OnLost(uint64_t user, uint32_t first, uint32_t count)
{
  EXPECT_EQ(user, 0x77u);
  g_events.push_back(Event("lost", first, count));
  for (uint32_t s = first; g_fileGaps && s < first + count; s++) {
    EXPECT_NE(RtpAddRecover2SeqBuff(g_jb, s, 1000 + s), nullptr);
  }
}
void OnDisorder(uint64_t, RtpBuffer *b)
{
  g_events.push_back(Event("disorder", b->uiSeqNum));
}
void OnConflict(uint64_t, RtpBuffer *b)
{
  g_events.push_back(Event("conflict", b->uiSeqNum));
}
void OnNew(uint64_t, RtpBuffer *b)
{
  g_events.push_back(Event("new", b->uiSeqNum));
}
void OnLate(uint64_t, RtpBuffer *b)
{
  g_events.push_back(Event("late", b->uiSeqNum));
}

bool Traced(const std::string &text)
{
  for (const std::string &line : g_traces) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

const RtpJbCallbacks kEvents = {OnLost, OnDisorder, OnConflict, OnNew, OnLate};

class RtpJb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    RtpListInit(&data_);
    RtpListInit(&recovery_);
    RtpListInit(&target_);
    Create(128);
    g_events.clear();
    g_traces.clear();
    g_fileGaps = false;
    RtpSetDbgTrace(CaptureTrace);
    RtpSetDbgLevel(RTP_TYPE_RTP, RTP_DBG_ALL, 1);
  }
  void TearDown() override
  {
    RtpSetDbgLevel(RTP_TYPE_RTP, RTP_DBG_ALL, 0);
    RtpFreeJitterBuffer(&jb_);
    EXPECT_EQ(jb_, nullptr);
    EXPECT_EQ(data_.uiCount, 0u);
    EXPECT_EQ(recovery_.uiCount, 0u);
    RtpClearBuffList(&target_);
    // Every buffer went back to the pool exactly once.
    for (uint32_t i = 1; i <= 12134; i++) {
      ASSERT_EQ(RtpGetBufferByIndex(i)->ucRefCount, 0u) << "buffer " << i;
    }
    RtpDeInit();
  }
  void Create(uint32_t keepBack)
  {
    RtpFreeJitterBuffer(&jb_);
    ASSERT_EQ(RtpCreateJitterBuffer(0x77, &data_, &recovery_, &kEvents, keepBack, &jb_), 0u);
    g_jb = jb_;
  }
  static RtpBuffer *Packet(uint32_t seq, uint32_t len = 100)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    b->uiSeqNum = seq;
    b->uiLen = len;
    return b;
  }
  // Adds a packet; a refused one goes back to the pool, as its owner would free it.
  uint32_t Add(uint32_t seq, bool events = true, uint32_t len = 100)
  {
    RtpBuffer *b = Packet(seq, len);
    const uint32_t r =
        events ? RtpAddData2SeqBuff(jb_, b) : RtpAddData2SeqBuffWithoutCallback(jb_, b);
    if (r != 0) {
      RtpFreeBuffer(b);
    }
    return r;
  }
  void AddAll(std::initializer_list<uint32_t> seqs)
  {
    for (uint32_t s : seqs) {
      EXPECT_EQ(Add(s), 0u) << s;
    }
  }
  // The list's sequence numbers, front to back, with its links and count checked.
  static std::vector<uint32_t> Seqs(const RtpList &list)
  {
    std::vector<uint32_t> seqs;
    for (const RtpList *n = list.pstNext; n != &list; n = n->pstNext) {
      EXPECT_EQ(n->pstHead, &list);
      EXPECT_EQ(n->pstNext->pstPrev, n);
      seqs.push_back(RtpBufferSeqNum(reinterpret_cast<const RtpBuffer *>(
          reinterpret_cast<const uint8_t *>(n) - offsetof(RtpBuffer, stNode))));
    }
    EXPECT_EQ(seqs.size(), list.uiCount);
    return seqs;
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to)
  {
    std::vector<uint32_t> seqs;
    for (uint32_t s = from; s <= to; s++) {
      seqs.push_back(s);
    }
    return seqs;
  }
  static RtpRecoveryRecord Record(const RtpBuffer *placeholder)
  {
    RtpRecoveryRecord r;
    std::memcpy(&r, placeholder->pucData, sizeof r);
    return r;
  }

  RtpList data_, recovery_, target_;
  RtpJitterBuffer *jb_ = nullptr;
};

struct Arrival {
  uint32_t seq;
  uint32_t result;
  std::vector<std::string> events;
};

TEST_F(RtpJb, ArrivalsRaiseTheirEvents)
{
  const Arrival arrivals[] = {
      {10, 0, {"new 10"}},      {11, 0, {"new 11"}},      {14, 0, {"new 14", "lost 12 2"}},
      {12, 0, {"disorder 12"}}, {11, 1, {"conflict 11"}}, {14, 1, {"conflict 14"}},
      {9, 1, {"late 9"}},       {15, 0, {"new 15"}},
  };
  for (const Arrival &a : arrivals) {
    g_events.clear();
    EXPECT_EQ(Add(a.seq, true, 40 + a.seq), a.result) << a.seq;
    EXPECT_EQ(g_events, a.events) << a.seq;
  }
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10, 11, 12, 14, 15}));
  EXPECT_EQ(RtpDataNumInJb(jb_), 5u);
  EXPECT_TRUE(g_traces.empty());
}

TEST_F(RtpJb, DisorderTakesTheFollowingPacketsTime)
{
  AddAll({10, 11, 14});
  RtpPeekDataSeqBuff(jb_, 14)->uiTime = 12345;
  Add(12);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 12)->uiTime, 12345u);
  EXPECT_EQ(RtpNextBuffer(RtpPeekDataSeqBuff(jb_, 11)), RtpPeekDataSeqBuff(jb_, 12));
  EXPECT_EQ(RtpNextBuffer(RtpPeekDataSeqBuff(jb_, 12)), RtpPeekDataSeqBuff(jb_, 14));
}

TEST_F(RtpJb, LatePacketsAreCountedAndRefused)
{
  AddAll({7, 8});
  EXPECT_EQ(Add(5, true, 321), 1u);
  EXPECT_EQ(Add(6, false, 500), 1u);  // silent, uncounted
  EXPECT_EQ(jb_->uiLatePkts, 1u);
  EXPECT_EQ(jb_->uiLateBytes, 321u);
  RtpResetJitterBuffer(jb_, &target_);
  Add(20);
  EXPECT_EQ(Add(19, true, 10), 1u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"new 7", "new 8", "late 5", "new 20", "late 19"}));
}

// 16-bit numbers across the wrap, extended against the newest one as a receiver does.
TEST_F(RtpJb, WrappedSequenceNumbersStayInOrder)
{
  const uint16_t arrivals[] = {65533, 65535, 0, 65534, 3, 1, 2};
  uint32_t newest = 65532;
  for (uint16_t seq : arrivals) {
    const uint32_t index = RtpUtilSeq2Idx(newest, seq);
    newest = index > newest ? index : newest;
    EXPECT_EQ(Add(index), 0u) << seq;
  }
  EXPECT_EQ(Seqs(data_), Range(65533, 65539));
  EXPECT_EQ(g_events, (std::vector<std::string>{
                          "new 65533", "new 65535", "lost 65534 1", "new 65536", "disorder 65534",
                          "new 65539", "lost 65537 2", "disorder 65537", "disorder 65538"}));
  // Numbers 4000 apart share a table entry; the one held is told apart by its number.
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 65536 - 4000), nullptr);
  EXPECT_EQ(RtpGetBufferBySeqNum(jb_, 65536 + 4000), nullptr);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 65536)->uiSeqNum, 65536u);
}

// A placeholder 4000 numbers away takes the entry of 12, which the table then no longer
// finds; 11 must still land between 10 and 12.
TEST_F(RtpJb, ALatePacketLandsInOrderPastAnEntryTakenFromAfar)
{
  AddAll({10, 12, 14});
  ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 4012, 0), nullptr);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 12), nullptr);
  EXPECT_EQ(Add(11), 0u);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10, 11, 12, 14}));
}

// With first = 100 and keep-back 128 the window holds 4000 - 128 = 3872 numbers.
TEST_F(RtpJb, PacketsBeyondTheWindowResetOrAreRefused)
{
  Add(100);
  EXPECT_EQ(Add(3971), 0u);
  EXPECT_EQ(Add(3972, false), 1u);
  EXPECT_TRUE(Traced("Can not sort this seq=3972 min=100 max range=4000"));
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{100, 3971}));
  ASSERT_NE(RtpAddRecover2SeqBuff(jb_, 200, 0), nullptr);
  ASSERT_NE(RtpReadNextData(jb_, 0), nullptr);
  g_events.clear();
  EXPECT_EQ(Add(3972), 0u);
  EXPECT_TRUE(Traced("Max seq sort reached reset JB new_seq=3972 min_seq=100"));
  EXPECT_EQ(g_events, (std::vector<std::string>{"new 3972"}));  // no loss reported
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{3972}));
  EXPECT_EQ(recovery_.uiCount, 0u);
  EXPECT_EQ(RtpGetReadPointer(jb_), nullptr);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 100), nullptr);

  Create(0);  // a retransmission cache: all 4000 numbers
  Add(1);
  EXPECT_EQ(Add(4000), 0u);
  EXPECT_EQ(Add(4001, false), 1u);
  // The widest distance there is, which s - first + 1 would count as 0.
  Create(0);
  Add(0);
  EXPECT_EQ(Add(UINT32_MAX, false), 1u);
  EXPECT_EQ(Add(UINT32_MAX), 0u);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{UINT32_MAX}));
}

TEST_F(RtpJb, QuietAdditionsRaiseNothing)
{
  const uint32_t seqs[] = {10, 14, 12, 12, 3};
  const uint32_t results[] = {0, 0, 0, 1, 1};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(Add(seqs[i], false), results[i]) << seqs[i];
  }
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10, 12, 14}));
  // Neither packet entered the rounds' counts: a tick shows no packet spacing.
  RtpUpdateRound(jb_, 5000);
  EXPECT_EQ(RtpPktAvgDelay(jb_), 0u);
  EXPECT_EQ(RtpMaxSeqInJb(jb_), 14u);
}

TEST_F(RtpJb, PlaceholdersRecordTheirPackets)
{
  g_fileGaps = true;
  AddAll({10, 11, 14});
  RtpBuffer *holder = RtpPeekRecvrySeqBuff(jb_, 12);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(Seqs(recovery_), (std::vector<uint32_t>{12, 13}));
  RtpRecoveryRecord record = Record(holder);
  EXPECT_EQ(record.uiCount, 0u);
  EXPECT_EQ(record.uiValue, 1012u);
  EXPECT_EQ(record.pstData, nullptr);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 12), nullptr);
  EXPECT_EQ(RtpAddRecover2SeqBuff(jb_, 12, 0), nullptr);
  EXPECT_TRUE(Traced("confilct idx=12"));
  EXPECT_EQ(RtpAddRecover2SeqBuff(jb_, 11, 0), nullptr);
  // The gap after 11 is 12, then after 12 arrives the gap is 13.
  EXPECT_EQ(RtpPeekNextRecvery(jb_, RtpPeekDataSeqBuff(jb_, 11)), holder);

  ASSERT_EQ(Add(12), 0u);
  RtpBuffer *packet = RtpPeekDataSeqBuff(jb_, 12);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(Record(holder).pstData, packet);
  EXPECT_EQ(RtpPeekRecvrySeqBuff(jb_, 12), holder);
  EXPECT_EQ(RtpGetBufferBySeqNum(jb_, 12), holder);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10, 11, 12, 14}));
  EXPECT_EQ(Add(12), 1u);  // conflict: the placeholder already has its packet
  EXPECT_EQ(RtpPeekNextRecvery(jb_, RtpPeekDataSeqBuff(jb_, 10)), RtpPeekRecvrySeqBuff(jb_, 13));
  EXPECT_EQ(RtpPeekNextRecvery(jb_, RtpPeekDataSeqBuff(jb_, 14)), nullptr);

  // Freeing 12 frees the placeholder and its packet.
  EXPECT_EQ(RtpFreeSpecifcByIdx(jb_, 12), 1u);
  EXPECT_EQ(holder->ucRefCount, 0u);
  EXPECT_EQ(packet->ucRefCount, 0u);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10, 11, 14}));
  EXPECT_EQ(Seqs(recovery_), (std::vector<uint32_t>{13}));
  EXPECT_EQ(RtpFreeSpecifcByIdx(jb_, 13), 0u);  // a placeholder alone
  EXPECT_EQ(RtpFreeSpecifcByIdx(jb_, 13), 0u);  // nothing filed
  EXPECT_EQ(RtpFreeSpecifcIdx(jb_, RtpPeekDataSeqBuff(jb_, 10)), 1u);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{11, 14}));
  EXPECT_EQ(Seqs(recovery_), std::vector<uint32_t>{});
}

TEST_F(RtpJb, TakingPacketsOut)
{
  g_fileGaps = true;
  AddAll({10, 12, 11});
  RtpBuffer *holder = RtpPeekRecvrySeqBuff(jb_, 11);
  RtpBuffer *taken = RtpGetDataSeqBuff(jb_, 11);  // recorded in its placeholder
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->uiSeqNum, 11u);
  EXPECT_EQ(taken->stNode.pstHead, &taken->stNode);
  EXPECT_EQ(Record(holder).pstData, nullptr);
  EXPECT_EQ(RtpPeekRecvrySeqBuff(jb_, 11), holder);
  RtpFreeBuffer(taken);
  taken = RtpGetDataSeqBuff(jb_, 12);  // a plain packet
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(RtpGetBufferBySeqNum(jb_, 12), nullptr);
  RtpFreeBuffer(taken);
  EXPECT_EQ(RtpGetDataSeqBuff(jb_, 11), nullptr);
  EXPECT_EQ(RtpGetDataSeqBuff(jb_, 99), nullptr);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{10}));

  // The table alone: a packet filed there is refused by a second filing.
  RtpBuffer *sorted = Packet(30);
  EXPECT_EQ(RtpInsertData2SortTbl(jb_, sorted), 0u);
  RtpBuffer *again = Packet(30);
  EXPECT_EQ(RtpInsertData2SortTbl(jb_, again), 1u);
  EXPECT_EQ(RtpGetBufferBySeqNum(jb_, 30), sorted);
  EXPECT_EQ(RtpFreeSpecifcByIdx(jb_, 30), 1u);
  RtpFreeBuffer(again);
  EXPECT_EQ(RtpInsertData2SortTbl(jb_, Packet(11)), 0u);  // recorded in the placeholder
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 11)->uiSeqNum, 11u);
  RtpFreeBuffer(RtpGetDataSeqBuff(jb_, 11));
}

TEST_F(RtpJb, ReadingInOrder)
{
  EXPECT_EQ(RtpReadNextData(jb_, 0), nullptr);
  AddAll({5, 6, 8});
  EXPECT_EQ(RtpGetDataHeader(jb_)->uiSeqNum, 5u);
  EXPECT_EQ(RtpReadNextData(jb_, 1)->uiSeqNum, 5u);  // a peek moves nothing
  EXPECT_EQ(RtpGetReadPointer(jb_), nullptr);
  EXPECT_EQ(RtpReadNextData(jb_, 0)->uiSeqNum, 5u);
  EXPECT_EQ(RtpReadNextData(jb_, 0)->uiSeqNum, 6u);
  EXPECT_EQ(RtpGetReadPointer(jb_)->uiSeqNum, 6u);
  EXPECT_EQ(RtpReadNextData(jb_, 0)->uiSeqNum, 8u);
  EXPECT_EQ(RtpReadNextData(jb_, 0), nullptr);
  EXPECT_EQ(RtpGetReadPointer(jb_)->uiSeqNum, 8u);
  // A read position whose packet has gone restarts at the front.
  RtpFreeBuffer(RtpGetDataSeqBuff(jb_, 8));
  EXPECT_EQ(RtpReadNextData(jb_, 0)->uiSeqNum, 5u);
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{5, 6}));
}

TEST_F(RtpJb, ResetMovesUnreadPacketsToTheTarget)
{
  g_fileGaps = true;
  AddAll({1, 2, 3, 5, 6});
  RtpSetJbInterval(jb_, 250);
  RtpSetSeqBuffMarker(jb_, 4, 1);
  RtpReadNextData(jb_, 0);
  RtpReadNextData(jb_, 0);
  RtpReadNextData(jb_, 0);
  Add(0, true, 77);  // late
  RtpResetJitterBuffer(jb_, &target_);
  EXPECT_EQ(Seqs(target_), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(Seqs(data_), std::vector<uint32_t>{});
  EXPECT_EQ(Seqs(recovery_), std::vector<uint32_t>{});
  EXPECT_EQ(RtpGetReadPointer(jb_), nullptr);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 5), nullptr);
  EXPECT_EQ(RtpJbLength(jb_), 250u);  // settings stay
  EXPECT_EQ(jb_->uiLatePkts, 0u);
  EXPECT_EQ(jb_->auiMarkerCount[0], 0u);
  // Numbers from before the reset are new again.
  g_events.clear();
  EXPECT_EQ(Add(2), 0u);
  EXPECT_EQ(Add(0), 1u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"new 2", "late 0"}));

  Add(3);
  RtpResetJitterBuffer(jb_, nullptr);  // no target: everything freed
  EXPECT_EQ(data_.uiCount, 0u);
}

struct ClearCase {
  const char *name;
  uint32_t limit;
  std::vector<uint32_t> data;
  std::vector<uint32_t> recovery;
};

TEST_F(RtpJb, ClearingBelowANumber)
{
  const ClearCase cases[] = {
      {"nothing below", 10, {10, 11, 12, 14, 15}, {12, 13}},
      {"12 with its placeholder", 13, {14, 15}, {13}},
      {"past all", 16, {}, {}},
  };
  g_fileGaps = true;
  for (const ClearCase &c : cases) {
    RtpResetJitterBuffer(jb_, nullptr);
    AddAll({10, 11, 14, 15, 12});
    RtpClearList(jb_, c.limit);
    EXPECT_EQ(Seqs(data_), c.data) << c.name;
    EXPECT_EQ(Seqs(recovery_), c.recovery) << c.name;
  }
  RtpResetJitterBuffer(jb_, nullptr);
  AddAll({20, 21, 22});
  RtpReadNextData(jb_, 0);
  g_traces.clear();
  RtpDiscardJitterBuffer(jb_, 9, 22);  // the newest round is 22: below 22 goes
  EXPECT_TRUE(Traced("RtpDiscardJitterBuffer"));
  EXPECT_TRUE(Traced("] 20 9 22"));
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{22}));
  EXPECT_EQ(RtpGetReadPointer(jb_), nullptr);
  RtpDiscardJitterBuffer(jb_, 0, 0xFFFFFFFF);  // min(22, all) = 22
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{22}));
}

struct MarkerStep {
  uint32_t seq;
  uint32_t marker;
  uint32_t ones;
  uint32_t twos;
};

TEST_F(RtpJb, MarkersAreCountedPerEntry)
{
  g_fileGaps = true;
  Add(1);
  Add(5);  // placeholders 2, 3, 4
  const MarkerStep steps[] = {
      {2, 1, 1, 0}, {3, 1, 2, 0}, {2, 2, 1, 1},
      {2, 2, 1, 1}, {3, 0, 0, 1}, {9, 1, 0, 1},  // not held
      {4, 3, 0, 1},                              // no such marker
      {4, 1, 1, 1},
  };
  for (const MarkerStep &s : steps) {
    RtpSetSeqBuffMarker(jb_, s.seq, s.marker);
    EXPECT_EQ(jb_->auiMarkerCount[0], s.ones) << s.seq << " " << s.marker;
    EXPECT_EQ(jb_->auiMarkerCount[1], s.twos) << s.seq << " " << s.marker;
  }
  RtpFreeSpecifcByIdx(jb_, 4);
  EXPECT_EQ(jb_->auiMarkerCount[0], 0u);
  RtpClearList(jb_, 3);  // 1 and the placeholder 2
  EXPECT_EQ(jb_->auiMarkerCount[1], 0u);
  EXPECT_EQ(jb_->auiMarkerCount[2], 0u);
  // A number filed over another's entry takes that entry's marker with it.
  RtpSetSeqBuffMarker(jb_, 5, 2);
  EXPECT_EQ(RtpInsertData2SortTbl(jb_, Packet(4005)), 0u);
  EXPECT_EQ(RtpPeekDataSeqBuff(jb_, 5), nullptr);
  RtpSetSeqBuffMarker(jb_, 4005, 0);
  EXPECT_EQ(jb_->auiMarkerCount[1], 0u);
  EXPECT_EQ(RtpFreeSpecifcByIdx(jb_, 4005), 1u);
}

struct FlushCase {
  const char *name;
  uint32_t keepBack;
  uint32_t readUpTo;  // 0: nothing read
  uint32_t first;     // the oldest packet left
};

// Packets 100 to 399, one per tick of 700 us, in a 60 ms buffer: the spacing is 700 us, so
// the rounds may sum to 2 x 700 + 60000 us, 87 ticks. Each tick then drops the oldest tick
// and leaves the round of the packet after it, 399 - 86 = 313, the oldest.
TEST_F(RtpJb, TicksForgetWhatLeftTheWindow)
{
  const FlushCase cases[] = {
      {"no read position", 128, 0, 313},
      {"read position inside the keep-back", 128, 100, 100},
      {"keep-back behind the read position", 128, 300, 172},
      {"no keep-back", 0, 300, 300},
  };
  for (const FlushCase &c : cases) {
    Create(c.keepBack);
    for (uint32_t s = 100; s <= 399; s++) {
      ASSERT_EQ(Add(s), 0u);
      if (s <= c.readUpTo) {
        ASSERT_EQ(RtpReadNextData(jb_, 0)->uiSeqNum, s);
      }
      RtpFlushJitterBuffer(jb_, 700);
    }
    EXPECT_EQ(RtpMinSeqInJb(jb_), 313u) << c.name;
    EXPECT_EQ(RtpMaxSeqInJb(jb_), 399u) << c.name;
    EXPECT_EQ(RtpPktAvgDelay(jb_), 700u) << c.name;
    EXPECT_EQ(Seqs(data_), Range(c.first, 399)) << c.name;
  }
  // A stream that stops: once only rounds of its newest number are left, all goes.
  g_traces.clear();
  for (int tick = 0; tick < 1000 && RtpDataNumInJb(jb_) != 0; tick++) {
    RtpFlushJitterBuffer(jb_, 700);
  }
  EXPECT_EQ(RtpDataNumInJb(jb_), 0u);
  EXPECT_TRUE(Traced("Reset jitter buffer"));
  EXPECT_EQ(RtpFlushJitterBuffer(jb_, 700), 0u);  // empty: no rounds
}

TEST_F(RtpJb, TheUserWindowFollowsItsLimit)
{
  AddAll({1, 2, 3, 4});
  for (int i = 0; i < 4; i++) {
    RtpUpdateRound(jb_, 20000);
  }
  // 4 packets in rounds of 0 us, then 80000 us: the 60000 us window keeps three ticks.
  EXPECT_EQ(RtpUserPktAvgDelay(jb_), 0u);
  EXPECT_EQ(RtpPktAvgDelay(jb_), 20000u);
  AddAll({5});
  RtpUpdateRound(jb_, 10000);
  EXPECT_EQ(RtpUserPktAvgDelay(jb_), 50000u);  // two ticks and a packet's round
  RtpSetUserPktDelayCalcInterval(jb_, 10000);
  EXPECT_EQ(RtpUserPktAvgDelay(jb_), 10000u);  // packet 5's round and the last tick
  EXPECT_EQ(jb_->uiUserLimit, 10000u);
}

// 10000 packets, each in a round of its own and a tick of 1 us, then a tick of 50000 us.
// The user window (60000 us) would take all of them, but it can hold no more rounds than
// the ring: the newest 5000, that is 2499 packets and 2499 + 50000 us after the last tick.
TEST_F(RtpJb, TheUserWindowNeverOutgrowsTheRing)
{
  Create(0);
  for (uint32_t s = 1; s <= 10000; s++) {
    ASSERT_EQ(Add(s), 0u) << s;
    RtpFlushJitterBuffer(jb_, 1);
  }
  RtpFlushJitterBuffer(jb_, 50000);
  EXPECT_EQ(RtpPktAvgDelay(jb_), 52500u / 2499u);
  EXPECT_EQ(RtpUserPktAvgDelay(jb_), 52500u / 2499u);
}

TEST_F(RtpJb, TheRingHoldsFiveThousandRounds)
{
  AddAll({1});
  for (uint32_t i = 0; i < RTP_JB_ROUNDS; i++) {
    ASSERT_EQ(RtpUpdateRound(jb_, 0), 0u) << i;
  }
  EXPECT_EQ(RtpUpdateRound(jb_, 0), 1u);
  EXPECT_EQ(jb_->uiRoundCount, RTP_JB_ROUNDS);
}

// A tick after 71 minutes without one still leaves everything behind.
TEST_F(RtpJb, TheLongestTickForgetsEverything)
{
  RtpSetJbInterval(jb_, 2000);
  AddAll({1, 2, 3});
  RtpFlushJitterBuffer(jb_, 1000);
  RtpFlushJitterBuffer(jb_, 1000);
  EXPECT_EQ(RtpFlushJitterBuffer(jb_, UINT32_MAX), 1u);
  EXPECT_EQ(RtpDataNumInJb(jb_), 0u);
}

// Buffers of anyone else: the caller keeps them and is told.
TEST_F(RtpJb, BadInputIsRefused)
{
  RtpBuffer outside = {};
  outside.uiIndex = 1;
  RtpBuffer *linked = Packet(5);
  RtpList elsewhere;
  RtpListInit(&elsewhere);
  RtpListAppend(&elsewhere, &linked->stNode);
  RtpBuffer *freed = Packet(6);
  RtpFreeBuffer(freed);
  for (RtpBuffer *b : {&outside, linked, freed, static_cast<RtpBuffer *>(nullptr)}) {
    g_traces.clear();
    EXPECT_EQ(RtpAddData2SeqBuff(jb_, b), 1u);
    EXPECT_EQ(RtpAddData2SeqBuffWithoutCallback(jb_, b), 1u);
    EXPECT_EQ(RtpInsertData2SortTbl(jb_, b), 1u);
    EXPECT_EQ(g_traces.size(), 3u);
    EXPECT_TRUE(Traced("Invaild params"));
  }
  EXPECT_EQ(Seqs(elsewhere), (std::vector<uint32_t>{5}));
  EXPECT_EQ(data_.uiCount, 0u);
  RtpClearBuffList(&elsewhere);

  // Each call without its jitter buffer (or buffer, or list) refuses with one trace line.
  Add(1);
  RtpJitterBuffer *none = nullptr;
  const std::function<bool()> calls[] = {
      [] { return RtpAddData2SeqBuff(nullptr, nullptr) == 1; },
      [] { return RtpAddRecover2SeqBuff(nullptr, 2, 0) == nullptr; },
      [] { return RtpReadNextData(nullptr, 0) == nullptr; },
      [] { return RtpGetReadPointer(nullptr) == nullptr; },
      [] { return RtpGetDataHeader(nullptr) == nullptr; },
      [] { return RtpPeekDataSeqBuff(nullptr, 1) == nullptr; },
      [] { return RtpGetBufferBySeqNum(nullptr, 1) == nullptr; },
      [] { return RtpPeekRecvrySeqBuff(nullptr, 1) == nullptr; },
      [] { return RtpPeekNextRecvery(nullptr, nullptr) == nullptr; },
      [this] { return RtpPeekNextRecvery(jb_, nullptr) == nullptr; },
      [] { return RtpGetDataSeqBuff(nullptr, 1) == nullptr; },
      [] { return RtpFreeSpecifcIdx(nullptr, nullptr) == 0; },
      [this] { return RtpFreeSpecifcIdx(jb_, nullptr) == 0; },
      [] { return RtpFreeSpecifcByIdx(nullptr, 1) == 0; },
      [] { return RtpFlushJitterBuffer(nullptr, 1000) == 0; },
      [] { return RtpUpdateRound(nullptr, 1000) == 0; },
      [] { return RtpJbLength(nullptr) == 0; },
      [] { return RtpDataNumInJb(nullptr) == 0; },
      [] { return RtpMinSeqInJb(nullptr) == 0; },
      [] { return RtpMaxSeqInJb(nullptr) == 0; },
      [] { return RtpPktAvgDelay(nullptr) == 0; },
      [] { return RtpUserPktAvgDelay(nullptr) == 0; },
      [] { return RtpClearList(nullptr, 1), true; },
      [] { return RtpDiscardJitterBuffer(nullptr, 0, 1), true; },
      [] { return RtpClearBuffList(nullptr), true; },
      [] { return RtpResetJitterBuffer(nullptr, nullptr), true; },
      [] { return RtpSetJbInterval(nullptr, 1), true; },
      [] { return RtpSetSeqBuffMarker(nullptr, 1, 1), true; },
      [] { return RtpSetUserPktDelayCalcInterval(nullptr, 1), true; },
  };
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; i++) {
    g_traces.clear();
    EXPECT_TRUE(calls[i]()) << "call " << i;
    EXPECT_EQ(g_traces.size(), 1u) << "call " << i;
    EXPECT_TRUE(Traced("Invaild params")) << "call " << i;
  }
  // Nothing to free is no error.
  g_traces.clear();
  RtpFreeJitterBuffer(nullptr);
  RtpFreeJitterBuffer(&none);
  EXPECT_TRUE(g_traces.empty());
  EXPECT_EQ(Seqs(data_), (std::vector<uint32_t>{1}));
}

void *NoMemory(uint32_t, const char *, const char *, uint32_t)
{
  return nullptr;
}

TEST_F(RtpJb, CreationChecksItsArguments)
{
  RtpJitterBuffer *jb = reinterpret_cast<RtpJitterBuffer *>(&data_);
  struct {
    RtpList *data;
    RtpList *recovery;
    uint32_t keepBack;
    RtpJitterBuffer **out;
  } const refused[] = {
      {nullptr, &recovery_, 0, &jb},
      {&data_, nullptr, 0, &jb},
      {&data_, &recovery_, 0, nullptr},
      {&data_, &recovery_, 4000, &jb},  // a window of no numbers
  };
  for (const auto &r : refused) {
    g_traces.clear();
    EXPECT_EQ(RtpCreateJitterBuffer(0, r.data, r.recovery, &kEvents, r.keepBack, r.out), 1u);
    EXPECT_TRUE(Traced("Invaild params"));
  }
  g_traces.clear();
  RtpUtilUseExternalMem(NoMemory, nullptr);
  EXPECT_EQ(RtpCreateJitterBuffer(0, &data_, &recovery_, &kEvents, 0, &jb), 1u);
  RtpUtilUseExternalMem(nullptr, nullptr);
  EXPECT_TRUE(Traced("malloc error"));
  EXPECT_EQ(jb, reinterpret_cast<RtpJitterBuffer *>(&data_));  // untouched

  // Without events and at the widest window.
  ASSERT_EQ(RtpCreateJitterBuffer(0, &data_, &recovery_, nullptr, 3999, &jb), 0u);
  EXPECT_EQ(RtpJbLength(jb), 60u);
  EXPECT_EQ(jb->uiUserLimit, 60000u);
  EXPECT_EQ(jb->uiReadPos, RTP_JB_NO_READ);
  RtpBuffer *b = Packet(1);
  EXPECT_EQ(RtpAddData2SeqBuff(jb, b), 0u);
  b = Packet(3);
  EXPECT_EQ(RtpAddData2SeqBuff(jb, b), 0u);
  EXPECT_EQ(RtpAddData2SeqBuff(jb, b = Packet(3)), 1u);
  RtpFreeBuffer(b);
  EXPECT_TRUE(g_events.empty());
  RtpFreeJitterBuffer(&jb);
  EXPECT_EQ(data_.uiCount, 0u);
}

TEST_F(RtpJb, PlaceholdersNeedAFreeBuffer)
{
  std::vector<RtpBuffer *> taken;
  while (RtpBuffer *b = RtpAllocBufferType(0)) {
    taken.push_back(b);
  }
  EXPECT_EQ(RtpAddRecover2SeqBuff(jb_, 7, 0), nullptr);
  for (RtpBuffer *b : taken) {
    RtpFreeBuffer(b);
  }
  EXPECT_NE(RtpAddRecover2SeqBuff(jb_, 7, 0), nullptr);
}

TEST_F(RtpJb, ClearingASessionChecksItsHandle)
{
  XpalMutex mutex = XPAL_MUTEX_INITIALIZER;
  RtpInstanceHandle session = 0;
  RtpInstanceHandle transport = 0;
  RtpInstanceHandle stale = 0;
  ASSERT_EQ(RtpCreateInstance(1, &mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &session), 0u);
  ASSERT_EQ(RtpCreateInstance(2, &mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &transport), 0u);
  ASSERT_EQ(RtpCreateInstance(3, &mutex, RTP_TYPE_RTP, RTP_DIR_SEND, &stale), 0u);
  const RtpInstanceHandle old = stale;
  RtpDestoryInstance(&stale);
  stale = old;
  const RtpInstanceHandle zero = 0;
  const RtpInstanceHandle *const refused[] = {&zero, &transport, &stale, nullptr};
  for (const RtpInstanceHandle *h : refused) {
    g_traces.clear();
    RtpComClearAllList(h);
    EXPECT_TRUE(Traced("clear and nck  RtpComClearAllList enter"));
    EXPECT_TRUE(Traced("Invaild context"));
    EXPECT_FALSE(Traced("leave"));
  }
  g_traces.clear();
  RtpComClearAllList(&session);
  EXPECT_FALSE(Traced("Invaild context"));
  EXPECT_TRUE(Traced("clear and nck RtpComClearAllList leave "));
  EXPECT_EQ(XPAL_MutexLock(&mutex), 0);  // released again
  XPAL_MutexUnLock(&mutex);
  RtpDestoryInstance(&session);
  RtpDestoryInstance(&transport);
}

}  // namespace
