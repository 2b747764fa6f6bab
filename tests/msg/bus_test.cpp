// Attachment, asynchronous and synchronous exchanges across threads, with the
// daemon running on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "bus_fixture.h"
#include "msg_internal.h"

using msgtest::Module;
using msgtest::Pattern;
using msgtest::Received;

namespace {

::testing::Environment *const kDaemon =
    ::testing::AddGlobalTestEnvironment(new msgtest::DaemonEnvironment);

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time does not disturb the bounds; the cast
// drops the fraction of a millisecond.
long ElapsedMs(Clock::time_point start)
{
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(MsgAttach, NamesAreCheckedAndAttachmentsCounted)
{
  EXPECT_EQ(XPAL_MSG_Init(nullptr, 0xFFFF, 1024), XPAL_MSG_ERR_NULL);
  EXPECT_EQ(XPAL_MSG_Init("", 0xFFFF, 1024), XPAL_MSG_ERR_PARAM);
  // Twelve characters are refused and the eleven of the next name are accepted, which leaves room
  // for a terminator in a 12-byte field.
  EXPECT_EQ(XPAL_MSG_Init("twelve_chars", 0xFFFF, 1024), XPAL_MSG_ERR_PARAM);
  ASSERT_EQ(XPAL_MSG_Init("eleven_char", 0xFFFF, 1024), 0u);
  // A second Init of a name this process already holds succeeds and adds a reference, so it takes
  // two DestroyByName calls to detach the module; a third finds none.
  ASSERT_EQ(XPAL_MSG_Init("eleven_char", 0xFFFF, 1024), 0u);
  EXPECT_EQ(XPAL_MSG_DestroyByName("eleven_char"), 0u);
  // One reference left: the module is still attached.
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("eleven_char", 3, &Module::Handle), 0u);
  EXPECT_EQ(XPAL_MSG_DestroyByName("eleven_char"), 0u);
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("eleven_char", 3, &Module::Handle), XPAL_MSG_ERR_NO_MODULE);
  EXPECT_EQ(XPAL_MSG_DestroyByName("eleven_char"), XPAL_MSG_ERR_NO_MODULE);
  EXPECT_EQ(XPAL_MSG_DestroyByName(nullptr), XPAL_MSG_ERR_NULL);
}

TEST(MsgAttach, NameHeldByTheDaemonIsRefusedUntilForciblyTaken)
{
  ASSERT_EQ(XPAL_MSG_Init("ghost", 0xFFFF, 1024), 0u);
  // The process forgets the module while the daemon still holds its block.
  ASSERT_EQ(MSG_DelModuleHead("ghost"), 0u);
  EXPECT_EQ(XPAL_MSG_Init("ghost", 0xFFFF, 1024), XPAL_MSG_ERR_EXISTS);
  EXPECT_EQ(XPAL_MSG_Init(XPAL_MSG_DAEMON_NAME, 0xFFFF, 1024), XPAL_MSG_ERR_EXISTS);
  // Takes over the block that the plain Init above was refused, after which one DestroyByName
  // releases the name as usual.
  ASSERT_EQ(XPAL_MSG_ForciblyInit("ghost", 0xFFFF, 1024), 0u);
  EXPECT_EQ(XPAL_MSG_DestroyByName("ghost"), 0u);
}

TEST(MsgAttach, WithoutQueueParametersTheModuleHasNoQueue)
{
  // Starts at 0, so the -1 checked below must have been written by the call.
  int32_t iQueue = 0;
  ASSERT_EQ(XPAL_MSG_InitEx("noqueue", 0, 0, &iQueue), 0u);
  EXPECT_EQ(iQueue, -1);
  EXPECT_EQ(XPAL_MSG_DestroyByName("noqueue"), 0u);
  ASSERT_EQ(XPAL_MSG_InitEx("withqueue", 0xFFFF, 1024, &iQueue), 0u);
  XpalMsqidDs st{};
  ASSERT_EQ(XPAL_MsgCtl(iQueue, XPAL_IPC_STAT, &st), 0);
  // The capacity given at attachment becomes the byte limit of the queue.
  EXPECT_EQ(st.ullQBytes, 0xFFFFu);
  EXPECT_EQ(XPAL_MSG_DestroyByName("withqueue"), 0u);
}

TEST(MsgAttach, SecondDaemonAndConfigurationWhileRunningAreRefused)
{
  // Can be called on the test thread because it returns at once with an error while the
  // environment's daemon is running; a successful call would go on to run a daemon here.
  EXPECT_EQ(XPAL_MSGP_Main(), XPAL_MSG_ERR_DAEMON_INIT);
  uint32_t auiConfig[XPAL_MSG_CONFIG_NUM] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  EXPECT_EQ(XPAL_MSGSetMaxConfigArray(auiConfig), 1u);
  // The refused array offered 4 for this entry; it still holds 16, so nothing was taken over from
  // it.
  EXPECT_EQ(g_msg_Config[0], 16u);
  char szName[XPAL_MSG_NAME_LEN];
  ASSERT_EQ(XPAL_MSG_GetAppName(szName), 0u);
  EXPECT_STREQ(szName, "msg");
}

uint32_t CountA(XpalMsgCtxt *);
uint32_t CountB(XpalMsgCtxt *);
std::atomic<int> g_a{0};
// Not reset by the test below, whose totals 1 and 2 count from the start of the program; another
// user of CountB would shift them.
std::atomic<int> g_b{0};
uint32_t CountA(XpalMsgCtxt *)
{
  g_a++;
  return 0;
}
uint32_t CountB(XpalMsgCtxt *)
{
  g_b++;
  return 0;
}

TEST(MsgRegistry, MidSlotsReplaceRefuseAndDefaultToMidZero)
{
  // No dispatch thread: the test dispatches by hand, so each result belongs to a known message.
  Module m("slots", 1000000, false);
  ASSERT_EQ(m.status(), 0u);
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("slots", 5, nullptr), XPAL_MSG_ERR_NULL);
  // 0x10000 is the first value that does not fit in 16 bits.
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("slots", 0x10000, CountA), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("nosuch", 5, CountA), XPAL_MSG_ERR_NO_MODULE);
  // MIDs other than 0 use slots 1 to 15; the same MID again replaces its handler.
  for (uint32_t mid = 1; mid <= 15; mid++) {
    ASSERT_EQ(XPAL_MSG_RegisterMIDByName("slots", mid, CountA), 0u) << mid;
  }
  // Slots 1 to 15 are taken, so a sixteenth non-zero MID finds none, while registering MID 5 again
  // reuses the slot it has.
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("slots", 16, CountA), XPAL_MSG_ERR_NO_MID_SLOT);
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("slots", 5, CountB), 0u);
  const char c = 'x';
  ASSERT_EQ(XPAL_MSG_AsynSend(&c, 1, "slots", 0, "slots", 5, 2), 0u);
  // With 1 as the last argument the call does not wait; on an empty queue it returns
  // XPAL_MSG_ERR_NO_MSG, as the end of this test shows.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("slots", 1), 0u);
  EXPECT_EQ(g_b.load(), 1);
  // MID 7 without a handler of slot 0: no handler; with MID 0 registered it takes it.
  ASSERT_EQ(XPAL_MSG_UnRegMIDByName("slots", 7), 0u);
  EXPECT_EQ(XPAL_MSG_UnRegMIDByName("slots", 7), XPAL_MSG_ERR_NO_MID);
  ASSERT_EQ(XPAL_MSG_AsynSend(&c, 1, "slots", 0, "slots", 7, 2), 0u);
  // The message is consumed although nothing handled it: after one more send and one more dispatch
  // the queue is empty.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("slots", 1), XPAL_MSG_ERR_NO_HANDLER);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("slots", 0, CountB), 0u);
  ASSERT_EQ(XPAL_MSG_AsynSend(&c, 1, "slots", 0, "slots", 7, 2), 0u);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("slots", 1), 0u);
  EXPECT_EQ(g_b.load(), 2);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("slots", 1), XPAL_MSG_ERR_NO_MSG);
}

// Nothing is dispatched here, so the module needs no handler; the results are those of the send
// call alone.
TEST(MsgSend, ArgumentsAndPrioritiesAreChecked)
{
  Module m("args", 1000000, false);
  ASSERT_EQ(m.status(), 0u);
  const char c = 'x';
  // Priorities 1 and 5 are refused, while 0, 2, 3 and 4 are accepted at the end of the test. The
  // other arguments are valid in these two calls, so the priority is what fails.
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 1, "args", 0, "args", 0, 1), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 1, "args", 0, "args", 0, 5), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 0, "args", 0, "args", 0, 0), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_AsynSend(nullptr, 1, "args", 0, "args", 0, 0), XPAL_MSG_ERR_NULL);
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 1, "args", 0, "args", 0x10000, 0), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 1, "args", 0, "nobody", 0, 0), XPAL_MSG_ERR_NO_DEST);
  for (uint32_t prio : {0u, 2u, 3u, 4u}) {
    EXPECT_EQ(XPAL_MSG_AsynSend(&c, 1, "args", 0, "args", 0, prio), 0u) << prio;
  }
}

TEST(MsgSend, PriorityZeroWakesABlockedReceiver)
{
  Module m("prio0");
  ASSERT_EQ(m.status(), 0u);
  ASSERT_EQ(m.Register(0), 0u);
  const char c = 'z';
  // MID 4 has no handler of its own, so the message goes to the one registered for MID 0.
  ASSERT_EQ(XPAL_MSG_AsynSend(&c, 1, "prio0", 0, "prio0", 4, 0), 0u);
  EXPECT_EQ(m.WaitFor(1).size(), 1u);
}

TEST(MsgSend, LowerPrioritiesAreReceivedFirstAndEqualOnesInOrder)
{
  Module m("order", 1000000, false);
  ASSERT_EQ(m.Register(0), 0u);
  // The first byte is the priority and the second the position in sending order. Priority 0 was
  // sent as 3, priority 2 as 1 and 4, priority 3 as 0 and 2, which gives the expected 3, 1, 4, 0,
  // 2.
  const unsigned char msgs[][2] = {{3, 0}, {2, 1}, {3, 2}, {0, 3}, {2, 4}};
  for (auto &msg : msgs) {
    ASSERT_EQ(XPAL_MSG_AsynSend(msg, 2, "order", 0, "order", 1, msg[0]), 0u);
  }
  // Dispatching starts after the last send; with a running dispatcher the order would depend on
  // when each message arrived.
  for (size_t i = 0; i < 5; i++)
    ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("order", 1), 0u);
  std::vector<int> seq;
  for (auto &r : m.Snapshot())
    seq.push_back(r.payload[1]);
  EXPECT_EQ(seq, (std::vector<int>{3, 1, 4, 0, 2}));
}

// Several modules on several threads send to one receiver: every message
// arrives once, whole and in order per sending thread, also when fragments of
// two threads of one module interleave.
TEST(MsgExchange, ManyThreadsDeliverEveryMessageOnceInOrder)
{
  Module rcv("rcv", 100000000u);
  ASSERT_EQ(rcv.Register(0), 0u);
  Module s1("snd1", 1000000, false);
  Module s2("snd2", 1000000, false);
  ASSERT_EQ(s1.status(), 0u);
  ASSERT_EQ(s2.status(), 0u);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 60;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t] {
      // Threads 0 and 2 send as snd1, threads 1 and 3 as snd2, so two threads share one sender
      // name.
      const char *name = (t % 2 == 0) ? "snd1" : "snd2";
      for (int i = 0; i < kPerThread; i++) {
        // Lengths run from 8 to 9007 bytes, which is one to three fragments of 4096. For t = 1 and
        // i = 5 it is 8 + 5116 = 5124, two fragments. The minimum of 8 leaves room for the thread
        // number in byte 0 and the index in bytes 4 to 7.
        size_t len = 8 + static_cast<size_t>((i * 997 + t * 131) % 9000);
        auto data = Pattern(len, static_cast<uint32_t>(t * 1000 + i));
        data[0] = static_cast<unsigned char>(t);
        std::memcpy(&data[4], &i, sizeof(i));
        uint32_t r;
        // A full queue is expected under this load and is retried; another error ends this thread
        // through the assertion after the loop.
        while ((r = XPAL_MSG_AsynSend(data.data(), static_cast<uint32_t>(len), name, 1, "rcv", 9,
                                      3)) == XPAL_MSG_ERR_QUE_SEND) {
          std::this_thread::yield();
        }
        ASSERT_EQ(r, 0u);
      }
    });
  }
  for (auto &th : threads)
    th.join();
  // The wait can end early with fewer messages at its deadline, so the count is asserted before
  // the contents are examined.
  auto got = rcv.WaitFor(kThreads * kPerThread);
  ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kPerThread));
  std::map<int, int> next;
  for (const Received &r : got) {
    int t = r.payload[0];
    int i = 0;
    std::memcpy(&i, &r.payload[4], sizeof(i));
    // next[t] starts at 0 and goes up by one, so a lost, doubled or overtaken message of thread t
    // shows up as a wrong index.
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    size_t len = 8 + static_cast<size_t>((i * 997 + t * 131) % 9000);
    // Rebuilt from t and i with the sender's formulas for length and seed; a change in the sending
    // loop has to be made here too.
    auto want = Pattern(len, static_cast<uint32_t>(t * 1000 + i));
    want[0] = static_cast<unsigned char>(t);
    std::memcpy(&want[4], &i, sizeof(i));
    EXPECT_EQ(r.payload, want);
    // The handler was registered for MID 0, yet the context keeps the MID that was sent.
    EXPECT_EQ(r.mid, 9u);
    EXPECT_EQ(r.sender, (t % 2 == 0) ? "snd1" : "snd2");
  }
  // Zero means the dispatcher did not stop on an unexpected error.
  EXPECT_EQ(rcv.lastError(), 0u);
}

// The parameter is the payload length in bytes.
class MsgSizes : public ::testing::TestWithParam<uint32_t> {};

// Answers from inside the handler with the request's own bytes, so the caller can compare the
// response with what it sent.
uint32_t EchoHandler(XpalMsgCtxt *ctx)
{
  XPAL_MSG_SendResp(ctx, XPAL_MSG_CTXT_PAYLOAD(ctx), ctx->uiTotalLen, 2);
  return 0;
}

// Around the fragment boundary: asynchronous delivery and a synchronous echo
// are byte-identical.
TEST_P(MsgSizes, ArriveByteIdentical)
{
  uint32_t len = GetParam();
  Module rcv("sizes");
  ASSERT_EQ(rcv.Register(0), 0u);
  Module echo("echo", 1000000, false);
  // Replaces the recording handler of Module, so messages to echo do not appear in its Snapshot.
  // The thread is started after this, and so does not run before the handler is in place.
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("echo", 0, EchoHandler), 0u);
  echo.StartDispatch();
  Module cli("sizecli", 1000000, false);
  auto data = Pattern(len, len);
  ASSERT_EQ(XPAL_MSG_AsynSend(data.data(), len, "sizecli", 0, "sizes", 1, 2), 0u);
  auto got = rcv.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, data);
  XpalMsgCtxt *resp = nullptr;
  ASSERT_EQ(XPAL_MSG_SynSend(data.data(), len, "sizecli", 0, "echo", 1, 5000, &resp), 0u);
  ASSERT_NE(resp, nullptr);
  ASSERT_EQ(resp->uiTotalLen, len);
  EXPECT_EQ(std::memcmp(XPAL_MSG_CTXT_PAYLOAD(resp), data.data(), len), 0);
  // The response block belongs to the caller of XPAL_MSG_SynSend and has to be given back with
  // this call.
  EXPECT_EQ(XPAL_MSG_SynRespFree(resp), 0u);
}

// A fragment carries up to 4096 payload bytes: 4095, 4096 and 4097 lie on either side of one
// fragment, 8192 fills two and 65536 fills sixteen.
INSTANTIATE_TEST_SUITE_P(Boundary, MsgSizes,
                         ::testing::Values(1u, 4095u, 4096u, 4097u, 5000u, 8192u, 65536u));

TEST(MsgExchange, EmptyMessageIsRefused)
{
  Module m("empty", 1000000, false);
  const char c = 0;
  EXPECT_EQ(XPAL_MSG_AsynSend(&c, 0, "empty", 0, "empty", 0, 2), XPAL_MSG_ERR_PARAM);
  EXPECT_EQ(XPAL_MSG_SynSend(&c, 0, "empty", 0, "empty", 0, 100, nullptr), XPAL_MSG_ERR_PARAM);
  // Shows that the refused calls left nothing in the queue.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("empty", 1), XPAL_MSG_ERR_NO_MSG);
}

// Works on a copy, because the reply is one byte longer than the request it is built from.
uint32_t TagHandler(XpalMsgCtxt *ctx)
{
  // The reply names the request it answers.
  std::vector<unsigned char> reply(XPAL_MSG_CTXT_PAYLOAD(ctx),
                                   XPAL_MSG_CTXT_PAYLOAD(ctx) + ctx->uiTotalLen);
  reply.push_back('!');
  XPAL_MSG_SendResp(ctx, reply.data(), static_cast<uint32_t>(reply.size()), 2);
  return 0;
}

// The eight threads wait under the same module name, so replies must be told apart by the waiting
// thread and not by the module alone.
TEST(MsgSync, ManyWaitingThreadsGetTheirOwnReplies)
{
  Module srv("srv", 10000000u, false);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("srv", 0, TagHandler), 0u);
  srv.StartDispatch();
  Module cli("cli1", 10000000u, false);
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; i++) {
        std::string req = "t" + std::to_string(t) + "r" + std::to_string(i);
        // Lengths run from 10 to 309. The longest tag, such as t7r24, has 5 characters, so the
        // resize pads with dots and does not cut the tag that makes a request unique.
        req.resize(static_cast<size_t>(10 + (t * 37 + i * 11) % 300), '.');
        XpalMsgCtxt *resp = nullptr;
        uint32_t r = XPAL_MSG_SynSend(req.data(), static_cast<uint32_t>(req.size()), "cli1", 0,
                                      "srv", 2, 10000, &resp);
        std::string want = req + "!";
        // The order of the tests matters: resp is checked for null before its length is read, and
        // the length before the bytes are compared.
        if (r != 0 || resp == nullptr || resp->uiTotalLen != want.size() ||
            std::memcmp(XPAL_MSG_CTXT_PAYLOAD(resp), want.data(), want.size()) != 0) {
          failures++;
        }
        // Freed after a mismatch as well, so a failed round does not leak its response.
        if (resp != nullptr)
          XPAL_MSG_SynRespFree(resp);
      }
    });
  }
  for (auto &th : threads)
    th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(MsgSync, TimeOutEndsWithinItsBound)
{
  Module idle("idle", 1000000, false);  // nobody dispatches
  Module cli("cli2", 1000000, false);
  const char c = 'q';
  auto start = Clock::now();
  // A sender that wants no response may pass a null pointer. The request stays queued for idle,
  // and the wait ends by its own 300 ms limit.
  EXPECT_EQ(XPAL_MSG_SynSend(&c, 1, "cli2", 0, "idle", 0, 300, nullptr), XPAL_MSG_ERR_TIMEOUT);
  long ms = ElapsedMs(start);
  // Allows 10 ms less than the limit for clock rounding and leaves a wide margin above it for a
  // busy machine.
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 2000);
}

TEST(MsgSync, MissingHandlerIsReportedToTheSender)
{
  Module bare("bare");
  Module cli("cli3", 1000000, false);
  const char c = 'q';
  // The dispatcher of bare reports the missing handler back, so the call ends with that error
  // instead of running into its 5000 ms limit. The dispatch loop tolerates the same code and goes
  // on.
  EXPECT_EQ(XPAL_MSG_SynSend(&c, 1, "cli3", 0, "bare", 7, 5000, nullptr), XPAL_MSG_ERR_NO_HANDLER);
}

std::atomic<int> g_answers{0};
// Counts the two expected outcomes: the first response is accepted and the second gets
// XPAL_MSG_ERR_NO_RESP. The total is 2 when both happen.
uint32_t AnswerTwice(XpalMsgCtxt *ctx)
{
  const char a = 'a';
  if (XPAL_MSG_SendResp(ctx, &a, 1, 2) == 0)
    g_answers++;
  if (XPAL_MSG_SendResp(ctx, &a, 1, 2) == XPAL_MSG_ERR_NO_RESP)
    g_answers++;
  return 0;
}

TEST(MsgSync, SecondResponseOnOneContextIsRefused)
{
  Module srv("twice", 1000000, false);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("twice", 0, AnswerTwice), 0u);
  srv.StartDispatch();
  Module cli("cli4", 1000000, false);
  const char c = 'q';
  XpalMsgCtxt *resp = nullptr;
  ASSERT_EQ(XPAL_MSG_SynSend(&c, 1, "cli4", 0, "twice", 0, 5000, &resp), 0u);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->uiTotalLen, 1u);
  XPAL_MSG_SynRespFree(resp);
  EXPECT_EQ(g_answers.load(), 2);
}

// A module that sends to itself from its dispatching thread is called
// directly; from any other thread the request goes through its queue and
// runs on the dispatching thread.
TEST(MsgSync, SelfAddressedSendRunsOnTheDispatchingThread)
{
  Module self("self", 1000000, false);
  ASSERT_EQ(self.Register(0), 0u);
  // Starts at 1, so the 0 checked later can come only from the inner send.
  std::atomic<uint32_t> inner{1};
  std::thread::id innerThread;
  // Set before StartDispatch, so the first request already finds the action. Only MID 1 sends
  // again; without that condition the inner message would start another one, and so on.
  self.OnMessage([&](XpalMsgCtxt *ctx) {
    if (ctx->uiMid == 1) {
      const char c = 'i';
      innerThread = std::this_thread::get_id();
      // Were this request queued, nobody could answer it: the one dispatching thread is waiting
      // right here, and the send would time out after 1000 ms.
      inner = XPAL_MSG_SynSend(&c, 1, "self", 0, "self", 2, 1000, nullptr);
    }
  });
  self.StartDispatch();
  const char c = 'o';
  ASSERT_EQ(XPAL_MSG_SynSend(&c, 1, "self", 0, "self", 1, 5000, nullptr), 0u);
  EXPECT_EQ(inner.load(), 0u);
  // The record of a message is added after its action, so waiting for two covers the outer message
  // as well.
  auto got = self.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  // Inner (MID 2) completes first, inside the outer handler; both on the dispatcher.
  EXPECT_EQ(got[0].mid, 2u);
  EXPECT_EQ(got[1].mid, 1u);
  EXPECT_EQ(got[0].thread, self.dispatchThread());
  EXPECT_EQ(got[1].thread, self.dispatchThread());
  EXPECT_EQ(innerThread, self.dispatchThread());
}

// Guards g_clones, which passes clones from the dispatching thread to the thread that answers
// them.
std::mutex g_cloneMu;
std::condition_variable g_cloneCv;
std::vector<XpalMsgCtxt *> g_clones;
// After the first clone the original can neither be cloned again nor answered. The refused second
// call gets the same pointer variable, so the list below depends on a refusal leaving it
// unchanged.
uint32_t CloneHandler(XpalMsgCtxt *ctx)
{
  XpalMsgCtxt *clone = nullptr;
  EXPECT_EQ(XPAL_MSG_CloneCtxt(ctx, &clone), 0u);
  EXPECT_EQ(XPAL_MSG_CloneCtxt(ctx, &clone), XPAL_MSG_ERR_CLONED);
  EXPECT_EQ(XPAL_MSG_SendResp(ctx, "x", 1, 2), XPAL_MSG_ERR_NO_RESP);
  {
    std::lock_guard<std::mutex> lock(g_cloneMu);
    g_clones.push_back(clone);
  }
  g_cloneCv.notify_all();
  return 0;
}

// Hands out clones in the order they were made, or null after kWait. The taker has to release the
// clone, since that acknowledges the waiting request.
XpalMsgCtxt *WaitClone()
{
  std::unique_lock<std::mutex> lock(g_cloneMu);
  g_cloneCv.wait_for(lock, msgtest::kWait, [] { return !g_clones.empty(); });
  if (g_clones.empty())
    return nullptr;
  XpalMsgCtxt *c = g_clones.front();
  g_clones.erase(g_clones.begin());
  return c;
}

// The dispatcher leaves the acknowledgement of a cloned context to the
// clone: answered later from another thread, or released unanswered.
TEST(MsgSync, ClonedContextIsAnsweredLaterFromAnotherThread)
{
  Module srv("clonesrv", 1000000, false);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("clonesrv", 0, CloneHandler), 0u);
  srv.StartDispatch();
  Module cli("cli5", 1000000, false);
  // Started before the first send, because the send blocks the test thread until the clone has
  // been dealt with.
  std::thread answerer([] {
    XpalMsgCtxt *clone = WaitClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(XPAL_MSG_CloneCtxt(clone, &clone), XPAL_MSG_ERR_IS_CLONE);
    EXPECT_EQ(XPAL_MSG_SendResp(clone, "late", 4, 2), 0u);
    EXPECT_EQ(XPAL_MSG_ReleaseCtxt(clone), 0u);
    // Belongs to the second request, which is sent after the first one has been answered and
    // released.
    clone = WaitClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(XPAL_MSG_ReleaseCtxt(clone), 0u);  // acknowledges without a response
  });
  XpalMsgCtxt *resp = nullptr;
  ASSERT_EQ(XPAL_MSG_SynSend("q", 1, "cli5", 0, "clonesrv", 0, 5000, &resp), 0u);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(XPAL_MSG_CTXT_PAYLOAD(resp)), resp->uiTotalLen),
            "late");
  XPAL_MSG_SynRespFree(resp);
  // Preset to a non-null value, so the null checked below shows that the call itself cleared the
  // pointer when no response came.
  resp = reinterpret_cast<XpalMsgCtxt *>(1);
  EXPECT_EQ(XPAL_MSG_SynSend("q", 1, "cli5", 0, "clonesrv", 0, 5000, &resp), 0u);
  EXPECT_EQ(resp, nullptr);
  answerer.join();
  EXPECT_EQ(XPAL_MSG_ReleaseCtxt(nullptr), XPAL_MSG_ERR_NULL);
}

TEST(MsgReceive, FullQueueRefusesTheSixteenthFragment)
{
  // The queue holds 65535 bytes and a message takes 4095 + 56 for its header, 4151. Fifteen need
  // 62265 and fit; the sixteenth would need 66416. The payload alone, 16 * 4095 = 65520, would
  // still fit, so the header counts.
  Module full("full", 0xFFFF, false);
  ASSERT_EQ(full.status(), 0u);
  std::vector<unsigned char> frag(4096, 7);
  for (int i = 0; i < 15; i++) {
    ASSERT_EQ(XPAL_MSG_AsynSend(frag.data(), 4095, "full", 0, "full", 0, 2), 0u) << i;
  }
  EXPECT_EQ(XPAL_MSG_AsynSend(frag.data(), 4095, "full", 0, "full", 0, 2), XPAL_MSG_ERR_QUE_SEND);
}

// A length near the top of 32 bits still gets a full fragment buffer (its
// length + 64 would wrap to a few bytes): fragments go out whole until the
// queue is full.
TEST(MsgSend, LengthNearTheTopIsSentInFullFragments)
{
  Module full("full2", 0xFFFF, false);
  ASSERT_EQ(full.status(), 0u);
  // The queue limits how much is read: fifteen fragments of 4096 + 56 bytes take 62280 of 65535,
  // and the sixteenth is refused. Sixteen fragments of data are therefore enough behind the
  // claimed length. 0xFFFFFFF0 + 64 wraps to 48 in 32 bits.
  std::vector<unsigned char> data(16 * 4096, 7);
  EXPECT_EQ(XPAL_MSG_AsynSend(data.data(), 0xFFFFFFF0u, "full2", 0, "full2", 0, 2),
            XPAL_MSG_ERR_QUE_SEND);
}

TEST(MsgReceive, FragmentThatDoesNotContinueItsMessageFails)
{
  // Attached directly rather than through Module, because the test needs the queue id to queue a
  // hand-made fragment.
  int32_t iQueue = -1;
  ASSERT_EQ(XPAL_MSG_InitEx("frag", 1000000, 1024, &iQueue), 0u);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("frag", 0, &Module::Handle), 0u);
  // Eight bytes of message type, 56 bytes of remaining header and one full fragment.
  std::vector<unsigned char> buf(8 + 56 + 4096, 0);
  XpalMsgHeader *hdr = reinterpret_cast<XpalMsgHeader *>(buf.data());
  hdr->ullType = 2;
  hdr->uiMsgId = 77;
  hdr->uiRemainBlocks = 1;
  hdr->uiFragOffset = 4096;  // the first fragment never came
  std::strcpy(hdr->szSender, "frag");
  std::strcpy(hdr->szReceiver, "frag");
  hdr->uiTotalLen = 8192;
  // The size handed to the queue leaves out the 8-byte type, as with System V queues.
  ASSERT_EQ(XPAL_MsgSnd(iQueue, buf.data(), 56 + 4096, 0), 0);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("frag", 1), XPAL_MSG_ERR_FRAG_ORDER);
  // The bad fragment was removed by the failed dispatch and does not block the queue.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("frag", 1), XPAL_MSG_ERR_NO_MSG);
  EXPECT_EQ(XPAL_MSG_DestroyByName("frag"), 0u);
}

std::atomic<int> g_liarCalls{0};
uint32_t CountLiar(XpalMsgCtxt *)
{
  g_liarCalls++;
  return 0;
}

std::atomic<int> g_dropLines{0};
// Counts only the two codes expected for dropped headers, so an unrelated log line cannot satisfy
// the check.
void CountDropLines(uint32_t, uint32_t uiCode, const char *, uint32_t, const char *)
{
  if (uiCode == XPAL_MSG_ERR_FRAG_ORDER || uiCode == XPAL_MSG_ERR_NO_GROUP) {
    g_dropLines++;
  }
}

// One forged header and the dispatch result it must give. The text size covers the 56 header bytes
// after the type plus the payload, so 56 means no payload and 57 means one byte.
struct ForgedHeader {
  const char *what;
  uint32_t remainBlocks;
  uint32_t bitmapOffset;
  uint32_t totalLen;
  uint32_t text;  // text size handed to the queue
  uint32_t result;
};

// Headers queued straight through XPAL_MsgSnd whose lengths or offsets do not
// match what they carry: each is dropped with a log line, and no handler
// sees it.
TEST(MsgReceive, HeaderThatLiesIsDroppedNotDispatched)
{
  // Rows differ in what contradicts what. With 0xFFFFFFC8 the sum with 64 wraps to 8, while the
  // block count 0xFFFFF does match the total divided by 4096. The row with 8192 claims 3 blocks
  // where that division gives 2. The last two rows carry the one byte they claim, so just the
  // bitmap offset is wrong.
  const ForgedHeader cases[] = {
      {"no payload, claims 0xFFFFFFFF bytes", 0, 0, 0xFFFFFFFFu, 56, XPAL_MSG_ERR_FRAG_ORDER},
      {"claims more than it carries", 0, 0, 100, 56 + 10, XPAL_MSG_ERR_FRAG_ORDER},
      {"shorter than a header", 0, 0, 0, 20, XPAL_MSG_ERR_FRAG_ORDER},
      {"longer than a fragment", 0, 0, 4000, 5000, XPAL_MSG_ERR_FRAG_ORDER},
      {"total + 64 wraps the block", 0xFFFFFu, 0, 0xFFFFFFC8u, 56 + 4096, XPAL_MSG_ERR_FRAG_ORDER},
      {"remaining blocks not those of the total", 3, 0, 8192, 56 + 4096, XPAL_MSG_ERR_FRAG_ORDER},
      {"bitmap offset wraps", 0, 0xFFFFFFFCu, 1, 57, XPAL_MSG_ERR_NO_GROUP},
      {"bitmap offset inside the module blocks", 0, 144, 1, 57, XPAL_MSG_ERR_NO_GROUP},
  };
  int32_t iQueue = -1;
  ASSERT_EQ(XPAL_MSG_InitEx("liar", 1000000, 1024, &iQueue), 0u);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("liar", 0, CountLiar), 0u);
  XPAL_MSG_RegMsgLog(CountDropLines);
  for (const ForgedHeader &c : cases) {
    SCOPED_TRACE(c.what);
    // Large enough for the longest text, 5000 bytes after the type. The first 64 bytes, type and
    // header, are cleared, and the payload keeps 0x33.
    std::vector<unsigned char> buf(8 + 5000, 0x33);
    std::memset(buf.data(), 0, 64);
    XpalMsgHeader *hdr = reinterpret_cast<XpalMsgHeader *>(buf.data());
    hdr->ullType = 2;
    hdr->uiMsgId = 91;
    hdr->uiRemainBlocks = c.remainBlocks;
    hdr->uiBitmapOffset = c.bitmapOffset;
    std::strcpy(hdr->szSender, "liar");
    std::strcpy(hdr->szReceiver, "liar");
    hdr->uiTotalLen = c.totalLen;
    // Both counters are reset for each case, so a line logged for one row cannot hide a silent
    // drop in the next.
    g_liarCalls = 0;
    g_dropLines = 0;
    ASSERT_EQ(XPAL_MsgSnd(iQueue, buf.data(), c.text, 0), 0);
    EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("liar", 1), c.result);
    // The dropped message is gone from the queue, so the next case starts with an empty one.
    EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("liar", 1), XPAL_MSG_ERR_NO_MSG);
    EXPECT_EQ(g_liarCalls.load(), 0);
    EXPECT_GE(g_dropLines.load(), 1);
  }
  // Takes the callback out again, so later tests do not log into this counter.
  XPAL_MSG_RegMsgLog(nullptr);
  EXPECT_EQ(XPAL_MSG_DestroyByName("liar"), 0u);
}

std::mutex g_threadMsgMu;
std::vector<Received> g_threadMsgs;
// Keeps its own list, because thrmsg is attached without a Module and Module::Handle would find no
// object to record into.
uint32_t RecordThreadMessage(XpalMsgCtxt *ctx)
{
  Received r;
  r.mid = ctx->uiMid;
  const unsigned char *p = XPAL_MSG_CTXT_PAYLOAD(ctx);
  r.payload.assign(p, p + ctx->uiTotalLen);
  std::lock_guard<std::mutex> lock(g_threadMsgMu);
  g_threadMsgs.push_back(std::move(r));
  return 0;
}

// A short record queued straight to a module's queue is dispatched with the
// MID and the bytes it was given.
TEST(MsgSend, ThreadMessageArrivesWithItsMidAndBytes)
{
  int32_t iQueue = -1;
  ASSERT_EQ(XPAL_MSG_InitEx("thrmsg", 1000000, 1024, &iQueue), 0u);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("thrmsg", 0, RecordThreadMessage), 0u);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("thrmsg", 5, RecordThreadMessage), 0u);
  const std::vector<unsigned char> ones = {0xFF, 0xFF, 0xFF, 0xFF};
  // 64 bytes is the longest record accepted; the call with 65 after the loop is refused.
  const std::vector<unsigned char> full = Pattern(64, 3);
  struct {
    const std::vector<unsigned char> *bytes;
    uint32_t mid;
  } const cases[] = {{&ones, 5}, {&full, 0}};
  for (const auto &c : cases) {
    // Cleared without the lock, since this thread also does the dispatching and no handler runs
    // meanwhile.
    g_threadMsgs.clear();
    ASSERT_EQ(XPAL_MSG_AsynSendThreadMessage(c.bytes->data(), (uint32_t)c.bytes->size(), "thrmsg",
                                             0, "thrmsg", c.mid, 2, 0, iQueue),
              0u);
    ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("thrmsg", 1), 0u);
    ASSERT_EQ(g_threadMsgs.size(), 1u);
    EXPECT_EQ(g_threadMsgs[0].mid, c.mid);
    EXPECT_EQ(g_threadMsgs[0].payload, *c.bytes);
  }
  EXPECT_EQ(XPAL_MSG_AsynSendThreadMessage(full.data(), 65, "thrmsg", 0, "thrmsg", 0, 2, 0, iQueue),
            XPAL_MSG_ERR_PARAM);
  // Both modes refuse the synchronous request type and the reply and
  // acknowledgement types of the queue: nothing is queued.
  for (const uint32_t priority : {1u, 5u, 6u, 7u, 10u, 11u, 0xFFFFFFFFu}) {
    for (const uint32_t mode : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(priority) + " mode " + std::to_string(mode));
      EXPECT_EQ(XPAL_MSG_AsynSendThreadMessage(ones.data(), 4, "thrmsg", 0, "thrmsg", 5, priority,
                                               mode, iQueue),
                XPAL_MSG_ERR_PARAM);
    }
  }
  // Confirms that none of the refused calls queued anything.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("thrmsg", 1), XPAL_MSG_ERR_NO_MSG);
  EXPECT_EQ(XPAL_MSG_DestroyByName("thrmsg"), 0u);
}

TEST(MsgReceive, BlockingReceiveWaitsForAMessage)
{
  Module m("blocking", 1000000, false);
  ASSERT_EQ(m.Register(0), 0u);
  std::atomic<uint32_t> r{1};
  // With 0 the call waits. Whether the thread reaches it before or after the send, it returns once
  // that one message is dispatched; r starts at 1 so that a 0 must come from the call.
  std::thread t([&] { r = XPAL_MSG_GetAndDispatchByName("blocking", 0); });
  ASSERT_EQ(XPAL_MSG_AsynSend("b", 1, "blocking", 0, "blocking", 1, 2), 0u);
  t.join();
  EXPECT_EQ(r.load(), 0u);
  EXPECT_EQ(m.Snapshot().size(), 1u);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("nosuch", 1), XPAL_MSG_ERR_NO_MODULE);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName(nullptr, 1), XPAL_MSG_ERR_NULL);
}

TEST(MsgGroups, BroadcastReachesEveryModuleNamingEach)
{
  Module a("bca");
  Module b("bcb");
  ASSERT_EQ(a.Register(0), 0u);
  ASSERT_EQ(b.Register(0), 0u);
  // The sender is among the receivers of its own broadcast.
  ASSERT_EQ(XPAL_MSG_AsynSend("hi", 2, "bca", 0, XPAL_MSG_BROADCAST_NAME, 3, 2), 0u);
  auto ga = a.WaitFor(1);
  auto gb = b.WaitFor(1);
  ASSERT_EQ(ga.size(), 1u);
  ASSERT_EQ(gb.size(), 1u);
  // The context names the module itself and not the broadcast name; Module::Handle relies on this
  // to find its object.
  EXPECT_EQ(ga[0].receiver, "bca");
  EXPECT_EQ(gb[0].receiver, "bcb");
}

TEST(MsgGroups, MulticastReachesMemberMids)
{
  Module a("mca", 1000000, false);
  Module b("mcb", 1000000, false);
  ASSERT_EQ(a.Register(0), 0u);
  // Member mcb has a handler for MID 4 and none for MID 0, which matters for the multicast below.
  ASSERT_EQ(b.Register(4), 0u);
  ASSERT_EQ(XPAL_MSG_GroupCreate("mgroup"), 0u);
  EXPECT_EQ(XPAL_MSG_GroupCreate("mgroup"), XPAL_MSG_ERR_GROUP_EXIST);
  // Joining needs a handler for the given MID and an existing group; this call and the next fail
  // one condition each.
  EXPECT_EQ(XPAL_MSG_UserDoByName("mcb", "mgroup", 9, 0), XPAL_MSG_ERR_MID_NOT_REG);
  EXPECT_EQ(XPAL_MSG_UserDoByName("mcb", "nogroup", 4, 0), XPAL_MSG_ERR_NO_GROUP);
  // The last argument selects the operation: 0 joins, 1 leaves and 2 asks whether the MID is a
  // member.
  ASSERT_EQ(XPAL_MSG_UserDoByName("mcb", "mgroup", 4, 0), 0u);
  EXPECT_EQ(XPAL_MSG_UserDoByName("mcb", "mgroup", 4, 2), 0u);
  EXPECT_EQ(XPAL_MSG_UserDoByName("mca", "mgroup", 0, 2), XPAL_MSG_ERR_NOT_MEMBER);
  // Sent with MID 0 but handled in mcb by MID 4, the MID it joined with; mca is not a member and
  // gets nothing.
  ASSERT_EQ(XPAL_MSG_AsynSend("mc", 2, "mca", 0, "mgroup", 0, 2), 0u);
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("mca", 1), XPAL_MSG_ERR_NO_MSG);
  ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("mcb", 1), 0u);
  auto got = b.Snapshot();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].receiver, "mcb");
  ASSERT_EQ(XPAL_MSG_UserDoByName("mcb", "mgroup", 4, 1), 0u);
  EXPECT_EQ(XPAL_MSG_UserDoByName("mcb", "mgroup", 4, 2), XPAL_MSG_ERR_NOT_MEMBER);
  EXPECT_EQ(XPAL_MSG_GroupDestroy("mgroup"), 0u);
  EXPECT_EQ(XPAL_MSG_GroupDestroy("mgroup"), XPAL_MSG_ERR_NO_GROUP);
}

TEST(MsgGroups, ListenGroupReceivesForItsMembers)
{
  Module a("lga", 1000000, false);
  Module b("lgb", 1000000, false);
  ASSERT_EQ(a.Register(0), 0u);
  ASSERT_EQ(b.Register(0), 0u);
  // Waiting messages are dispatched before the group takes over.
  ASSERT_EQ(XPAL_MSG_AsynSend("e", 1, "lga", 0, "lga", 1, 2), 0u);
  const char members[2][12] = {"lga", "lgb"};
  // Dispatches the message waiting for lga on the calling thread during registration, which is why
  // one record exists straight afterwards.
  ASSERT_EQ(XPAL_MSG_RegListenGroup(2, members, "lgroup", 1000000, 1024), 0u);
  EXPECT_EQ(a.Snapshot().size(), 1u);
  EXPECT_EQ(XPAL_MSG_RegListenGroup(2, members, "lgroup", 1000000, 1024), XPAL_MSG_ERR_GROUP_EXIST);
  char group[12] = {0};
  ASSERT_EQ(MSG_GetGroupName("lgb", group), 0u);
  EXPECT_STREQ(group, "lgroup");
  ASSERT_EQ(XPAL_MSG_AsynSend("g", 1, "lga", 0, "lgb", 2, 2), 0u);
  // A message to a member now goes to the queue of the group, so the member's own receive finds
  // nothing and the group dispatch delivers it. The receiver name is still lgb, so its Module
  // records it.
  EXPECT_EQ(XPAL_MSG_GetAndDispatchByName("lgb", 1), XPAL_MSG_ERR_NO_MSG);
  ASSERT_EQ(XPAL_MSG_GetAndDispatchGroup("lgroup", 1), 0u);
  auto got = b.Snapshot();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mid, 2u);
  EXPECT_EQ(XPAL_MSG_UnregListenGroup("lgroup"), 0u);
  EXPECT_EQ(XPAL_MSG_UnregListenGroup("lgroup"), XPAL_MSG_ERR_NO_LISTEN_GROUP);
  // Ending the group also removes the link from its members.
  EXPECT_EQ(MSG_GetGroupName("lgb", group), XPAL_MSG_ERR_NO_LISTEN_GROUP);
}

}  // namespace

namespace {

std::mutex g_latchMu;
std::condition_variable g_latchCv;
// Stays true once set. The wait tests it under the lock, so a release that comes before the
// handler waits is not missed.
bool g_release = false;
// Holds the dispatching thread, which cannot acknowledge the request until the handler returns.
uint32_t Latched(XpalMsgCtxt *)
{
  std::unique_lock<std::mutex> lock(g_latchMu);
  g_latchCv.wait_for(lock, msgtest::kWait, [] { return g_release; });
  return 0;
}

// An acknowledgement that arrives late, during the next wait of the same
// thread, is dropped without extending that wait.
TEST(MsgSync, StaleAcknowledgementDoesNotExtendTheWait)
{
  Module slow("slow", 1000000, false);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("slow", 0, Latched), 0u);
  slow.StartDispatch();
  Module idle("idle2", 1000000, false);
  Module cli("cli6", 1000000, false);
  // Times out while the handler is still held, which leaves an acknowledgement for this thread
  // outstanding.
  EXPECT_EQ(XPAL_MSG_SynSend("a", 1, "cli6", 0, "slow", 0, 50, nullptr), XPAL_MSG_ERR_TIMEOUT);
  std::thread releaser([] {
    // Lets the late acknowledgement arrive in the middle of the next wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> lock(g_latchMu);
    g_release = true;
    g_latchCv.notify_all();
  });
  auto start = Clock::now();
  // Nobody dispatches idle2, so the correct end is the 400 ms limit. The late acknowledgement
  // comes at about 200 ms.
  EXPECT_EQ(XPAL_MSG_SynSend("b", 1, "cli6", 0, "idle2", 0, 400, nullptr), XPAL_MSG_ERR_TIMEOUT);
  long ms = ElapsedMs(start);
  releaser.join();
  // Ending on the stale acknowledgement would give about 200 ms and fail here; starting the wait
  // afresh at that point would give about 600 ms and fail the upper bound.
  EXPECT_GE(ms, 390);
  EXPECT_LT(ms, 550);
}

// Queue of cli7, filled in before the first request, so ForgeAnswer can write to it from the
// dispatching thread.
int32_t g_requesterQueue = -1;
using Forgery = void (*)(XpalMsgCtxt *ctx);
// Atomic because the test thread sets it and the dispatching thread reads it.
std::atomic<Forgery> g_forgery{nullptr};
constexpr uint32_t kRespType = 6;
constexpr uint32_t kAckType = 7;

// Queues an answer to the request of ctx straight to the requester's queue.
void ForgeAnswer(XpalMsgCtxt *ctx, uint32_t typeBase, uint32_t flags, uint32_t total,
                 uint32_t remainBlocks, uint32_t offset, uint32_t text)
{
  std::vector<unsigned char> frag(8 + 56 + 4096, 0x5A);
  std::memset(frag.data(), 0, 64);
  XpalMsgHeader *hdr = reinterpret_cast<XpalMsgHeader *>(frag.data());
  // The type carries both the waiting thread and the kind of answer: thread 100 gets 406 for a
  // response and 407 for an acknowledgement, thread 101 gets 410 and 411.
  hdr->ullType = ctx->uiSenderThread * 4u + typeBase;
  // Reads the request's message id from 16 bytes before the context, so the forged answer matches
  // the pending request. This depends on the library's layout of the context block and must follow
  // it.
  hdr->uiMsgId = *reinterpret_cast<const uint32_t *>(reinterpret_cast<unsigned char *>(ctx) - 16);
  hdr->uiFlags = flags;
  hdr->uiTotalLen = total;
  hdr->uiRemainBlocks = remainBlocks;
  hdr->uiFragOffset = offset;
  EXPECT_EQ(XPAL_MsgSnd(g_requesterQueue, frag.data(), text, 0), 0);
}

// Queues the forgery and then returns 0, so the forged answers reach the requester's queue before
// the dispatcher's own acknowledgement.
uint32_t ForgingResponder(XpalMsgCtxt *ctx)
{
  if ((ctx->uiFlags & XPAL_MSG_FLAG_SYNC) != 0) {
    g_forgery.load()(ctx);  // not for the dispatcher's wake-up
  }
  return 0;
}

// Answers whose headers do not fit what they carry or where they stand are
// dropped: the dispatcher's real acknowledgement ends the wait, and no
// response comes back.
TEST(MsgSync, AnswersThatDoNotFitTheirHeadersAreDropped)
{
  const uint32_t kResp = XPAL_MSG_FLAG_SYNC | XPAL_MSG_FLAG_KEEP_ID;
  const uint32_t kAck = XPAL_MSG_FLAG_SYNC | XPAL_MSG_FLAG_ACK;
  // In the first case the opening fragment fits its header, and the second claims offset 6000,
  // where 6000 + 4096 passes the total of 8192. In the second case the acknowledgement has a bare
  // 56-byte header with no result behind it.
  struct {
    const char *what;
    Forgery forge;
  } const cases[] = {
      {"second response fragment outside its message",
       [](XpalMsgCtxt *c) {
         ForgeAnswer(c, kRespType, kResp, 8192, 2, 0, 56 + 4096);
         ForgeAnswer(c, kRespType, kResp, 8192, 1, 6000, 56 + 4096);
       }},
      {"acknowledgement without its result, response claiming 4000 bytes and carrying 10",
       [](XpalMsgCtxt *c) {
         ForgeAnswer(c, kAckType, kAck, 0, 0, 0, 56);
         ForgeAnswer(c, kRespType, kResp, 4000, 0, 0, 56 + 10);
       }},
  };
  Module srv("forger", 1000000, false);
  ASSERT_EQ(XPAL_MSG_RegisterMIDByName("forger", 0, ForgingResponder), 0u);
  srv.StartDispatch();
  // Attached directly to obtain the queue id, and so detached by hand at the end.
  ASSERT_EQ(XPAL_MSG_InitEx("cli7", 1000000, 1024, &g_requesterQueue), 0u);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Stored before the request is sent, so the handler runs the forgery of the current case.
    g_forgery = c.forge;
    // A non-null start value shows that the call set the pointer to null itself.
    XpalMsgCtxt *resp = reinterpret_cast<XpalMsgCtxt *>(1);
    EXPECT_EQ(XPAL_MSG_SynSend("q", 1, "cli7", 0, "forger", 0, 5000, &resp), 0u);
    EXPECT_EQ(resp, nullptr);
  }
  EXPECT_EQ(XPAL_MSG_DestroyByName("cli7"), 0u);
}

}  // namespace
