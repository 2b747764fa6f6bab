// Named queues: argument checks, blocking and time-outs, truncation, ids,
// and many threads on one queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "keb_queue.h"
#include "xpal_time.h"

namespace {

// Drives the named queues through creation, timed reads and writes, and deletion, mostly with one
// thread waiting on another. The Queue holder creates a queue on construction and deletes it when
// the test ends, so threads that use it must be joined before it goes out of scope. Results and
// errors share one return value: a read gives the byte count or an error code, a write gives 0 or
// an error code. A wait time of 0 means waiting without limit.
struct Queue {
  uint32_t id = 0;
  explicit Queue(uint32_t depth, uint32_t maxSize = 128)
  {
    // EXPECT is used because the ASSERT macros return from the enclosing function, which a
    // constructor does not allow. After a failed creation the test therefore runs on.
    EXPECT_EQ(KEB_QueueCreate("test_queue", depth, &id, 0, maxSize), 0u);
  }
  ~Queue()
  {
    KEB_QueueDelete(id);
  }
};

TEST(KebQueue, CreateChecksArgumentsInOrder)
{
  uint32_t id = 0;
  // The first call has three bad arguments, the second two and the third one, so the codes show
  // that the mode is checked before the size and the size before the name.
  EXPECT_EQ(KEB_QueueCreate(nullptr, 4, &id, 2, 0), KEB_QUEUE_ERR_MODE);
  EXPECT_EQ(KEB_QueueCreate(nullptr, 4, &id, 1, 0), KEB_QUEUE_ERR_MSGSIZE);
  EXPECT_EQ(KEB_QueueCreate(nullptr, 4, &id, 1, 8), KEB_QUEUE_ERR_NAME);
  EXPECT_EQ(KEB_QueueCreate("q", 4, nullptr, 1, 8), KEB_QUEUE_ERR_ID);
}

TEST(KebQueue, ReadWriteAndCountCheckArguments)
{
  Queue q(2, 16);
  char buf[16];
  // Size 0 is reported although the buffer is null too, so the size check comes first.
  EXPECT_EQ(KEB_QueueRead(q.id, 1, nullptr, 0), KEB_QUEUE_ERR_READ_SIZE);
  EXPECT_EQ(KEB_QueueRead(q.id, 1, nullptr, 4), KEB_QUEUE_ERR_READ_BUF);
  EXPECT_EQ(KEB_QueueRead(0xFFFFFF, 1, buf, 4), KEB_QUEUE_ERR_READ_NOQUEUE);
  // Both the id and the message are bad here; the message is reported, so it is checked before the
  // queue is looked up.
  EXPECT_EQ(KEB_QueueWrite(0xFFFFFF, nullptr, 4, 1), KEB_QUEUE_ERR_WRITE_MSG);
  EXPECT_EQ(KEB_QueueWrite(0xFFFFFF, buf, 4, 1), KEB_QUEUE_ERR_WRITE_NOQUEUE);
  EXPECT_EQ(KEB_QueueWrite(q.id, buf, 0, 1), KEB_QUEUE_ERR_WRITE_LEN);
  // The size limit is inclusive: 16 bytes fit, 17 do not. Refused writes leave nothing behind,
  // hence the count of 1 below.
  EXPECT_EQ(KEB_QueueWrite(q.id, buf, 16, 1), 0u);
  EXPECT_EQ(KEB_QueueWrite(q.id, buf, 17, 1), KEB_QUEUE_ERR_WRITE_LEN);
  EXPECT_EQ(KEB_QueueGetMsgNum(q.id), 1u);
  EXPECT_EQ(KEB_QueueGetMsgNum(0xFFFFFF), KEB_QUEUE_ERR_COUNT_NOQUEUE);
  EXPECT_EQ(KEB_QueueDelete(0xFFFFFF), KEB_QUEUE_ERR_DELETE_NOQUEUE);
}

TEST(KebQueue, FullQueueWriteTimesOutUntilAReadMakesRoom)
{
  Queue q(2);
  const char msg[] = "abc";
  EXPECT_EQ(KEB_QueueWrite(q.id, msg, 3, 50), 0u);
  EXPECT_EQ(KEB_QueueWrite(q.id, msg, 3, 50), 0u);
  uint32_t start = XPAL_GetSysRunTime();
  EXPECT_EQ(KEB_QueueWrite(q.id, msg, 3, 50), KEB_QUEUE_ERR_WRITE_TIMEOUT);
  // The + 1 tolerates one millisecond of rounding, so a measured 49 ms still passes for a 50 ms
  // wait.
  EXPECT_GE(XPAL_GetSysRunTime() - start + 1, 50u);
  char buf[8];
  EXPECT_EQ(KEB_QueueRead(q.id, 50, buf, sizeof(buf)), 3u);
  EXPECT_EQ(KEB_QueueWrite(q.id, msg, 3, 50), 0u);
  EXPECT_EQ(KEB_QueueGetMsgNum(q.id), 2u);
}

TEST(KebQueue, BlockedWriterProceedsWhenAReaderTakesAMessage)
{
  Queue q(1);
  const char msg[] = "x";
  ASSERT_EQ(KEB_QueueWrite(q.id, msg, 1, 0), 0u);
  // The single slot is taken, so this write can finish only after the read below has removed the
  // first message. The final count of 1 is the writer's message.
  std::thread writer([&] { EXPECT_EQ(KEB_QueueWrite(q.id, msg, 1, 0), 0u); });
  char buf[4];
  EXPECT_EQ(KEB_QueueRead(q.id, 0, buf, sizeof(buf)), 1u);
  writer.join();
  EXPECT_EQ(KEB_QueueGetMsgNum(q.id), 1u);
}

TEST(KebQueue, ReadBlocksUntilAWriteOrTimesOut)
{
  Queue q(4);
  char buf[8];
  uint32_t start = XPAL_GetSysRunTime();
  EXPECT_EQ(KEB_QueueRead(q.id, 100, buf, sizeof(buf)), KEB_QUEUE_ERR_READ_TIMEOUT);
  EXPECT_GE(XPAL_GetSysRunTime() - start + 1, 100u);
  std::thread writer([&] { EXPECT_EQ(KEB_QueueWrite(q.id, "hello", 5, 0), 0u); });
  // The result is the same whether the write comes before this read or wakes it.
  EXPECT_EQ(KEB_QueueRead(q.id, 0, buf, sizeof(buf)), 5u);
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
  writer.join();
}

TEST(KebQueue, LongMessageIsCutToTheBuffer)
{
  Queue q(4, 100);
  char msg[100];
  for (int i = 0; i < 100; i++) {
    msg[i] = static_cast<char>(i);
  }
  ASSERT_EQ(KEB_QueueWrite(q.id, msg, 100, 0), 0u);
  ASSERT_EQ(KEB_QueueWrite(q.id, "next", 4, 0), 0u);
  char buf[40];
  // Reading 40 of 100 bytes consumes the whole message. The other 60 are dropped, so the next read
  // starts with the next message.
  EXPECT_EQ(KEB_QueueRead(q.id, 10, buf, sizeof(buf)), 40u);
  EXPECT_EQ(std::memcmp(buf, msg, 40), 0);
  EXPECT_EQ(KEB_QueueRead(q.id, 10, buf, sizeof(buf)), 4u);
  EXPECT_EQ(std::memcmp(buf, "next", 4), 0);
}

TEST(KebQueue, IdsContinueAfterTheListEmpties)
{
  uint32_t first = 0;
  uint32_t second = 0;
  // The name has 40 characters, and a long name is no reason for refusal.
  ASSERT_EQ(KEB_QueueCreate("a_name_longer_than_thirty_two_characters", 1, &first, 1, 4), 0u);
  ASSERT_EQ(KEB_QueueDelete(first), 0u);
  EXPECT_EQ(KEB_QueueDelete(first), KEB_QUEUE_ERR_DELETE_NOQUEUE);
  ASSERT_EQ(KEB_QueueCreate("b", 1, &second, 0, 4), 0u);
  // Ids go on counting when the last queue is deleted, so an old id does not come to mean a newer
  // queue.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(KEB_QueueDelete(second), 0u);
}

TEST(KebQueue, DeleteWakesAWaitingReader)
{
  uint32_t id = 0;
  ASSERT_EQ(KEB_QueueCreate("doomed", 2, &id, 0, 8), 0u);
  std::atomic<uint32_t> result{0};
  std::thread reader([&] {
    char buf[8];
    // With no time limit and no writer, only the deletion can end this read.
    result = KEB_QueueRead(id, 0, buf, sizeof(buf));
  });
  // Whether the reader waits already or comes late, it must not hang.
  EXPECT_EQ(KEB_QueueDelete(id), 0u);
  reader.join();
  EXPECT_EQ(result.load(), KEB_QUEUE_ERR_READ_NOQUEUE);
}

TEST(KebQueue, ManyWritersAndReadersDeliverEveryMessageOnce)
{
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 300;
  // Eight slots for 1,200 messages make the writers block on a full queue again and again.
  Queue q(8, sizeof(int));
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; w++) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; i++) {
        // Each writer has its own range, 0 to 299, 300 to 599 and so on, so all 1,200 values
        // differ.
        int value = w * kPerWriter + i;
        ASSERT_EQ(KEB_QueueWrite(q.id, &value, sizeof(value), 0), 0u);
      }
    });
  }
  std::mutex seenLock;
  std::set<int> seen;
  for (int r = 0; r < 2; r++) {
    threads.emplace_back([&] {
      // Each reader takes exactly 600 messages, so both loops end without a stop message. A lost
      // message would leave a reader waiting.
      for (int i = 0; i < kWriters * kPerWriter / 2; i++) {
        int value = -1;
        ASSERT_EQ(KEB_QueueRead(q.id, 0, &value, sizeof(value)), sizeof(value));
        std::lock_guard<std::mutex> guard(seenLock);
        // The insert reports false for a value seen before, which catches duplicates; the size
        // check after the joins catches losses.
        EXPECT_TRUE(seen.insert(value).second);
      }
    });
  }
  for (auto &t : threads) {
    t.join();
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kPerWriter));
  EXPECT_EQ(KEB_QueueGetMsgNum(q.id), 0u);
}

}  // namespace
