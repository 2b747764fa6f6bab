// The in-process message queues and the shared-memory segment.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "xpal_msgq.h"

namespace {

// Sends typed messages through in-process queues and reads them back by type, and attaches and
// deletes the shared segment. A message is a 64-bit type followed by its text, and the lengths
// passed to send and receive count the text alone. Queues are a limited, process-wide resource, so
// the tests delete the ones they create; the fixture does this for its own queue.
struct Msg {
  uint64_t type;
  char text[64];
};

int32_t Send(int32_t id, uint64_t type, const char *text, uint32_t len)
{
  // The text buffer holds 64 bytes, so len must not exceed that.
  Msg m{type, {0}};
  std::memcpy(m.text, text, len);
  return XPAL_MsgSnd(id, &m, len, 0);
}

class MsgQueue : public ::testing::Test {
 protected:
  void SetUp() override
  {
    id_ = XPAL_MsgGet(0, 0x382);
    ASSERT_GT(id_, 0);
  }
  void TearDown() override
  {
    EXPECT_EQ(XPAL_MsgCtl(id_, XPAL_IPC_RMID, nullptr), 0);
  }
  int32_t id_ = -1;
};

// Key 0 makes a new queue on each call, while key 7 names one shared queue that must be created
// first. Creating it again with the exclusive flag fails, as does a negative key.
TEST(MsgQueueKeys, KeysAndFlags)
{
  int32_t a = XPAL_MsgGet(0, 0x382);
  int32_t b = XPAL_MsgGet(0, 0x382);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(XPAL_MsgGet(7, 0), -1);
  int32_t k = XPAL_MsgGet(7, XPAL_IPC_CREAT);
  EXPECT_GT(k, 0);
  EXPECT_EQ(XPAL_MsgGet(7, 0), k);
  EXPECT_EQ(XPAL_MsgGet(7, XPAL_IPC_CREAT | XPAL_IPC_EXCL), -1);
  EXPECT_EQ(XPAL_MsgGet(-1, XPAL_IPC_CREAT), -1);
  for (int32_t id : {a, b, k})
    EXPECT_EQ(XPAL_MsgCtl(id, XPAL_IPC_RMID, nullptr), 0);
  EXPECT_EQ(XPAL_MsgCtl(0, XPAL_IPC_RMID, nullptr), -1);
  EXPECT_EQ(XPAL_MsgCtl(a, XPAL_IPC_RMID, nullptr), -1);  // gone
}

// The limit counts the queues of the whole process, so a queue leaked by an earlier test would
// make the loop fail before 32.
TEST(MsgQueueKeys, TheThirtyThirdQueueIsRefused)
{
  std::vector<int32_t> ids;
  for (int i = 0; i < 32; i++) {
    ids.push_back(XPAL_MsgGet(0, 0x382));
    ASSERT_GT(ids.back(), 0) << i;
  }
  EXPECT_EQ(XPAL_MsgGet(0, 0x382), -1);
  for (int32_t id : ids)
    EXPECT_EQ(XPAL_MsgCtl(id, XPAL_IPC_RMID, nullptr), 0);
  // Deleting queues frees their places for new ones.
  int32_t again = XPAL_MsgGet(0, 0x382);
  EXPECT_GT(again, 0);
  EXPECT_EQ(XPAL_MsgCtl(again, XPAL_IPC_RMID, nullptr), 0);
}

TEST_F(MsgQueue, CapacityRefusesAtOnce)
{
  XpalMsqidDs st{};
  ASSERT_EQ(XPAL_MsgCtl(id_, XPAL_IPC_STAT, &st), 0);
  EXPECT_EQ(st.ullQBytes, 10000000u);
  // Changed in the structure just read, so its other fields go back as they were.
  st.ullQBytes = 100;
  ASSERT_EQ(XPAL_MsgCtl(id_, XPAL_IPC_SET, &st), 0);
  char text[60] = {0};
  EXPECT_EQ(Send(id_, 2, text, 60), 0);
  // 60 + 60 is 120, over the limit of 100. The send passes no no-wait flag, yet it returns -1
  // instead of blocking, and the refused message leaves the counts at 60 bytes and 1 message.
  EXPECT_EQ(Send(id_, 2, text, 60), -1);
  ASSERT_EQ(XPAL_MsgCtl(id_, XPAL_IPC_STAT, &st), 0);
  EXPECT_EQ(st.ullCBytes, 60u);
  EXPECT_EQ(st.ullQNum, 1u);
  EXPECT_EQ(XPAL_MsgCtl(id_, XPAL_IPC_STAT, nullptr), -1);
  EXPECT_EQ(XPAL_MsgCtl(id_, 3, &st), -1);
}

TEST_F(MsgQueue, TypeSelection)
{
  ASSERT_EQ(Send(id_, 3, "c", 1), 0);
  ASSERT_EQ(Send(id_, 6, "f", 1), 0);
  ASSERT_EQ(Send(id_, 2, "b", 1), 0);
  ASSERT_EQ(Send(id_, 2, "B", 1), 0);
  Msg out{};
  // Lowest type in range first, oldest among equals; never type 6.
  const char want[] = {'b', 'B', 'c'};
  for (char w : want) {
    // A negative type asks for a range: -5 takes types up to 5, so 2, 2 and 3 come out although 3
    // was sent first.
    ASSERT_EQ(XPAL_MsgRcv(id_, &out, 64, -5, 0, XPAL_IPC_NOWAIT), 1);
    EXPECT_EQ(out.text[0], w);
  }
  EXPECT_EQ(XPAL_MsgRcv(id_, &out, 64, -5, 0, XPAL_IPC_NOWAIT), -1);
  EXPECT_EQ(errno, ENOMSG);
  // The type 6 message is still queued, but neither 0 nor -6 selects it. This differs from System
  // V msgrcv, where both would; asking for 6 exactly does work.
  EXPECT_EQ(XPAL_MsgRcv(id_, &out, 64, 0, 0, XPAL_IPC_NOWAIT), -1);
  EXPECT_EQ(XPAL_MsgRcv(id_, &out, 64, -6, 0, XPAL_IPC_NOWAIT), -1);
  ASSERT_EQ(XPAL_MsgRcv(id_, &out, 64, 6, 0, XPAL_IPC_NOWAIT), 1);
  EXPECT_EQ(out.type, 6u);
  EXPECT_EQ(XPAL_MsgRcv(id_, nullptr, 64, 6, 0, XPAL_IPC_NOWAIT), -1);
}

TEST_F(MsgQueue, LongTextIsCutToTheBufferButItsLengthReported)
{
  ASSERT_EQ(Send(id_, 2, "abcdefgh", 8), 0);
  Msg out{};
  EXPECT_EQ(XPAL_MsgRcv(id_, &out, 3, 2, 0, XPAL_IPC_NOWAIT), 8);
  // Four bytes are compared: three copied ones and the zero from the cleared buffer, which shows
  // that nothing was written past the limit of 3.
  EXPECT_EQ(std::string(out.text, 4), std::string("abc\0", 4));
}

TEST_F(MsgQueue, TimedReceiveEndsWithinItsBound)
{
  Msg out{};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(XPAL_MsgRcv(id_, &out, 64, 9, 200, 0), -1);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  // The lower bound allows some timer slack below the 200 ms asked for, and the upper one leaves
  // room for a busy machine.
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 1500);
}

// Types 0 and 5 wake a receiver blocked on a type range.
TEST_F(MsgQueue, EveryTypeInRangeWakesABlockedReceiver)
{
  for (uint64_t type : {0u, 5u, 3u}) {
    int32_t got = 0;
    Msg out{};
    // Timeout 0 without the no-wait flag waits with no limit. The send may come before or after
    // the wait begins; both must deliver. The results are read after join, so they need no lock.
    std::thread receiver([&] { got = XPAL_MsgRcv(id_, &out, 64, -5, 0, 0); });
    ASSERT_EQ(Send(id_, type, "w", 1), 0);
    receiver.join();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(out.type, type);
  }
}

TEST_F(MsgQueue, DeletingAQueueWakesItsBlockedReceiver)
{
  // A separate queue, because TearDown expects to delete the fixture's own.
  int32_t id = XPAL_MsgGet(0, 0x382);
  ASSERT_GT(id, 0);
  std::atomic<int32_t> got{0};
  std::atomic<bool> started{false};
  std::thread receiver([&] {
    Msg out{};
    started = true;
    got = XPAL_MsgRcv(id, &out, 64, -5, 0, 0);
  });
  // The flag says the thread is running, not that it already waits. If the delete wins the race,
  // the receive on a deleted queue must return -1 as well.
  while (!started)
    std::this_thread::yield();
  ASSERT_EQ(XPAL_MsgCtl(id, XPAL_IPC_RMID, nullptr), 0);
  receiver.join();
  EXPECT_EQ(got.load(), -1);
  EXPECT_EQ(Send(id, 2, "x", 1), -1);
}

TEST(MsgShm, OneSegmentAttachedAndDeletedOnLastDetach)
{
  ASSERT_EQ(keb_MSG_ShmInit(), 0);
  EXPECT_EQ(keb_MSG_ShmGet(-1, 100, 0), -1);
  EXPECT_EQ(keb_MSG_ShmGet(5, 0, 0), -1);
  ASSERT_EQ(keb_MSG_ShmGet(5, 100, 0), 5);
  // Size 0 is refused when creating but accepted for a segment that exists. A different key is
  // refused as long as this one lives.
  EXPECT_EQ(keb_MSG_ShmGet(5, 0, 0), 5);
  EXPECT_EQ(keb_MSG_ShmGet(6, 100, 0), -1);
  EXPECT_EQ(keb_MSG_ShmAt(6, nullptr, 0), nullptr);
  void *a = keb_MSG_ShmAt(5, nullptr, 0);
  void *b = keb_MSG_ShmAt(5, nullptr, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(keb_MSG_ShmCtl(5, 1, nullptr), 1);
  EXPECT_EQ(keb_MSG_ShmCtl(5, 3, nullptr), 0);
  EXPECT_EQ(keb_MSG_ShmCtl(6, 0, nullptr), 1);
  EXPECT_EQ(keb_MSG_ShmCtl(5, 0, nullptr), 0);  // marked: two attachments left
  EXPECT_EQ(keb_MSG_ShmDt(a), 0);
  EXPECT_EQ(keb_MSG_ShmDt(b), 0);
  // The second detach removed the marked segment, so a third finds nothing to release.
  EXPECT_EQ(keb_MSG_ShmDt(b), 1);
  ASSERT_EQ(keb_MSG_ShmGet(6, 100, 0), 6);  // the first segment is gone
  void *c = keb_MSG_ShmAt(6, nullptr, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(keb_MSG_ShmDt(c), 0);
  EXPECT_EQ(keb_MSG_ShmCtl(6, 0, nullptr), 0);
}

}  // namespace
