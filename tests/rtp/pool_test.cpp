// The buffer pool: counts, head room, references, lists and the caller queues.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rtp_api.h"
#include "rtp_list.h"

namespace {

// Runs the pool and its queues through their C interface, with a new pool set up before each
// fixture test and torn down after it. The pool is shared by the whole process, so buffers and
// active queues must not pass from one test to the next. Results are read in two ways: from the
// fields of the buffer descriptors, and from the printed table, whose free, error and guard counts
// show what the descriptors alone do not. The final test leaves the fixture out in order to run
// with no pool.
class RtpPool : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A fatal failure here makes gtest skip the test body, so no test runs on a pool that did not
    // start.
    ASSERT_EQ(RtpApiInitBufferQueue(), 0u);
  }
  void TearDown() override
  {
    RtpApiDeInitBufferQueue();
  }

  // The table with its column padding folded to single spaces.
  static std::string Print()
  {
    std::vector<char> text(4096, '\0');
    RtpApiPrintBufferPool(text.data(), static_cast<uint32_t>(text.size()));
    std::string folded;
    for (const char *p = text.data(); *p != '\0'; p++) {
      // A space is dropped when the last character kept is also a space, so "Free =   12000"
      // becomes "Free = 12000". Line breaks stay.
      if (*p != ' ' || folded.empty() || folded.back() != ' ') {
        folded += *p;
      }
    }
    return folded;
  }
};

// Indexes run on from one type to the next: 12000 buffers of type 0 take 1 to 12000, 128 of type 1
// take 12001 to 12128, and type 2 starts at 12129.
struct TypeCase {
  uint32_t type;
  uint32_t room;
  uint32_t firstIndex;
};

TEST_F(RtpPool, FreshBuffersKeepHeadRoom)
{
  const TypeCase cases[] = {{0, 2432, 1}, {1, 24448, 12001}, {2, 3145600, 12129}};
  for (const TypeCase &c : cases) {
    RtpBuffer *buf = RtpApiAllocBuffer(c.type);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->uiLen, c.room);
    EXPECT_EQ(buf->uiHeadOffset, 128u);
    EXPECT_EQ(buf->uiIndex, c.firstIndex);
    EXPECT_EQ(buf->ucRefCount, 1u);
    EXPECT_EQ(RtpBufferCapacity(buf), c.room);
    EXPECT_EQ(RtpGetBufferByIndex(c.firstIndex), buf);
    EXPECT_EQ(RtpGetBufferDataMapAddr(buf), buf->pucData);
    std::memset(buf->pucData, 0x5A, buf->uiLen);  // the whole room is ours
    RtpBufferRewind(buf);
    // Rewinding turns the head room into data: for type 0 the length grows from 2432 to 2560 while
    // the offset falls from 128 to 0.
    EXPECT_EQ(buf->uiLen, c.room + 128u);
    EXPECT_EQ(buf->uiHeadOffset, 0u);
    RtpApiFreeBuffer(buf);
  }
  EXPECT_EQ(RtpApiAllocBuffer(3), nullptr);
  EXPECT_EQ(RtpAllocBufferType(3), nullptr);
  EXPECT_EQ(RtpGetBufferByIndex(0), nullptr);
  EXPECT_EQ(RtpGetBufferByIndex(12135), nullptr);
  EXPECT_NE(RtpGetBufferByIndex(12134), nullptr);
}

TEST_F(RtpPool, ExhaustionCountsAnError)
{
  std::vector<RtpBuffer *> taken;
  for (int i = 0; i < 12000; i++) {
    taken.push_back(RtpApiAllocBuffer(0));
    ASSERT_NE(taken.back(), nullptr) << i;
  }
  EXPECT_EQ(RtpApiAllocBuffer(0), nullptr);
  const std::string text = Print();
  // The refused allocation is the one error. Testok stays at 12000 although every buffer is taken,
  // so it does not depend on a buffer being free.
  EXPECT_NE(text.find("Pool 2K : Total = 12000 Free = 0 Error = 1 Testok = 12000"),
            std::string::npos)
      << text;
  for (RtpBuffer *buf : taken) {
    RtpApiFreeBuffer(buf);
  }
  EXPECT_NE(Print().find("Free = 12000"), std::string::npos);
}

TEST_F(RtpPool, GuardsShowWritesInFrontOfAnArea)
{
  RtpBuffer *buf = RtpApiAllocBuffer(1);
  // Without the rewind, the byte before the data would still lie in the 128 bytes of head room and
  // no guard would be touched.
  RtpBufferRewind(buf);
  buf->pucData[-1] = 0;  // a header written one byte too far back
  // Free is 127 because the buffer is held; Testok is 127 because its guard is damaged.
  EXPECT_NE(Print().find("Pool 24K : Total = 128 Free = 127 Error = 0 Testok = 127"),
            std::string::npos)
      << Print();
  RtpApiFreeBuffer(buf);
}

// The head offset after a seek is 128 plus the distance really moved, which is also the return
// value: a step of -200 moves -128 and leaves 0.
struct SeekCase {
  uint32_t type;
  int32_t step;
  int32_t moved;
  uint32_t headOffset;
};

TEST_F(RtpPool, SeekIsClampedToTheData)
{
  const SeekCase cases[] = {
      {0, -200, -128, 0},     // back to the area start only
      {0, 5000, 2432, 2560},  // forward to the end of the data only
      {1, 300, 300, 428},     // the offset is kept exactly, beyond 255
      {0, 0, 0, 128},
  };
  for (const SeekCase &c : cases) {
    RtpBuffer *buf = RtpApiAllocBuffer(c.type);
    uint8_t *start = buf->pucData;
    EXPECT_EQ(RtpApiSeekBuffer(buf, c.step), c.moved);
    EXPECT_EQ(buf->uiHeadOffset, c.headOffset);
    EXPECT_EQ(buf->pucData, start + c.moved);
    EXPECT_EQ(RtpGetBufferDataMapAddr(buf), buf->pucData);
    RtpApiFreeBuffer(buf);
  }
}

TEST_F(RtpPool, ReferencesStopAt255)
{
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  // Allocation gives the first reference and these 254 copies bring the count to 255, the most
  // that is allowed.
  for (int i = 1; i < 255; i++) {
    ASSERT_EQ(RtpApiCopyBuffer(buf), buf);
  }
  EXPECT_EQ(RtpApiCopyBuffer(buf), nullptr);
  EXPECT_EQ(buf->ucRefCount, 255u);
  for (int i = 0; i < 254; i++) {
    RtpApiFreeBuffer(buf);
  }
  // After 254 releases one reference is left, so the buffer is still missing from the free count.
  EXPECT_NE(Print().find("Free = 11999"), std::string::npos);
  RtpApiFreeBuffer(buf);
  RtpApiFreeBuffer(buf);  // already free: nothing happens
  EXPECT_NE(Print().find("Free = 12000"), std::string::npos);
}

TEST_F(RtpPool, ExtraDataBelow120Bytes)
{
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  uint8_t data[120];
  std::memset(data, 7, sizeof data);
  uint8_t *extra = nullptr;
  EXPECT_EQ(RtpApiBufferWriteExtra(buf, data, 119), 0u);
  EXPECT_EQ(RtpApiBufferGetExtra(buf, &extra), 119u);
  EXPECT_EQ(extra, buf->aucExtra);
  EXPECT_NE(RtpApiBufferWriteExtra(buf, data, 120), 0u);
  // The refused write leaves the earlier 119 bytes in place.
  EXPECT_EQ(RtpApiBufferGetExtra(buf, &extra), 119u);
  RtpApiFreeBuffer(buf);
}

TEST_F(RtpPool, ListWalkEndsAtTheHead)
{
  RtpList head;
  RtpListInit(&head);
  RtpBuffer *a = RtpApiAllocBuffer(0);
  RtpBuffer *b = RtpApiAllocBuffer(0);
  EXPECT_EQ(RtpApiGetNextBuffer(a), nullptr);  // unlinked
  RtpListAppend(&head, &a->stNode);
  RtpListAppend(&head, &b->stNode);
  EXPECT_EQ(head.uiCount, 2u);
  EXPECT_EQ(RtpApiGetNextBuffer(a), b);
  EXPECT_EQ(RtpApiGetPrevBuffer(b), a);
  EXPECT_EQ(RtpApiGetNextBuffer(b), nullptr);
  EXPECT_EQ(RtpApiGetPrevBuffer(a), nullptr);
  RtpListRemove(&a->stNode);
  EXPECT_EQ(head.uiCount, 1u);
  // With a gone, b is first, and the walk back meets the list head, which is no buffer and so
  // gives null.
  EXPECT_EQ(RtpApiGetPrevBuffer(b), nullptr);
  RtpListRemove(&b->stNode);
  RtpApiFreeBuffer(a);
  RtpApiFreeBuffer(b);
}

TEST_F(RtpPool, QueueTakesOnlySoleReferences)
{
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  EXPECT_EQ(RtpApiWriteBufferQue(3, buf), 1u);  // inactive
  ASSERT_EQ(RtpApiActivateBufferQue(3, 1), 0u);
  RtpApiCopyBuffer(buf);
  EXPECT_EQ(RtpApiWriteBufferQue(3, buf), 1u);  // two references
  RtpApiFreeBuffer(buf);
  // The queue now holds the only reference. The read further down hands it back, and the test has
  // to free it.
  EXPECT_EQ(RtpApiWriteBufferQue(3, buf), 0u);
  EXPECT_EQ(RtpApiWriteBufferQue(12, buf), 1u);
  EXPECT_EQ(RtpApiActivateBufferQue(12, 1), 1u);
  EXPECT_EQ(RtpApiReadBufferQue(12, 0), nullptr);
  EXPECT_EQ(RtpApiReadBufferQue(3, 0), buf);
  EXPECT_EQ(RtpApiReadBufferQue(3, 0), nullptr);
  RtpApiFreeBuffer(buf);
  RtpApiActivateBufferQue(3, 0);
}

TEST_F(RtpPool, QueueKeepsTheDataWindowAfterLongSeeks)
{
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  // An offset of 328 does not fit in one byte. Cut to 8 bits it would be 72, and a data pointer
  // rebuilt from it would land 256 bytes too early.
  RtpApiSeekBuffer(buf, 200);  // head offset 328
  std::memcpy(buf->pucData, "payload", 7);
  uint8_t *data = buf->pucData;
  RtpApiActivateBufferQue(0, 1);
  ASSERT_EQ(RtpApiWriteBufferQue(0, buf), 0u);
  RtpBuffer *out = RtpApiReadBufferQue(0, 0);
  ASSERT_EQ(out, buf);
  EXPECT_EQ(out->pucData, data);
  EXPECT_EQ(std::memcmp(out->pucData, "payload", 7), 0);
  RtpApiFreeBuffer(out);
  RtpApiActivateBufferQue(0, 0);
}

TEST_F(RtpPool, DeactivationWakesReadersAndReturnsBuffers)
{
  RtpApiActivateBufferQue(3, 1);
  // Starts as a non-null marker, so that null after the join can only come from the read.
  RtpBuffer *reader = reinterpret_cast<RtpBuffer *>(1);
  std::thread waiting([&] { reader = RtpApiReadBufferQue(3, 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block
  // Has to come before the join: the reader waits on an empty queue, and nothing is ever written
  // to it.
  RtpApiActivateBufferQue(3, 0);
  waiting.join();
  EXPECT_EQ(reader, nullptr);

  RtpApiActivateBufferQue(4, 1);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(RtpApiWriteBufferQue(4, RtpApiAllocBuffer(0)), 0u);
  }
  EXPECT_NE(Print().find("DataQueue: Que0 = 0 Que1 = 0 Que2 = 0 Que3 = 0 Que4 = 3"),
            std::string::npos);
  // The text is compared letter for letter with the table, so "ture" must stay as the table prints
  // it.
  EXPECT_NE(
      Print().find("QueueUsed: Que0 = false Que1 = false Que2 = false Que3 = false Que4 = ture"),
      std::string::npos)
      << Print();
  RtpApiActivateBufferQue(4, 0);
  // The three buffers still queued went back to the pool on deactivation; the test never frees
  // them itself.
  EXPECT_NE(Print().find("Free = 12000"), std::string::npos);
  EXPECT_EQ(RtpApiReadBufferQue(4, 1), nullptr);  // inactive: no wait
}

TEST_F(RtpPool, QueuesCarryBuffersBetweenThreads)
{
  RtpApiActivateBufferQue(5, 1);
  constexpr uint32_t kCount = 2000;
  std::thread writer([] {
    for (uint32_t i = 0; i < kCount; i++) {
      RtpBuffer *buf = nullptr;
      while ((buf = RtpApiAllocBuffer(0)) == nullptr) {
        std::this_thread::yield();
      }
      buf->uiSeqNum = i;
      ASSERT_EQ(RtpApiWriteBufferQue(5, buf), 0u);
    }
  });
  // The index moves on only when a buffer arrives. Comparing it with the sequence number also
  // checks that the queue keeps the order of writing.
  for (uint32_t i = 0; i < kCount;) {
    RtpBuffer *buf = RtpApiReadBufferQue(5, 1);
    if (buf != nullptr) {
      EXPECT_EQ(RtpApiGetSeqNum(buf), i++);
      RtpApiFreeBuffer(buf);
    }
  }
  writer.join();
  RtpApiActivateBufferQue(5, 0);
}

TEST(RtpPoolAbsent, OperationsFailWithoutAPool)
{
  char text[64] = "";
  EXPECT_EQ(RtpApiAllocBuffer(0), nullptr);
  EXPECT_EQ(RtpApiWriteBufferQue(0, nullptr), 1u);
  // Asks to wait, yet must return at once, since without a pool nothing could wake it.
  EXPECT_EQ(RtpApiReadBufferQue(0, 1), nullptr);
  EXPECT_EQ(RtpApiActivateBufferQue(0, 1), 1u);
  EXPECT_EQ(RtpApiPrintBufferPool(text, sizeof text), 0u);
  EXPECT_EQ(RtpGetBufferByIndex(1), nullptr);
  RtpApiFreeBuffer(nullptr);
}

}  // namespace
