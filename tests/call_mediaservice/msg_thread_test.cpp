// The message thread on the real bus, whose daemon runs on a thread of its own for the
// whole program: posted workers, the record and its size limit, the video control, the
// messages the handler drops, and the end of the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bus_fixture.h"
#include "fake_video.h"
#include "media_bind.h"
#include "media_msg.h"
#include "wait_until.h"
#include "xpal_msgq.h"

namespace {

::testing::Environment *const kDaemon =
    ::testing::AddGlobalTestEnvironment(new msgtest::DaemonEnvironment);

// An upper bound, not a delay: the waits that use it take a predicate and return as soon as it
// holds. When it runs out they return anyway, so a message that never comes shows as a failed
// check and not as a hung program.
constexpr auto kWait = std::chrono::seconds(20);

using mstest::WaitUntil;

// What the recording worker saw, one entry a call.
struct WorkerCall {
  uint32_t p2;
  uint32_t p3;
  // Stays empty when the worker got a null block. Otherwise it is a copy taken inside the call, so
  // the checks never touch the bus's buffer after the worker has returned.
  std::vector<unsigned char> block;
  std::thread::id thread;
};

// The meeting point of the message thread, which adds calls, and the test thread, which clears,
// waits and reads. mu_ guards calls_ and blockLen_. The two counters are atomic because Add
// changes them outside the lock.
class WorkerCalls {
 public:
  // A worker gets a pointer without a length, so the test says here, before it posts, how many
  // bytes each block holds. A number above the real length would make Add read past the block. The
  // overlap count is not reset and so covers every call since the program began.
  void Clear(size_t blockLen)
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.clear();
    blockLen_ = blockLen;
  }
  void Add(uint32_t p2, uint32_t p3, const unsigned char *block)
  {
    // fetch_add returns the value before the addition: 0 for a worker that runs alone, 1 for one
    // that enters before another has reached the fetch_sub below. The second case counts as an
    // overlap.
    if (inFlight_.fetch_add(1) != 0)
      overlaps_.fetch_add(1);
    WorkerCall call{p2, p3, {}, std::this_thread::get_id()};
    if (block != nullptr) {
      std::lock_guard<std::mutex> lock(mu_);
      call.block.assign(block, block + blockLen_);
    }
    // Gives another thread a chance to enter while inFlight_ is still raised, which makes an
    // overlap easier to catch. The lock is not held here, since it would serialise the calls being
    // watched.
    std::this_thread::yield();
    inFlight_.fetch_sub(1);
    {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back(std::move(call));
    }
    cv_.notify_all();
  }
  // Returns a copy, so the caller can walk it without the lock. After a timeout it holds fewer
  // than n calls, and it may hold more if others have come in, so callers check the size before
  // they index it.
  std::vector<WorkerCall> WaitFor(size_t n)
  {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, kWait, [&] { return calls_.size() >= n; });
    return calls_;
  }
  // Waits for the call with these integers; the thread it ran on.
  std::thread::id WaitForCall(uint32_t p2, uint32_t p3)
  {
    std::unique_lock<std::mutex> lock(mu_);
    std::thread::id thread;
    // The predicate runs with mu_ held, so it may scan calls_ and set the result. If the call
    // never comes, thread keeps its default value, which is the ID of no running thread;
    // MessageThread checks for that.
    cv_.wait_for(lock, kWait, [&] {
      for (const WorkerCall &call : calls_) {
        if (call.p2 == p2 && call.p3 == p3) {
          thread = call.thread;
          return true;
        }
      }
      return false;
    });
    return thread;
  }
  // Does not wait. It gives the full picture only once the message thread is known to have handled
  // what was posted, that is after MessageThread() or after the thread has been joined.
  std::vector<WorkerCall> Snapshot()
  {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  int overlaps() const
  {
    return overlaps_.load();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<WorkerCall> calls_;
  size_t blockLen_ = 0;
  std::atomic<int> inFlight_{0};
  std::atomic<int> overlaps_{0};
};

// Global because a worker is a plain function pointer and carries no object of its own. All tests
// in the program share it, so each one clears it before it counts calls.
WorkerCalls g_calls;

void RecordingWorker(uint32_t p2, uint32_t p3, void *pBlock)
{
  g_calls.Add(p2, p3, static_cast<unsigned char *>(pBlock));
}

// Records the call without its block.
void SentinelWorker(uint32_t p2, uint32_t p3, void *)
{
  // With null, Add skips the copy, so this worker can be posted whatever block length is in force,
  // even when its own message carries no block as long as that.
  g_calls.Add(p2, p3, nullptr);
}

// Only there to be registered: AFailedRegistrationEndsTheThreadAndTheNextStartTriesAgain needs
// some handler address with which to fill the module's MID slots.
uint32_t SentinelHandler(XpalMsgCtxt *)
{
  return 0;
}

// Sends to the service's own video MID, where the handler calls the worker on the message thread.
// The result is 0 when the message was queued and 1 when it was refused; a 0 does not say that the
// worker has run.
uint32_t Post(MediaAsynFunc worker, uint32_t p2, uint32_t p3, const void *block, uint32_t n)
{
  return MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_VIDEO_ASYN_CALL, worker, p2, p3, block, n,
                                        MEDIA_MID_VIDEO);
}

// A worker record built by hand: the worker address, then the given bytes.
std::vector<unsigned char> WorkerRecord(MediaAsynFunc worker, std::vector<unsigned char> rest)
{
  // Widened to 64 bits, so the worker address takes eight bytes at the head of the record on
  // 32-bit targets too.
  uint64_t address = reinterpret_cast<uintptr_t>(worker);
  std::vector<unsigned char> record(sizeof(address) + rest.size());
  std::memcpy(record.data(), &address, sizeof(address));
  std::copy(rest.begin(), rest.end(), record.begin() + sizeof(address));
  return record;
}

// Copies with memcpy because a byte buffer need not be aligned for words. The buffer must hold at
// least 4 * n bytes, so callers check the size first: 15 words need 60 bytes.
std::vector<uint32_t> Words(const std::vector<unsigned char> &bytes, size_t n)
{
  std::vector<uint32_t> words(n);
  std::memcpy(words.data(), bytes.data(), n * sizeof(uint32_t));
  return words;
}

// The thread runs from the start of each test; the global object's endpoint drives it.
class MediaMsgThread : public ::testing::Test {
 protected:
  static CMediaMsg &Msg()
  {
    return *MediaServiceGlobal()->m_pMediaMsg;
  }
  void SetUp() override
  {
    g_calls.Clear(0);
    ASSERT_EQ(Msg().Start(), 0u);
    // Start returns before the thread serves, so the run flag is awaited here. Posting earlier
    // could meet a module or an MID that is not registered yet.
    ASSERT_TRUE(WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
    messageThread_ = MessageThread();
  }
  void TearDown() override
  {
    // A test that has already stopped the thread leaves the handle zero; a second Finish would
    // have no thread to end and is left out.
    if (g_stMainMediaThread != 0) {
      EXPECT_EQ(Msg().Finish(), 0u);
    }
    EXPECT_EQ(g_stMainMediaThread, pthread_t{});
    // The function table outlives the fixture, so both slots are emptied for the next test. This
    // comes after Finish has joined the thread that calls through them.
    __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&g_stMmvFuncTable.MMVDoLvxNotify, nullptr, __ATOMIC_RELEASE);
  }
  // Runs a worker on the thread and waits for it: everything posted before has been
  // handled. Returns the thread the worker ran on.
  std::thread::id MessageThread(uint32_t tag = 99)
  {
    // Static, so the number differs between calls and between tests. With the same tag, one call
    // waits for (99, 0x40000000) and the next for (99, 0x40000001); an older sentinel still in the
    // list cannot end the wait early.
    static std::atomic<uint32_t> s_nonce{0x40000000u};
    uint32_t nonce = s_nonce.fetch_add(1);
    EXPECT_EQ(Post(SentinelWorker, tag, nonce, nullptr, 0), 0u);
    std::thread::id thread = g_calls.WaitForCall(tag, nonce);
    EXPECT_NE(thread, std::thread::id());
    return thread;
  }

  mstest::LogCapture logs_;
  std::thread::id messageThread_;
};

TEST_F(MediaMsgThread, WorkersFromTwoThreadsRunOneAtATimeInTheirOrder)
{
  constexpr uint32_t kPerThread = 100;
  // Each block is two 32-bit words, the poster and its sequence number, hence eight bytes to copy.
  g_calls.Clear(8);
  std::atomic<uint32_t> failed{0};
  auto poster = [&](uint32_t who) {
    for (uint32_t seq = 0; seq < kPerThread; ++seq) {
      // Lives on the poster's stack for one turn of the loop only. That the worker later finds the
      // right words in its block shows that the post copied them into the message.
      uint32_t block[2] = {who, seq};
      if (Post(RecordingWorker, who, seq, block, sizeof(block)) != 0)
        failed.fetch_add(1);
    }
  };
  std::thread a(poster, 1);
  std::thread b(poster, 2);
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0u);
  auto calls = g_calls.WaitFor(2 * kPerThread);
  ASSERT_EQ(calls.size(), 2 * kPerThread);
  EXPECT_EQ(g_calls.overlaps(), 0);
  // The sequence number expected next from each poster, indexed by p2; entry 0 is unused. Only the
  // order within one poster is fixed: (1,0) (2,0) (1,1) passes, while (1,1) before (1,0) fails
  // because 0 was expected. The ASSERT in the loop keeps the index in range.
  uint32_t next[3] = {0, 0, 0};
  for (const WorkerCall &call : calls) {
    EXPECT_EQ(call.thread, messageThread_);
    ASSERT_TRUE(call.p2 == 1 || call.p2 == 2);
    EXPECT_EQ(Words(call.block, 2), (std::vector<uint32_t>{call.p2, call.p3}));
    EXPECT_EQ(call.p3, next[call.p2]++) << "poster " << call.p2;
  }
  EXPECT_NE(messageThread_, std::this_thread::get_id());
}

TEST_F(MediaMsgThread, ABodyHoldsAtMost10180Bytes)
{
  // Through the hook the body is the worker address, the block and eight zero bytes.
  struct Case {
    // A block of MEDIA_MSG_MAX_BODY - 16 gives a body of 8 + 10164 + 8 = 10180 bytes, which just
    // fits. One byte more gives 10181, and with the 60 bytes of the record in front the log names
    // 10241. For 0xFFFFFFF0 the 16 extra bytes would wrap a 32-bit sum to 0; the logged length
    // stays at the largest value instead.
    uint32_t blockLen;
    uint32_t posted;
    const char *log;
  } cases[] = {
      {0, 0, nullptr},
      {MEDIA_MSG_MAX_BODY - 16, 0, nullptr},
      {MEDIA_MSG_MAX_BODY - 15, 1, "msg size err(10241 too large)"},
      // The length is not wrapped past the limit.
      {0xFFFFFFF0u, 1, "msg size err(4294967295 too large)"},
  };
  std::vector<unsigned char> block = msgtest::Pattern(MEDIA_MSG_MAX_BODY, 7);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.blockLen);
    uint32_t copied = c.posted == 0 ? c.blockLen : 0;
    // The worker's pointer is to the block and the eight zero bytes behind it, so that many bytes
    // are recorded. An empty block still gives eight zeros. For a refused post nothing arrives,
    // and the length does not matter.
    g_calls.Clear(copied + 8);
    EXPECT_EQ(Post(RecordingWorker, 5, 6, block.data(), c.blockLen), c.posted);
    if (c.log != nullptr) {
      EXPECT_EQ(logs_.Count(c.log), 1u) << logs_.All();
    }
    // Posts a sentinel and waits for it, so an accepted worker has surely run by now. The sentinel
    // is recorded as well: two calls mean that the worker arrived, one means that only the
    // sentinel did.
    MessageThread();
    auto calls = g_calls.Snapshot();
    ASSERT_EQ(calls.size(), c.posted == 0 ? 2u : 1u);
    if (c.posted != 0)
      continue;
    std::vector<unsigned char> expected(block.begin(), block.begin() + copied);
    expected.resize(copied + 8, 0);
    EXPECT_EQ(calls[0].block, expected);
  }
  // A block that is not there is not posted as zeroes.
  EXPECT_EQ(Post(RecordingWorker, 5, 6, nullptr, 8), 1u);
  EXPECT_EQ(logs_.Count("mem cpy fail!"), 1u);
  // The sends themselves, with the body given.
  EXPECT_EQ(MediaMsgAsynSend(7, 0, 0, 0, 0, block.data(), MEDIA_MSG_MAX_BODY, MEDIA_MSG_MODULE, 0,
                             MEDIA_MSG_MODULE, 0, MEDIA_MSG_PRIORITY),
            0u);
  EXPECT_EQ(MediaMsgAsynSend(7, 0, 0, 0, 0, block.data(), MEDIA_MSG_MAX_BODY + 1, MEDIA_MSG_MODULE,
                             0, MEDIA_MSG_MODULE, 0, MEDIA_MSG_PRIORITY),
            0xFFFFFFFFu);
  // Set to something other than null on purpose, so that the check below shows that the refused
  // send cleared it. The pointer is never followed.
  XpalMsgCtxt *resp = reinterpret_cast<XpalMsgCtxt *>(&block);
  EXPECT_EQ(MediaMsgSynSend(7, 0, 0, 0, 0, block.data(), MEDIA_MSG_MAX_BODY + 1, MEDIA_MSG_MODULE,
                            0, MEDIA_MSG_MODULE, 2, 100, &resp),
            0xFFFFFFFFu);
  EXPECT_EQ(resp, nullptr);
  // One line from the table's row that is a byte too long, and one from each of the two direct
  // sends above.
  EXPECT_EQ(logs_.Count("msg size err(10241 too large)"), 3u);
}

TEST_F(MediaMsgThread, TheRecordIsLaidOutAsTheBusCarriesIt)
{
  msgtest::Module receiver("ms_record");
  ASSERT_EQ(receiver.status(), 0u);
  ASSERT_EQ(receiver.Register(5), 0u);
  const char body[] = "abc";
  // A null body counts as empty whatever the length says.
  ASSERT_EQ(MediaMsgAsynSend(7, 11, 21, 22, 23, nullptr, 100, MEDIA_MSG_MODULE, 0, "ms_record", 5,
                             MEDIA_MSG_PRIORITY),
            0u);
  ASSERT_EQ(MediaMsgAsynSend(8, 12, 31, 32, 33, body, 3, MEDIA_MSG_MODULE, 0, "ms_record", 5,
                             MEDIA_MSG_PRIORITY),
            0u);
  auto got = receiver.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sender, MEDIA_MSG_MODULE);
  // An empty body leaves the bare record of 15 words: the ID, two zero words, the value (11),
  // three groups of number, length 4 and word (21, 22, 23), then the number 4 and the body length.
  // The body follows from byte 60, so three bytes of text make 63.
  ASSERT_EQ(got[0].payload.size(), 60u);
  EXPECT_EQ(Words(got[0].payload, 15),
            (std::vector<uint32_t>{7, 0, 0, 11, 1, 4, 21, 2, 4, 22, 3, 4, 23, 4, 0}));
  ASSERT_EQ(got[1].payload.size(), 63u);
  EXPECT_EQ(Words(got[1].payload, 15),
            (std::vector<uint32_t>{8, 0, 0, 12, 1, 4, 31, 2, 4, 32, 3, 4, 33, 4, 3}));
  EXPECT_EQ(std::string(got[1].payload.begin() + 60, got[1].payload.end()), "abc");
}

std::atomic<uint64_t> g_controlHandle{0};
std::atomic<uint32_t> g_controlWord{0};
std::atomic<uint32_t> g_controlResult{0};
std::thread::id g_controlThread;
std::mutex g_controlMu;

// Runs on the message thread and leaves its arguments for the test thread to read. What it returns
// travels back in the value word of the answer. The thread ID is no atomic, hence the lock around
// it.
uint32_t FakeVideoControl(MMV_HANDLE hMmv, uint32_t uiWord)
{
  g_controlHandle.store(reinterpret_cast<uintptr_t>(hMmv));
  g_controlWord.store(uiWord);
  std::lock_guard<std::mutex> lock(g_controlMu);
  g_controlThread = std::this_thread::get_id();
  return g_controlResult.load();
}

// The synchronous control sent from a worker, on the message thread itself.
std::atomic<uint32_t> g_nestedSend{0xDEAD};
// Starts at a marker that no control result used here equals, so a worker that never got an answer
// cannot pass for one that did.
std::atomic<uint32_t> g_nestedValue{0xDEAD};

// Sends the handle as an eight-byte body and 0x31F as the second parameter word. After a success
// the caller owns the answer and gives it back with MediaMsgSynRespFree.
uint32_t SendControl(uint64_t handle, XpalMsgCtxt **resp)
{
  return MediaMsgSynSend(MEDIA_MSG_VIDEO_CONTROL, 0, 0, 0x31F, 0, &handle, sizeof(handle),
                         MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                         MEDIA_MSG_VIDEO_CONTROL_TIMEOUT_MS, resp);
}

uint32_t ResponseValue(XpalMsgCtxt *resp)
{
  MediaMsgRecord record{};
  std::memcpy(&record, MediaMsgRecordOf(resp), sizeof(record));
  return record.ulValue;
}

void NestedControlWorker(uint32_t, uint32_t, void *)
{
  XpalMsgCtxt *resp = nullptr;
  uint32_t sent = SendControl(0x77, &resp);
  if (resp != nullptr) {
    g_nestedValue.store(ResponseValue(resp));
    MediaMsgSynRespFree(resp);
  }
  // Stored last, because the test waits on this variable: once it has changed, g_nestedValue is
  // set and the answer has been freed.
  g_nestedSend.store(sent);
}

TEST_F(MediaMsgThread, TheVideoControlIsAnsweredAlsoWithItsSlotUnbound)
{
  struct Case {
    bool bound;
    uint32_t result;
    const char *log;
  } cases[] = {
      {false, 0, "function: [MMVVideoControl] not found"},
      {true, 7, "MMVVideoControl return failed.[7]."},
      {true, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, c.bound ? &FakeVideoControl : nullptr,
                     __ATOMIC_RELEASE);
    g_controlResult.store(c.result);
    // Cleared for each row, so that the handle found after the send comes from this row and not
    // from the one before.
    g_controlHandle.store(0);
    // The handle word of a pointer: its top bit set on 32-bit targets.
    uint64_t handle = sizeof(uintptr_t) == 8 ? 0x123456789ABCull : 0x9ABCDEF0u;
    XpalMsgCtxt *resp = nullptr;
    // Sent from the test's thread: the control still runs on the message thread.
    ASSERT_EQ(SendControl(handle, &resp), 0u);
    ASSERT_NE(resp, nullptr);
    // The answer is a record with an empty body, and its fourth word is the control's result. With
    // the slot unbound the sender still gets this record, with 0 in that word, and does not wait
    // until its timeout.
    ASSERT_EQ(resp->uiTotalLen, 60u);
    std::vector<unsigned char> answer(MediaMsgRecordOf(resp), MediaMsgRecordOf(resp) + 60);
    EXPECT_EQ(Words(answer, 15),
              (std::vector<uint32_t>{0, 0, 0, c.result, 1, 4, 0, 2, 4, 0, 3, 4, 0, 4, 0}));
    EXPECT_EQ(MediaMsgSynRespFree(resp), 0u);
    if (c.bound) {
      EXPECT_EQ(g_controlHandle.load(), handle);
      EXPECT_EQ(g_controlWord.load(), 0x31Fu);
      std::lock_guard<std::mutex> lock(g_controlMu);
      EXPECT_EQ(g_controlThread, messageThread_);
    }
    if (c.log != nullptr) {
      EXPECT_EQ(logs_.Count(c.log), 1u) << logs_.All();
    }
  }
  // One line for each of the three sends from the test's thread; the nested send comes later and
  // is not part of this count.
  EXPECT_EQ(logs_.Count("[keb_media] sends msg to itself using SynSend"), 3u);
  // On the message thread the handler is called directly, so the send does not wait
  // for the thread it runs on.
  __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, &FakeVideoControl, __ATOMIC_RELEASE);
  g_controlResult.store(5);
  ASSERT_EQ(Post(NestedControlWorker, 0, 0, nullptr, 0), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_nestedSend.load() != 0xDEAD; }));
  EXPECT_EQ(g_nestedSend.load(), 0u);
  EXPECT_EQ(g_nestedValue.load(), 5u);
  EXPECT_EQ(g_controlHandle.load(), 0x77u);
  std::lock_guard<std::mutex> lock(g_controlMu);
  EXPECT_EQ(g_controlThread, messageThread_);
}

TEST_F(MediaMsgThread, MessagesTheHandlerCannotUseAreDropped)
{
  msgtest::Module foreign("ms_foreign", 1000000u, false);
  ASSERT_EQ(foreign.status(), 0u);
  struct Case {
    const char *what;
    uint32_t id;
    // The lengths decide some of the rows. A worker record needs 16 bytes: the address alone is 8
    // and is refused as "8 of 16", while 16 zero bytes are long enough but name a null worker. A
    // control needs the 8 bytes of its handle, so 4 are refused.
    std::vector<unsigned char> body;
    const char *sender;
    const char *log;
  } cases[] = {
      {"unknown id", 7, WorkerRecord(RecordingWorker, std::vector<unsigned char>(8)),
       MEDIA_MSG_MODULE, "Error App Msg ID=0x7"},
      {"null worker", MEDIA_MSG_VIDEO_ASYN_CALL, std::vector<unsigned char>(16), MEDIA_MSG_MODULE,
       "video pfnAsynFuncHandle is null!"},
      {"short worker record", MEDIA_MSG_VIDEO_ASYN_CALL, WorkerRecord(RecordingWorker, {}),
       MEDIA_MSG_MODULE, "msg body err(8 of 16)"},
      {"short control", MEDIA_MSG_VIDEO_CONTROL, std::vector<unsigned char>(4), MEDIA_MSG_MODULE,
       "msg body err(4 of 8)"},
      // Only the service itself posts to its video MID: a worker address from another
      // module is not run.
      {"other module", MEDIA_MSG_VIDEO_ASYN_CALL,
       WorkerRecord(RecordingWorker, std::vector<unsigned char>(8)), "ms_foreign",
       "msg from [ms_foreign] to [keb_media] refused"},
  };
  // Bound so that the short control is dropped for its length alone and not because there is no
  // function to call.
  __atomic_store_n(&g_stMmvFuncTable.MMVVideoControl, &FakeVideoControl, __ATOMIC_RELEASE);
  g_controlHandle.store(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.Clear(0);
    // The send succeeds in every row, the foreign sender's included, since the bus takes the
    // message. The refusal happens in the handler, so it can be seen only in the log and in the
    // worker not running.
    ASSERT_EQ(MediaMsgAsynSend(c.id, 0, 0, 1, 2, c.body.data(),
                               static_cast<uint32_t>(c.body.size()), c.sender, MEDIA_MID_SERVICE,
                               MEDIA_MSG_MODULE, MEDIA_MID_VIDEO, MEDIA_MSG_PRIORITY),
              0u);
    MessageThread(99);
    auto calls = g_calls.Snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].p2, 99u);
    EXPECT_EQ(logs_.Count(c.log), 1u) << logs_.All();
  }
  EXPECT_EQ(g_controlHandle.load(), 0u);
  ProcessXPALMsg(nullptr);
  EXPECT_EQ(logs_.Count("ProcessXPALMsg input para error!"), 1u);
}

std::atomic<uint32_t> g_notified{0};

// Reads the first word of the body it is given and returns a nonzero result, which the handler is
// expected to log.
uint32_t FakeDoLvxNotify(void *pNotify)
{
  uint32_t value = 0;
  std::memcpy(&value, pNotify, sizeof(value));
  g_notified.store(value);
  return 3;
}

TEST_F(MediaMsgThread, TheDeferredEventReachesTheVideoCallLibraryWithItsBody)
{
  const uint32_t event = 0xC0FFEE;
  ASSERT_EQ(MediaMsgAsynSend(MEDIA_MSG_VIDEO_DO_LVX_NTF, 0, 0, 20, 0, &event, sizeof(event),
                             MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                             MEDIA_MSG_PRIORITY),
            0u);
  // The first round runs with the slot empty: the handler logs that the function is missing and
  // still reaches its last line. The log keeps growing over the test, so the second round waits
  // for a count of 2.
  ASSERT_TRUE(WaitUntil([&] { return logs_.Count("MEDIA_MSG_VIDEO_DO_LVX_NTF leave") == 1; }));
  EXPECT_EQ(logs_.Count("function: [MMVDoLvxNotify] not found"), 1u);
  __atomic_store_n(&g_stMmvFuncTable.MMVDoLvxNotify, &FakeDoLvxNotify, __ATOMIC_RELEASE);
  ASSERT_EQ(MediaMsgAsynSend(MEDIA_MSG_VIDEO_DO_LVX_NTF, 0, 0, 20, 0, &event, sizeof(event),
                             MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                             MEDIA_MSG_PRIORITY),
            0u);
  ASSERT_TRUE(WaitUntil([&] { return logs_.Count("MEDIA_MSG_VIDEO_DO_LVX_NTF leave") == 2; }));
  EXPECT_EQ(g_notified.load(), event);
  EXPECT_EQ(logs_.Count("MMVDoLvxNotify Error, mmvRet: 3"), 1u);
}

// Holds the message thread until the test opens it.
class Gate {
 public:
  // The gate is shared by two tests. Without this the second would find it entered and open
  // already, and its worker would not hold the thread.
  void Reset()
  {
    std::lock_guard<std::mutex> lock(mu_);
    entered_ = false;
    open_ = false;
  }
  bool WaitEntered()
  {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kWait, [this] { return entered_; });
  }
  void Open()
  {
    {
      std::lock_guard<std::mutex> lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Reports that the message thread is inside the worker, then blocks it there. One condition
  // variable serves both directions, each side checking its own flag. The wait is bounded, so a
  // test that fails before Open does not keep the thread from being stopped in TearDown.
  void Enter()
  {
    std::unique_lock<std::mutex> lock(mu_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, kWait, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
} g_gate;

void GateWorker(uint32_t, uint32_t, void *)
{
  g_gate.Enter();
}

// Counts the messages waiting in the queue, without the one being handled. A failed status call
// gives 0, so a wait for some number of messages cannot end because of an error.
uint64_t QueuedMessages(int32_t queue)
{
  XpalMsqidDs status{};
  return XPAL_MsgCtl(queue, XPAL_IPC_STAT, &status) == 0 ? status.ullQNum : 0;
}

TEST_F(MediaMsgThread, AControlNotAnsweredInTimeFails)
{
  g_gate.Reset();
  ASSERT_EQ(Post(GateWorker, 0, 0, nullptr, 0), 0u);
  ASSERT_TRUE(g_gate.WaitEntered());
  uint64_t handle = 1;
  XpalMsgCtxt *resp = reinterpret_cast<XpalMsgCtxt *>(&handle);
  // The message thread is held in the gate, so nobody can answer within the 100 ms. The result is
  // 1 here, unlike the 0xFFFFFFFF of a send refused for its size, and the non-null resp set above
  // must come back null.
  EXPECT_EQ(MediaMsgSynSend(MEDIA_MSG_VIDEO_CONTROL, 0, 0, 0x31F, 0, &handle, sizeof(handle),
                            MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                            100, &resp),
            1u);
  EXPECT_EQ(resp, nullptr);
  EXPECT_EQ(logs_.Count("XPAL_MSG_SynSend error:0x80168005"), 1u) << logs_.All();
  EXPECT_EQ(logs_.Count("pstRespMsg is NULL."), 1u);
  g_gate.Open();
  // The late control is still handled; the next one gets its own answer.
  MessageThread();
  // MMVVideoControl is unbound in this test. An answer comes all the same, and only its arrival
  // matters here.
  ASSERT_EQ(SendControl(2, &resp), 0u);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(MediaMsgSynRespFree(resp), 0u);
}

TEST_F(MediaMsgThread, FinishHandlesWhatCameBeforeTheExitAndDropsWhatCameAfter)
{
  // A second start while the thread runs starts nothing.
  pthread_t running = g_stMainMediaThread;
  EXPECT_EQ(Msg().Start(), 0u);
  EXPECT_EQ(g_stMainMediaThread, running);

  int32_t queue = -1;
  // Attaches the test to the module just to learn its queue number. The next line gives that
  // attachment back; the thread's own stays, as the posts below need it.
  ASSERT_EQ(XPAL_MSG_InitEx(MEDIA_MSG_MODULE, 0xFFFF, 1024, &queue), 0u);
  ASSERT_EQ(XPAL_MSG_DestroyByName(MEDIA_MSG_MODULE), 0u);
  g_calls.Clear(0);
  g_gate.Reset();
  ASSERT_EQ(Post(GateWorker, 0, 0, nullptr, 0), 0u);
  ASSERT_TRUE(g_gate.WaitEntered());
  ASSERT_EQ(Post(RecordingWorker, 1, 0, nullptr, 0), 0u);
  uint32_t finished = 1;
  // Finish waits for the thread to end, and the thread is held in the gate. It therefore needs a
  // thread of its own, or the gate could never be opened. The plain variable finished is read only
  // after the join.
  std::thread finisher([&] { finished = Msg().Finish(); });
  // The exit message is queued behind the first worker; the second comes after it.
  ASSERT_TRUE(WaitUntil([&] { return QueuedMessages(queue) >= 2; }));
  EXPECT_EQ(Post(RecordingWorker, 2, 0, nullptr, 0), 0u);
  g_gate.Open();
  finisher.join();
  EXPECT_EQ(finished, 0u);
  EXPECT_EQ(g_stMainMediaThread, pthread_t{});
  auto calls = g_calls.Snapshot();
  ASSERT_EQ(calls.size(), 1u) << logs_.All();
  EXPECT_EQ(calls[0].p2, 1u);
  // MID 1 was never registered, so its unregistering fails at every shut-down.
  EXPECT_EQ(logs_.Count("XPAL_MSG_UnRegMIDByName ok(video)"), 1u);
  EXPECT_EQ(logs_.Count("XPAL_MSG_UnRegMIDByName err(audio)"), 1u);
  EXPECT_EQ(logs_.Count("XPAL_MSG_UnRegMIDByName ok(service)"), 0u);
  EXPECT_EQ(logs_.Count("Leave"), 1u);
  // The module is gone: a post now fails.
  EXPECT_EQ(Post(RecordingWorker, 3, 0, nullptr, 0), 1u);
}

TEST_F(MediaMsgThread, AStopRightAfterAStartLeavesNoThread)
{
  // However far the thread got (attaching, registering or serving), the stop ends it
  // and waits for it.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // The first turn ends the thread that SetUp started, each later one the thread started at the
    // end of the turn before, without waiting for it to serve.
    ASSERT_EQ(Msg().Finish(), 0u);
    ASSERT_EQ(g_stMainMediaThread, pthread_t{});
    ASSERT_EQ(Msg().Start(), 0u);
  }
  ASSERT_TRUE(WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
  EXPECT_NE(MessageThread(), std::thread::id());
  EXPECT_EQ(logs_.Count("MEDIA_MSG_EXIT_MEDIAMSG failed"), 0u);
}

TEST_F(MediaMsgThread, AFailedRegistrationEndsTheThreadAndTheNextStartTriesAgain)
{
  ASSERT_EQ(Msg().Finish(), 0u);
  // The module's other MID slots taken before the thread attaches: MID 0 has a slot of
  // its own, MID 2 finds none.
  ASSERT_EQ(XPAL_MSG_Init(MEDIA_MSG_MODULE, 0xFFFF, 1024), 0u);
  uint32_t mid = 3;
  // Takes one MID after another until a registration is refused, which means that the slots are
  // used up. The bound of 4096 ends the loop should that never happen.
  while (XPAL_MSG_RegisterMIDByName(MEDIA_MSG_MODULE, mid, &SentinelHandler) == 0 && mid < 4096)
    ++mid;
  ASSERT_EQ(Msg().Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_ENDED; }));
  EXPECT_EQ(logs_.Count("XPAL_MSG_RegisterMIDByName err(video)"), 1u) << logs_.All();
  EXPECT_EQ(logs_.Count("RegisterMsgProc err:"), 1u);
  EXPECT_EQ(g_bMainMediaRun.load(), 0u);
  // The thread destroyed its attachment only: the test's own is still there.
  EXPECT_EQ(XPAL_MSG_DestroyByName(MEDIA_MSG_MODULE), 0u);
  // No Finish is needed in between: a start that finds the handle of an ended thread starts a new
  // one. The registration works now because the destroy above released the MIDs that the test had
  // taken.
  ASSERT_EQ(Msg().Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
  EXPECT_NE(MessageThread(), std::thread::id());
}

TEST_F(MediaMsgThread, TheSecondModuleRunsInTheSameShape)
{
  std::thread video([] { MediaMainVideoProcess(nullptr); });
  ASSERT_TRUE(WaitUntil([] { return g_bMainMediaVideoRun.load() == 1; }));
  // Only the first four bytes of the block are recorded. The record built below has eight zero
  // bytes behind them, as a post through the hook would have.
  g_calls.Clear(4);
  auto record = WorkerRecord(RecordingWorker, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(MediaMsgAsynSend(MEDIA_MSG_VIDEO_ASYN_CALL, 0, 0, 8, 9, record.data(),
                             static_cast<uint32_t>(record.size()), MEDIA_MSG_VIDEO_MODULE,
                             MEDIA_MID_SERVICE, MEDIA_MSG_VIDEO_MODULE, MEDIA_MID_VIDEO,
                             MEDIA_MSG_PRIORITY),
            0u);
  auto calls = g_calls.WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].p2, 8u);
  EXPECT_EQ(calls[0].block, (std::vector<unsigned char>{1, 2, 3, 4}));
  EXPECT_NE(calls[0].thread, messageThread_);
  // Cleared before the exit message is sent, so the flag is already 0 when the thread handles that
  // message.
  g_bMainMediaVideoRun.store(0);
  ASSERT_EQ(MediaMsgAsynSend(MEDIA_MSG_EXIT_MEDIAMSG, 0, 0, 0, 0, nullptr, 0,
                             MEDIA_MSG_VIDEO_MODULE, MEDIA_MID_AUDIO, MEDIA_MSG_VIDEO_MODULE,
                             MEDIA_MID_AUDIO, MEDIA_MSG_PRIORITY),
            0u);
  video.join();
  // No MID 1 to unregister here: MIDs 2 and 0 go, and the module with them.
  EXPECT_EQ(logs_.Count("XPAL_MSG_UnRegMIDByName ok(video)"), 1u);
  EXPECT_EQ(logs_.Count("XPAL_MSG_UnRegMIDByName ok(service)"), 1u);
  EXPECT_EQ(logs_.Count("err(audio)"), 0u);
  // The error shows that the module is gone entirely: the thread gave up the last attachment
  // before it ended.
  EXPECT_EQ(XPAL_MSG_DestroyByName(MEDIA_MSG_VIDEO_MODULE), XPAL_MSG_ERR_NO_MODULE);
}

}  // namespace
