// A video channel on the real message thread: the open, start, stop and close of an
// instance reach the library from workers, in order, one at a time, with the library's
// argument widths; the close waits for its worker and ends when the thread is gone; the
// control word, the queries, the sockets and the run-time settings; and an event of the
// opened channel reaching the application as the raw record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_msg.h"
#include "media_notify.h"
#include "media_video.h"
#include "wait_until.h"

namespace {

using mstest::WaitUntil;

// One call that reached a table slot of the test.
struct SlotCall {
  // Points at a string literal, so copies of the record stay valid; compare it as text, not as a
  // pointer.
  const char *name;
  // Widened to 64 bits on every target, so the tests compare handles the same way on 32-bit and
  // 64-bit builds.
  uint64_t handle;
  uint64_t arg;  // the switch, control word or other value
  // Compared with the ID from Drain to show that a call came from the message thread.
  std::thread::id thread;
  // A byte copy of the open record, taken during the call because the record itself may be gone
  // when the test looks. It stays empty for the other functions.
  std::vector<unsigned char> record;
};

// Guards g_slotCalls only; the counters and the result below are atomics.
std::mutex g_mu;
std::vector<SlotCall> g_slotCalls;
// Number of calls now inside Note. A call that finds it above 0 on entry has met another one and
// adds to g_overlaps.
std::atomic<int> g_inFlight{0};
std::atomic<int> g_overlaps{0};
// The answer the lifecycle functions below give. SetUp puts it back to 0, and a test sets it to
// make the library fail.
std::atomic<uint32_t> g_result{0};

// Records a call and detects overlap. fetch_add returns the count from before, so of two calls
// inside together the first reads 0 and the second reads 1, which adds one overlap. The test
// threads read the list while the message thread adds to it, hence the lock.
void Note(const char *name, void *handle, uint64_t arg, const void *record = nullptr,
          size_t len = 0)
{
  if (g_inFlight.fetch_add(1) != 0)
    g_overlaps.fetch_add(1);
  SlotCall call{name, reinterpret_cast<uintptr_t>(handle), arg, std::this_thread::get_id(), {}};
  if (record != nullptr)
    call.record.assign(static_cast<const unsigned char *>(record),
                       static_cast<const unsigned char *>(record) + len);
  // Gives another thread the chance to enter while this call still counts as in flight, which
  // makes an overlap easier to catch.
  std::this_thread::yield();
  // Counted out before the lock is taken, so waiting for a reader of the list is not mistaken for
  // an overlap.
  g_inFlight.fetch_sub(1);
  std::lock_guard<std::mutex> lock(g_mu);
  g_slotCalls.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can walk it while the message thread goes on
// recording.
std::vector<SlotCall> Calls()
{
  std::lock_guard<std::mutex> lock(g_mu);
  return g_slotCalls;
}

bool WaitForCalls(size_t n)
{
  // At least n rather than exactly n: a call that arrives between two polls does not make the wait
  // miss its moment.
  return WaitUntil([n] { return Calls().size() >= n; });
}

// Stand-ins with the library's own prototypes: a 64-bit switch must arrive whole.
uint32_t OpenWithSwitch(MMV_HANDLE h, MMV_OPEN_PARAMS *p, uint32_t s)
{
  // The record is kept whole, so a test can compare every byte of what the open handed over.
  Note("MMVOpenWithSwitch", h, s, p, sizeof(*p));
  return g_result.load();
}
// Start and stop take a 64-bit switch, while open and close take 32 bits. The widths here must
// match the table's slots, or a wrongly widened switch would pass unseen.
uint32_t StartWithSwitch(MMV_HANDLE h, uint64_t s)
{
  Note("MMVStartWithSwitch", h, s);
  return g_result.load();
}
uint32_t StopWithSwitch(MMV_HANDLE h, uint64_t s)
{
  Note("MMVStopWithSwitch", h, s);
  return g_result.load();
}
uint32_t CloseWithSwitch(MMV_HANDLE h, uint32_t s)
{
  Note("MMVCloseWithSwitch", h, s);
  return g_result.load();
}
uint32_t Control(MMV_HANDLE h, uint32_t w)
{
  Note("MMVVideoControl", h, w);
  return g_result.load();
}
uint32_t DisableSend(MMV_HANDLE h)
{
  // This function has no switch, so 0 is stored in its place.
  Note("MMVDisableSrtpSend", h, 0);
  return g_result.load();
}
uint32_t DisableRecv(MMV_HANDLE h)
{
  Note("MMVDisableSrtpRecv", h, 0);
  return g_result.load();
}

// Fills or empties one slot of the library's function table. The store is atomic because the
// message thread may read the slot at the same moment; with release order it also sees what the
// test wrote before.
#define SET_SLOT(name, fn) __atomic_store_n(&g_stMmvFuncTable.name, fn, __ATOMIC_RELEASE)

// A handle with bits in the upper half of the pointer (the top bit on 32-bit targets,
// where a sign-extended word would show).
constexpr uintptr_t kWideHandle =
    sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(0x1234567890ull) : 0x91234567u;

MMV_HANDLE Handle(uintptr_t n)
{
  return reinterpret_cast<MMV_HANDLE>(n);
}

// The message thread runs, the post-a-worker hook is installed and the lifecycle slots
// record their calls.
class VideoChannel : public ::testing::Test {
 protected:
  // The globals outlive a test, so old calls and results are cleared first. Slots and hook are in
  // place before the thread starts, and the wait for the serving phase lets the first post of a
  // test meet a running loop.
  void SetUp() override
  {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_slotCalls.clear();
    }
    g_overlaps.store(0);
    g_result.store(0);
    SET_SLOT(MMVOpenWithSwitch, &OpenWithSwitch);
    SET_SLOT(MMVStartWithSwitch, &StartWithSwitch);
    SET_SLOT(MMVStopWithSwitch, &StopWithSwitch);
    SET_SLOT(MMVCloseWithSwitch, &CloseWithSwitch);
    SET_SLOT(MMVVideoControl, &Control);
    SET_SLOT(MMVDisableSrtpSend, &DisableSend);
    SET_SLOT(MMVDisableSrtpRecv, &DisableRecv);
    // CVideo reaches the message thread only through this hook. Without it every post is refused,
    // as a later test shows.
    CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
    ASSERT_EQ(Msg().Start(), 0u);
    ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_SERVING; }));
  }
  void TearDown() override
  {
    // A test may have finished the thread itself; a second Finish is then left out.
    if (g_stMainMediaThread != 0) {
      EXPECT_EQ(Msg().Finish(), 0u);
    }
    // Hook and table are cleared only after the thread has ended. The table is reset by a plain
    // assignment, which a worker still reading it would race with.
    CVideo::SetSendMsgToSelfCallBack(nullptr);
    g_stMmvFuncTable = MmvFuncTable{};
  }
  static CMediaMsg &Msg()
  {
    return *MediaServiceGlobal()->m_pMediaMsg;
  }
  // A worker that runs after everything posted so far: its thread.
  static std::thread::id Drain()
  {
    // Statics, because the worker is a plain function pointer and cannot capture. It stores the
    // thread ID first and the flag second, so a waiter that sees the flag also sees the ID. One
    // Drain at a time.
    static std::atomic<bool> s_ran;
    static std::thread::id s_thread;
    s_ran.store(false);
    EXPECT_EQ(VideoAsynMsgCall(
                  [](uint32_t, uint32_t, void *) {
                    s_thread = std::this_thread::get_id();
                    s_ran.store(true);
                  },
                  0, 0, nullptr, 0),
              0u);
    EXPECT_TRUE(WaitUntil([] { return s_ran.load(); }));
    return s_thread;
  }

  mstest::LogCapture logs_;
};

TEST_F(VideoChannel, OpenStartStopCloseReachTheLibraryFromTheMessageThreadInOrder)
{
  CVideo data(1);
  CMediaVideoParams params;
  // Set to a value of its own so that the byte comparison below also covers a parameter given by
  // the caller.
  params.m_stEncoder.m_uiBitRate = 1024;
  const MMV_HANDLE h = Handle(kWideHandle);
  // Switch bits with the encoder (4) and decoder (8): the widths of the library's
  // prototypes are kept.
  EXPECT_EQ(data.Open(h, &params, 0x1C), 0u);
  // Bit 31 is set on purpose: a signed 32-bit step on the way would turn it into
  // 0xFFFFFFFF80000004 in the 64-bit argument.
  EXPECT_EQ(data.Start(h, 0x80000004u), 0u);
  EXPECT_EQ(data.Stop(h, 0x4), 0u);
  EXPECT_EQ(data.Close(h, 0xC), 0u);  // returns once its worker has run
  // Posts run in order and the close has waited for its own worker, so all four calls are already
  // recorded and no wait is needed.
  const std::vector<SlotCall> calls = Calls();
  ASSERT_EQ(calls.size(), 4u) << logs_.All();
  const std::thread::id message = Drain();
  EXPECT_NE(message, std::this_thread::get_id());
  const struct {
    const char *name;
    uint64_t arg;
  } expected[] = {{"MMVOpenWithSwitch", 0x1C},
                  {"MMVStartWithSwitch", 0x80000004u},
                  {"MMVStopWithSwitch", 0x4},
                  {"MMVCloseWithSwitch", 0xC}};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(calls[i].name, expected[i].name);
    EXPECT_EQ(calls[i].handle, kWideHandle);
    EXPECT_EQ(calls[i].arg, expected[i].arg);
    // The same thread for all four, and not the caller's, is what keeps the library's calls in one
    // line.
    EXPECT_EQ(calls[i].thread, message);
  }
  // The record is the defaults with the block's parameters copied in, as the block's own
  // copy makes it.
  MMV_OPEN_PARAMS stExpected;
  // Defaults first, then the block's values over them; the other way round the defaults would wipe
  // the parameters. stExpected is not zeroed here, so the comparison relies on the defaults
  // filling the record to its last byte.
  VideoOpenParamsDefaults(&stExpected);
  params.Copy(&stExpected, 0x1C);
  ASSERT_EQ(calls[0].record.size(), sizeof(stExpected));
  EXPECT_EQ(std::memcmp(calls[0].record.data(), &stExpected, sizeof(stExpected)), 0);
  EXPECT_EQ(logs_.Count("Video Encoder open !"), 1u);
  EXPECT_EQ(logs_.Count("wait for close begin"), 1u);
  EXPECT_EQ(logs_.Count("wait for close end ("), 1u);
}

TEST_F(VideoChannel, OpenDefaultsSitAtTheLibrarysFields)
{
  // Left unset on purpose: whatever is checked below can only come from the defaults call.
  MMV_OPEN_PARAMS st;
  VideoOpenParamsDefaults(&st);
  EXPECT_EQ(st.uiIpType, 2u);
  EXPECT_EQ(st.uiMtu, 1500u);
  EXPECT_EQ(st.bEnableRtcpIFrame, 1u);
  EXPECT_EQ(st.ucFecIRedRate, 64u);
  EXPECT_EQ(st.ucFecXRedRate, 64u);
  EXPECT_EQ(st.fFecLossRate, 20.0f);
  EXPECT_EQ(st.uiRsv468, 1u);
  EXPECT_EQ(st.ulAuxFormatCap, ~0ull);
  EXPECT_EQ(st.uiAirAuxEncQuality, 2u);
  EXPECT_EQ(st.bEnableCrop, 1u);
  for (const MMV_RECT *r :
       {&st.stLclRenderRect, &st.stRsv2096, &st.stRmtRenderRect, &st.stRsv2448}) {
    // Reads the rectangle as four 64-bit words. The first must be 0, the third 352 and the fourth
    // 288; the second is not checked.
    uint64_t v[4];
    std::memcpy(v, r, sizeof(v));
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[2], 352u);
    EXPECT_EQ(v[3], 288u);
  }
  // The decoder block is laid out as a codec record and has the same defaults.
  const auto *dec =
      reinterpret_cast<const unsigned char *>(&st) + offsetof(MMV_OPEN_PARAMS, ulRsv1096);
  // Copied out instead of read through a cast pointer, so neither alignment nor aliasing matters.
  MMV_CODEC stDecoder;
  std::memcpy(&stDecoder, dec, sizeof(stDecoder));
  uint16_t first = 0;
  // A two-byte value 86 bytes into the decoder block, counted from ulRsv1096 and not from the
  // start of the record.
  std::memcpy(&first, dec + 86, 2);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(stDecoder.ucFecIRedRate, 64u);
  EXPECT_EQ(st.pstMediaSocket, nullptr);
  EXPECT_EQ(st.fnEventCallback, nullptr);
}

TEST_F(VideoChannel, WorkersPostedFromTwoThreadsNeverOverlapAndKeepEachThreadsOrder)
{
  CVideo main(0);
  CVideo data(1);
  CMediaVideoParams params;
  constexpr int kRounds = 20;
  // The handle tells both the channel and the round: main uses 0x1000 to 0x1013 and data 0x2000 to
  // 0x2013, so the ranges never meet.
  auto channel = [&params](CVideo *video, uintptr_t base) {
    for (int i = 0; i < kRounds; i++) {
      const MMV_HANDLE h = Handle(base + i);
      EXPECT_EQ(video->Open(h, &params, 0x8), 0u);
      EXPECT_EQ(video->Start(h, 0x8), 0u);
      EXPECT_EQ(video->Stop(h, 0x8), 0u);
      // The bus's queue holds a few open records: each round waits for its own stop.
      EXPECT_TRUE(WaitUntil([h] {
        // Looks for the stop of this very handle, since the other thread's calls are mixed into
        // the same list.
        for (const SlotCall &call : Calls())
          if (call.handle == reinterpret_cast<uintptr_t>(h) && call.arg == 0x8 &&
              std::strcmp(call.name, "MMVStopWithSwitch") == 0)
            return true;
        return false;
      }));
    }
  };
  std::thread a(channel, &main, 0x1000);
  std::thread b(channel, &data, 0x2000);
  a.join();
  b.join();
  // Two channels with 20 rounds of 3 calls each make 120.
  ASSERT_TRUE(WaitForCalls(6 * kRounds)) << logs_.All();
  EXPECT_EQ(g_overlaps.load(), 0);
  const char *const order[] = {"MMVOpenWithSwitch", "MMVStartWithSwitch", "MMVStopWithSwitch"};
  // One running index for each channel, because calls of the two channels may alternate in any way
  // while each channel keeps its own order.
  size_t next[2] = {0, 0};
  for (const SlotCall &call : Calls()) {
    const size_t who = call.handle >= 0x2000 ? 1 : 0;
    const size_t n = next[who]++;
    // n / 3 is the round and n % 3 the step. For main's n = 7 that is round 2, step 1:
    // MMVStartWithSwitch on handle 0x1002.
    EXPECT_EQ(call.handle, (who ? 0x2000u : 0x1000u) + n / 3);
    EXPECT_STREQ(call.name, order[n % 3]);
  }
}

TEST_F(VideoChannel, PostsThatCannotBeQueuedAreReportedAndANullHandlePostsNothing)
{
  CVideo data(1);
  CMediaVideoParams params;
  const MMV_HANDLE h = Handle(0x77);
  // A null handle is turned down before anything is posted, for open and close alike.
  EXPECT_EQ(data.Open(nullptr, &params, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(data.Close(nullptr, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("*pHandle PTR is Null."), 2u);
  // Had either call posted a worker, it would run before the one Drain posts, so the empty list
  // after it proves that nothing was queued.
  Drain();
  EXPECT_TRUE(Calls().empty());

  // Without the hook nothing is queued: no operation may answer as if it were.
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  EXPECT_EQ(data.Open(h, &params, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(data.Start(h, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(data.Stop(h, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(data.VideoControl(h, 3, 0x1F, 0), 0xFFFFFFFFu);
  // The close has to notice that its post failed. No worker will ever come to end the wait, so
  // waiting here would never finish.
  EXPECT_EQ(data.Close(h, 0x4), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("g_pfnVideoSendMsgToSelfCallBack is NULL", 3), 5u);
  // So do the SRTP disables: they never reach the instance either.
  EXPECT_EQ(data.DisableSrtpSend(h), 0xFFFFFFFFu);
  EXPECT_EQ(data.DisableSrtpRecv(h), 0xFFFFFFFFu);
  // The hook goes back in before Drain, which has to post a worker of its own.
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  Drain();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(VideoChannel, ACloseEndsWhenTheMessageThreadIsGone)
{
  CVideo main(0);
  // Ends the thread in the middle of the test; TearDown then finds g_stMainMediaThread at 0 and
  // does not finish it again.
  ASSERT_EQ(Msg().Finish(), 0u);
  // The post itself fails once the thread has unregistered; either way the close is
  // refused at once instead of waiting forever.
  EXPECT_EQ(main.Close(Handle(0x99), 0x4), 0xFFFFFFFFu);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(VideoChannel, ACloseCalledOnTheMessageThreadIsRefusedInsteadOfWaitingForItself)
{
  // As an event handler would, inside a worker: the close worker could never run first.
  static CVideo *s_video;
  // The worker below cannot capture, so what it needs and what it finds go through statics. s_done
  // is set after s_result, so the test reads the answer only once it is there.
  static std::atomic<uint32_t> s_result{0};
  static std::atomic<bool> s_done{false};
  CVideo main(0);
  s_video = &main;
  s_done.store(false);
  ASSERT_EQ(VideoAsynMsgCall(
                [](uint32_t, uint32_t, void *) {
                  // Runs on the message thread, the only one that could carry out the close being
                  // asked for.
                  s_result.store(s_video->Close(Handle(0x61), 0x4));
                  s_done.store(true);
                },
                0, 0, nullptr, 0),
            0u);
  ASSERT_TRUE(WaitUntil([] { return s_done.load(); })) << logs_.All();
  EXPECT_EQ(s_result.load(), 0xFFFFFFFFu);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(logs_.Count("err>video close on the message thread refused", 3), 1u);
}

TEST_F(VideoChannel, AFailingLibraryCallIsLoggedNotReturnedAndTheCloseStillEnds)
{
  CVideo main(0);
  CMediaVideoParams params;
  g_result.store(1);
  // Open and start answer 0 although the library will fail: they report only that the post was
  // queued, and the library's result is not known until the worker runs.
  EXPECT_EQ(main.Open(Handle(5), &params, 0x8), 0u);
  EXPECT_EQ(main.Start(Handle(5), 0x8), 0u);
  EXPECT_EQ(main.Close(Handle(5), 0x8), 0u);
  // Readable without a wait: the close has returned, and the open and start workers ran before it.
  EXPECT_EQ(logs_.Count("MMVOpenWithSwitch return failed.[1].", 3), 1u);
  EXPECT_EQ(logs_.Count("MMVStartWithSwitch return failed.[1].", 3), 1u);
  EXPECT_EQ(logs_.Count("MMVCloseWithSwitch Error, mmvRet: 1", 3), 1u);
  // An unbound close still flips the toggle the caller waits on.
  SET_SLOT(MMVCloseWithSwitch, nullptr);
  EXPECT_EQ(main.Close(Handle(5), 0x8), 0u);
  EXPECT_EQ(logs_.Count("function: [MMVCloseWithSwitch] not found", 3), 1u);
}

TEST_F(VideoChannel, ControlWordAndItsSynchronousAndPostedRoads)
{
  // The option moves up by 8 bits and the module's bits are rearranged in the low byte: 0x01
  // becomes 0x10, 0x02 stays, 0x04 becomes 0x01, 0x08 becomes 0x04 and 0x10 becomes 0x08. Option 3
  // with all five bits gives 0x300 | 0x1F = 0x31F. Bits above 0x1F fall away, so 0xE0 leaves the
  // low byte 0.
  const struct {
    uint8_t module;
    uint32_t option;
    uint32_t word;
  } words[] = {
      {0x1F, 3, 0x31F},
      {0x01, 1, 0x110},
      {0x02, 1, 0x102},
      {0x04, 1, 0x101},
      {0x08, 1, 0x104},
      {0x10, 1, 0x108},
      {0xE0, 0xFFFFFFFF, 0xFFFFFF00u},
  };
  for (const auto &w : words) {
    EXPECT_EQ(VideoControlWord(w.module, w.option), w.word) << int(w.module);
  }
  CVideo main(0);
  EXPECT_EQ(main.VideoControl(Handle(8), 0x100, 0x1F, 1), 0xFFFFFFFFu);  // low byte 0
  // Module 0x100 has an empty low byte too. The messages below print both numbers in hexadecimal.
  EXPECT_EQ(main.VideoControl(Handle(8), 3, 0x100, 1), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("Option 100 or Module 1F is invalid", 3), 1u);
  EXPECT_EQ(logs_.Count("Option 3 or Module 100 is invalid", 3), 1u);

  // Synchronous: answered before the call returns, whatever the library answered.
  g_result.store(7);
  // The last argument 1 asks for a direct call: the library has been called when this returns, so
  // the list is read at once. The library's 7 is not passed on.
  EXPECT_EQ(main.VideoControl(Handle(8), 3, 0x1F, 1), 0u);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].arg, 0x31Fu);
  EXPECT_EQ(Calls()[0].handle, 8u);
  // With 0 as the last argument the control word is posted, so the test must wait and the call
  // shows the message thread.
  EXPECT_EQ(main.VideoControl(Handle(9), 1, 0x01, 0), 0u);
  ASSERT_TRUE(WaitForCalls(2));
  EXPECT_EQ(Calls()[1].arg, 0x110u);
  EXPECT_EQ(Calls()[1].handle, 9u);
  EXPECT_EQ(Calls()[1].thread, Drain());
}

TEST_F(VideoChannel, KeepAliveRunsWhileTheSecondVideosEncoderIsStoppedOrClosed)
{
  // Its address gives both channels a non-null pre-opened socket, so the two differ only in being
  // CVideo(0) or CVideo(1).
  int socket = 0;
  CVideo main(0);
  CVideo data(1);
  for (CVideo *v : {&main, &data}) {
    v->m_pPreOpenHandle = reinterpret_cast<MMV_MEDIA_SOCKET *>(&socket);
    v->SetKeepAliveTime(15);
  }
  CMediaVideoParams params;
  for (CVideo *v : {&main, &data}) {
    EXPECT_EQ(v->Stop(Handle(1), 0x4), 0u);
  }
  // Read without a wait: the keep-alive thread is started by Stop itself, before it returns, and
  // only for CVideo(1). A default pthread_t means that no thread is running.
  EXPECT_EQ(main.m_hKeepAliveThread, pthread_t{});
  EXPECT_NE(data.m_hKeepAliveThread, pthread_t{});
  // The encoder's open stops it; a stop of the decoder alone does not start it.
  EXPECT_EQ(data.Open(Handle(1), &params, 0x4), 0u);
  EXPECT_EQ(data.m_hKeepAliveThread, pthread_t{});
  // Switch 0x8 is the decoder alone, so the encoder opened above counts as running and needs no
  // keep-alive.
  EXPECT_EQ(data.Stop(Handle(1), 0x8), 0u);
  EXPECT_EQ(data.m_hKeepAliveThread, pthread_t{});
  for (CVideo *v : {&main, &data}) {
    EXPECT_EQ(v->Close(Handle(1), 0x4), 0u);
  }
  EXPECT_EQ(main.m_hKeepAliveThread, pthread_t{});
  // Closing the encoder brings the keep-alive back, as stopping it did.
  EXPECT_NE(data.m_hKeepAliveThread, pthread_t{});
  EXPECT_EQ(logs_.Count("Video Encoder close !"), 1u);
  // The close has left the thread running. It is stopped by hand so that it does not outlive data
  // and socket, which are locals of this test.
  data.vidStopRTPKeepAliveThread();
}

TEST_F(VideoChannel, SrtpDisablesAndThePictureReachTheLibrary)
{
  CVideo data(1);
  EXPECT_EQ(data.DisableSrtpSend(Handle(0x51)), 0u);
  EXPECT_EQ(data.DisableSrtpRecv(Handle(0x52)), 0u);
  ASSERT_TRUE(WaitForCalls(2));
  EXPECT_STREQ(Calls()[0].name, "MMVDisableSrtpSend");
  EXPECT_EQ(Calls()[0].handle, 0x51u);
  EXPECT_STREQ(Calls()[1].name, "MMVDisableSrtpRecv");
  EXPECT_EQ(Calls()[1].handle, 0x52u);
  EXPECT_EQ(Calls()[1].thread, Drain());
  // A refusal is logged on the message thread; the caller already had its 0.
  g_result.store(1);
  EXPECT_EQ(data.DisableSrtpSend(Handle(0x53)), 0u);
  // The disable's worker runs, and logs, before the one Drain posts; after it the message must be
  // there.
  Drain();
  EXPECT_EQ(logs_.Count("MMVDisableSrtpSend return failed.[1].", 3), 1u);

  // Statics, because a slot holds a plain function pointer and a lambda that captures does not fit
  // one.
  static const uint8_t *s_bitmap;
  static uint64_t s_args[3];
  // The unary plus turns the lambda into a function pointer of the slot's type. It only keeps the
  // pointer and must not read through it: the length passed below is far larger than the six bytes
  // of picture.
  SET_SLOT(MMVSetBitmap, (+[](const uint8_t *p, uint64_t n, uint32_t w, uint32_t h) -> uint32_t {
             s_bitmap = p;
             s_args[0] = n;
             s_args[1] = w;
             s_args[2] = h;
             return 4;
           }));
  const uint8_t picture[6] = {1, 2, 3, 4, 5, 6};
  // A length past 32 bits travels whole.
  EXPECT_EQ(data.VideoSetBitmap(picture, 0x100000006ull, 2, 1), 4u);
  // Checked straight after the call, with no wait: the bitmap goes to the library on the caller's
  // thread, and its answer 4 comes back.
  EXPECT_EQ(s_bitmap, picture);
  EXPECT_EQ(s_args[0], 0x100000006ull);
  EXPECT_EQ(s_args[1], 2u);
  EXPECT_EQ(s_args[2], 1u);
  // With the slot empty the answer is 0 and the missing function is logged.
  SET_SLOT(MMVSetBitmap, nullptr);
  EXPECT_EQ(data.VideoSetBitmap(picture, 6, 2, 1), 0u);
  EXPECT_EQ(logs_.Count("function: [MMVSetBitmap] not found", 3), 1u);
}

// An event of an opened second-video channel, raised through the callback and user data
// that the open record carries, reaches the application as the raw record.
struct Delivered {
  // What the application registered with its callback. It is apart from the channel's own user
  // data, which travels inside the record.
  uint64_t userData;
  unsigned char bytes[312];
};
std::vector<Delivered> g_delivered;
// Copies the record, since the pointer is only good during the callback. It reads 312 bytes, so
// MEDIA_NOTIFY_INFO must not be smaller. There is no lock because the test raises the event on its
// own thread.
void CatchNotify(uint64_t userData, MEDIA_NOTIFY_INFO *info)
{
  Delivered d{userData, {}};
  std::memcpy(d.bytes, info, sizeof(d.bytes));
  g_delivered.push_back(d);
}

TEST_F(VideoChannel, AnEventOfTheOpenedChannelReachesTheApplicationRaw)
{
  int appData = 0;
  ASSERT_EQ(MEDIA_SetNotifyCallback(&CatchNotify, &appData), 0u);
  CVideo data(1);
  CMediaVideoParams params;
  params.m_pfnEventCallback = &Media_DataEventCallback;
  // The channel's user data, with a value unlike the address of appData, so that the two cannot be
  // confused below.
  params.m_ulUserData = 0xABCDEF01ull;
  ASSERT_EQ(data.Open(Handle(0x4242), &params, 0x4), 0u);
  ASSERT_TRUE(WaitForCalls(1));
  MMV_OPEN_PARAMS record;
  ASSERT_EQ(Calls()[0].record.size(), sizeof(record));
  // The callback and its user data are taken from the record the library received, not from
  // params, so the event goes the way the library would send it.
  std::memcpy(&record, Calls()[0].record.data(), sizeof(record));
  ASSERT_EQ(record.fnEventCallback, &Media_DataEventCallback);
  unsigned char param[16] = {9};
  g_delivered.clear();
  EXPECT_EQ(record.fnEventCallback(Handle(0x4242), 21, record.ulUserData, param, sizeof(param)), 0);
  // Unregistered before the checks, so no later event can reach this callback with the address of
  // a local.
  MEDIA_SetNotifyCallback(nullptr, nullptr);
  ASSERT_EQ(g_delivered.size(), 1u);
  const unsigned char *b = g_delivered[0].bytes;
  // Reads len bytes at an offset into the low end of a zeroed 64-bit word, which on little-endian
  // targets gives the field's value whether it has 4 or 8 bytes.
  auto at = [b](size_t off, size_t len) {
    uint64_t v = 0;
    std::memcpy(&v, b + off, len);
    return v;
  };
  EXPECT_EQ(g_delivered[0].userData, reinterpret_cast<uintptr_t>(&appData));
  // The record by offset: kind at 0, handle at 8, event at 16, the channel's user data at 24, the
  // address of the event's data at 32 and its length at 40. Offsets are used instead of field
  // names because the application receives raw bytes.
  EXPECT_EQ(at(0, 4), 102u);
  EXPECT_EQ(at(8, 8), 0x4242u);
  EXPECT_EQ(at(16, 4), 21u);
  EXPECT_EQ(at(24, 8), 0xABCDEF01ull);
  EXPECT_EQ(at(32, 8), reinterpret_cast<uintptr_t>(param));
  EXPECT_EQ(at(40, 4), sizeof(param));
  // All bytes behind the length must be 0, so nothing left over in memory reaches the application.
  for (size_t i = 44; i < 312; i++)
    ASSERT_EQ(b[i], 0u) << i;
}

}  // namespace

namespace {

// Operations on the caller's thread, against stand-ins in the table's slots.
class VideoDirect : public ::testing::Test {
 protected:
  void TearDown() override
  {
    // No message thread runs in this fixture, so the table can be reset by plain assignment.
    g_stMmvFuncTable = MmvFuncTable{};
  }
  mstest::LogCapture logs_;
};

MMV_PREOPEN_PARAMS g_preOpenSeen;
uint32_t g_preOpenResult = 0;
int g_socket = 0;
// The record goes both ways: it brings the wishes in and takes the bound port and address out. It
// is therefore copied before it is changed. On failure nothing is written, neither the socket nor
// the record.
uint32_t PreOpenStub(MMV_MEDIA_SOCKET **ppSocket, MMV_PREOPEN_PARAMS *p)
{
  g_preOpenSeen = *p;
  if (g_preOpenResult != 0)
    return g_preOpenResult;
  *ppSocket = reinterpret_cast<MMV_MEDIA_SOCKET *>(&g_socket);
  p->usPort = 40002;  // the port it could bind
  std::strcpy(p->acLocalIp, "10.1.2.99");
  return 0;
}

TEST_F(VideoDirect, PreOpenAsksForThePortsAndTakesBackWhatTheLibraryBound)
{
  SET_SLOT(MMVPreOpen, &PreOpenStub);
  // The range counts both ends: 40000 to 40009 is 10 ports, and 40000 to 40000 is 1. A last port
  // below the first, such as 39000, gives 20 instead of a negative number. mainVideo is the
  // opposite of isData.
  const struct {
    uint32_t isData;
    uint16_t first, last;
    int32_t range;
    uint32_t mainVideo;
  } cases[] = {{1, 40000, 40009, 10, 0}, {0, 40000, 39000, 20, 1}, {1, 40000, 40000, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.last);
    CVideo video(c.isData);
    CMediaVideoParams params;
    params.m_usFirstPort = c.first;
    params.m_usLastPort = c.last;
    params.m_uiLeadingRsv = 0x55;
    params.m_stTrans.m_stLocalAddr.m_strAddr = "10.1.2.3";
    params.m_stTrans.m_stLocalAddr.m_uiAddrValue = 0x0A010203;
    g_preOpenResult = 0;
    ASSERT_EQ(video.PreOpen(&params), 0u);
    EXPECT_STREQ(g_preOpenSeen.acLocalIp, "10.1.2.3");
    EXPECT_EQ(g_preOpenSeen.usPort, c.first);
    EXPECT_EQ(g_preOpenSeen.ulRsv48, 0x0A010203u);
    EXPECT_EQ(g_preOpenSeen.ulRsv56, 127u);
    EXPECT_EQ(g_preOpenSeen.iPortRange, c.range);
    EXPECT_EQ(g_preOpenSeen.bMainVideo, c.mainVideo);
    EXPECT_EQ(g_preOpenSeen.uiRsv84, 0x55u);
    EXPECT_EQ(params.m_pHandle, reinterpret_cast<MMV_MEDIA_SOCKET *>(&g_socket));
    EXPECT_EQ(video.m_pPreOpenHandle, params.m_pHandle);
    // The port the library bound, 40002, replaces the 40000 asked for, and the RTCP port becomes
    // the one after it.
    EXPECT_EQ(params.m_stTrans.m_stLocalAddr.m_usRtpPort, 40002u);
    EXPECT_EQ(params.m_stTrans.m_stLocalAddr.m_usRtcpPort, 40003u);
    EXPECT_EQ(params.m_stTrans.m_stLocalAddr.m_strAddr, "10.1.2.99");
  }
  // Addresses are never logged in clear.
  EXPECT_EQ(logs_.Count("10.1.2.3"), 0u) << logs_.All();
  EXPECT_EQ(logs_.Count("10.1.2.99"), 0u);
  EXPECT_EQ(logs_.Count("video rtp port: 40002, rtcp port: 40003"), 3u);
}

TEST_F(VideoDirect, PreOpenRefusalsAndThePortZeroThatDoesNothing)
{
  SET_SLOT(MMVPreOpen, &PreOpenStub);
  CVideo video(1);
  CMediaVideoParams params;
  EXPECT_EQ(video.PreOpen(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("Input param is null", 3), 1u);
  // These parameters have neither an address nor a port. The message shows that the address is
  // checked first.
  EXPECT_EQ(video.PreOpen(&params), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("ip addr empty!", 3), 1u);
  params.m_stTrans.m_stLocalAddr.m_strAddr = "10.1.2.3";
  // Zeroed so that the record tells whether the library was asked: any real request leaves 127 in
  // ulRsv56.
  std::memset(&g_preOpenSeen, 0, sizeof(g_preOpenSeen));
  // Port 0 answers success although nothing was opened, so a caller must look at m_pHandle to know
  // whether there is a socket.
  EXPECT_EQ(video.PreOpen(&params), 0u);  // first port 0
  EXPECT_EQ(g_preOpenSeen.ulRsv56, 0u);   // the library was not asked
  EXPECT_EQ(params.m_pHandle, nullptr);
  EXPECT_EQ(logs_.Count("Input param invalid, video port : 0", 3), 1u);
  params.m_usFirstPort = 40000;
  // The library's own code 9 appears only in the log. The caller gets 0xFFFFFFFF, and neither the
  // parameters nor the channel hold a socket afterwards.
  g_preOpenResult = 9;
  EXPECT_EQ(video.PreOpen(&params), 0xFFFFFFFFu);
  EXPECT_EQ(params.m_pHandle, nullptr);
  EXPECT_EQ(video.m_pPreOpenHandle, nullptr);
  EXPECT_EQ(logs_.Count("---MMVPreOpen fail, mmvResult:9.", 3), 1u);
}

TEST_F(VideoDirect, TheInstanceIsMadeAndFreedAndTheHandleClearedEvenWhenTheFreeFails)
{
  static int s_instance;
  static uint32_t s_openResult, s_closeResult;
  static MMV_HANDLE s_closed;
  // Writes the handle only when it succeeds, as the failing open further down relies on.
  SET_SLOT(MMVOpenChannel, (+[](MMV_HANDLE *ph) -> uint32_t {
             if (s_openResult == 0)
               *ph = &s_instance;
             return s_openResult;
           }));
  SET_SLOT(MMVCloseChannel, (+[](MMV_HANDLE h) -> uint32_t {
             s_closed = h;
             return s_closeResult;
           }));
  CVideo video(1);
  MMV_HANDLE h = nullptr;
  s_openResult = 0;
  ASSERT_EQ(video.OpenVideoHandle(&h), 0u);
  EXPECT_EQ(h, &s_instance);
  // The free fails, yet the caller gets 0 and a null handle: the instance counts as gone and must
  // not be used again. That is why the second close below is refused.
  s_closeResult = 1;
  EXPECT_EQ(video.CloseVideoHandle(&h), 0u);
  EXPECT_EQ(s_closed, &s_instance);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(logs_.Count("warn>MMVCloseChannel fail!", 4), 1u);
  EXPECT_EQ(video.CloseVideoHandle(&h), 0xFFFFFFFFu);
  EXPECT_EQ(video.CloseVideoHandle(nullptr), 0xFFFFFFFFu);
  s_openResult = 2;
  EXPECT_EQ(video.OpenVideoHandle(&h), 0xFFFFFFFFu);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(logs_.Count("Open Channel Error", 3), 1u);
  // Unbound: a handle the caller already holds is taken as open.
  SET_SLOT(MMVOpenChannel, nullptr);
  EXPECT_EQ(video.OpenVideoHandle(&h), 0xFFFFFFFFu);
  h = &s_instance;
  EXPECT_EQ(video.OpenVideoHandle(&h), 0u);
}

TEST_F(VideoDirect, DeviceAndCodecQueries)
{
  static uint32_t s_devices;
  SET_SLOT(MMVGetCaptureCount, (+[](uint32_t *n) -> uint32_t {
             *n = s_devices;
             return 0;
           }));
  // Device 1 fails and is left out.
  SET_SLOT(MMVGetCaptureCaps, (+[](uint32_t i, MMV_DEVICE_CAPS *p) -> uint32_t {
             // The name is filled in for the failing device as well, so leaving it out must depend
             // on the result and not on an empty name.
             std::snprintf(p->acName, sizeof(p->acName), "camera %u", i);
             return i == 1 ? 1 : 0;
           }));
  CVideo video(0);
  CMediaVideoDeviceCapsList devices;
  s_devices = 3;
  // Three devices are counted and number 1 fails, so two are listed, and m_uiValue holds the
  // number kept and not the 3.
  ASSERT_EQ(video.GetDeviceCaps(&devices), 0u);
  ASSERT_EQ(devices.m_lstCaps.size(), 2u);
  EXPECT_EQ(devices.m_uiValue, 2u);
  EXPECT_EQ(devices.m_lstCaps.front()->m_strName, "camera 0");
  EXPECT_EQ(devices.m_lstCaps.back()->m_strName, "camera 2");
  EXPECT_EQ(logs_.Count("Get video device caps failed", 3), 1u);
  SET_SLOT(MMVGetCaptureCount, (+[](uint32_t *) -> uint32_t { return 6; }));
  // A failing count passes the library's 6 on and must also empty the list, or the two devices of
  // the earlier query would stand as its result.
  EXPECT_EQ(video.GetDeviceCaps(&devices), 6u);
  EXPECT_TRUE(devices.m_lstCaps.empty());
  EXPECT_EQ(logs_.Count("GetNumDevices failed:6", 3), 1u);

  SET_SLOT(MMVGetCodecsCount, (+[](uint32_t *n) -> uint32_t {
             *n = 2;
             return 0;
           }));
  // Every codec record is kept; the last result is the answer.
  SET_SLOT(MMVGetCodecCaps, (+[](uint32_t i, MMV_CODEC_CAPS *p) -> uint32_t {
             std::snprintf(p->acCodecName, sizeof(p->acCodecName), "H264_%u", i);
             p->uiPayloadType = 106 + i;
             return i == 1 ? 3 : 0;
           }));
  CMediaVideoCodecCapsList codecs;
  // Codec 1 is asked last and answers 3, which becomes the result. Unlike a failing device its
  // record stays, with payload type 106 + 1 = 107.
  EXPECT_EQ(video.GetCodecsCaps(&codecs), 3u);
  ASSERT_EQ(codecs.m_lstCaps.size(), 2u);
  EXPECT_EQ(codecs.m_lstCaps.back()->m_strName, "H264_1");
  EXPECT_EQ(codecs.m_lstCaps.back()->m_uiValue, 107u);
  SET_SLOT(MMVGetCodecsCount, nullptr);
  EXPECT_EQ(video.GetCodecsCaps(&codecs), 0u);
  EXPECT_TRUE(codecs.m_lstCaps.empty());
}

}  // namespace

namespace {

// The posted settings against the stand-in library (every name, each call recorded),
// on the real message thread.
class VideoSettings : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The library is bound first, so that every slot is filled before the thread that will call
    // through them starts.
    ASSERT_EQ(MediaLoadVideo(), 0u);
    CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
    ASSERT_EQ(Msg().Start(), 0u);
    ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_SERVING; }));
  }
  void TearDown() override
  {
    // The thread ends before the library is unloaded; a worker still queued would otherwise call
    // into code that is no longer mapped.
    EXPECT_EQ(Msg().Finish(), 0u);
    CVideo::SetSendMsgToSelfCallBack(nullptr);
    EXPECT_EQ(MediaUnloadVideo(), 0u);
  }
  static CMediaMsg &Msg()
  {
    return *MediaServiceGlobal()->m_pMediaMsg;
  }
  // Forgets the calls recorded so far. The function is looked up by name and called through a
  // cast, so the fake library must export it with exactly this signature.
  void FakeReset()
  {
    reinterpret_cast<void (*)()>(dlsym(fake_.Handle(), "FakeMmvReset"))();
  }
  // Polled by count only: a name read while the library records another call may move.
  size_t FakeCount()
  {
    return reinterpret_cast<size_t (*)()>(dlsym(fake_.Handle(), "FakeMmvCallCount"))();
  }
  mstest::FakeVideo fake_{FAKE_VIDEO_full};
  mstest::LogCapture logs_;
};

TEST_F(VideoSettings, EachPostedSettingReachesItsFunctionWithItsArguments)
{
  CVideo v(1);
  const MMV_HANDLE h = Handle(0xA1);
  MMV_SRTP_PARAMS srtp{};
  MMV_SECS_PARAMS secs{};
  // One row for each setting: the post, the function it must reach, and the values it must bring.
  // A row with fewer values than the function has arguments leaves the rest unchecked.
  const struct {
    std::function<uint32_t()> post;
    const char *name;
    std::vector<uint64_t> args;  // the leading arguments; pointers are not compared
  } cases[] = {
      {[&] { return v.SetARQCaps(h, 1); }, "MMVSetARQCaps", {0xA1, 1}},
      {[&] { return v.SetHARQCap(h, 7); }, "MMVSetHarqCap", {0xA1, 7}},
      {[&] { return v.SendFlowCtrlInd(h, 8); }, "MMVEncoderSendFlowCtrlInd", {0xA1, 8}},
      {[&] { return v.SendFlowCtrlReq(h, 9); }, "MMVEncoderSendFlowCtrlReq", {0xA1, 9}},
      {[&] { return v.SetSporadicAntiPkt(10); }, "MMVSetSporadicAntiPkt", {10}},
      {[&] { return v.SetH264CifEncFmt(11); }, "MMVSetH264CIFEncFmt", {11}},
      {[&] { return v.SetSecCloseTime(12); }, "MMVSetSecCloseTime", {12}},
      {[&] { return v.SetAuxDelayPktMode(13); }, "MMVSetAuxDelayPktMode", {13}},
      {[&] { return v.SetAirAuxMTU(h, 1200); }, "MMVSetAirAuxMTUValue", {0xA1, 1200}},
      {[&] { return v.SetRtpFlowCtrlMode(14); }, "MMVSetRtpFlowCtrlMode", {14}},
      {[&] { return v.SetDecArtifactFreezeCtrlMode(15); }, "MMVSetDecArtifactFreezeCtrlMode", {15}},
      {[&] { return v.SetLineBandWidth(16, 4096); }, "MMVSetLineBandWidth", {16, 4096}},
      {[&] { return v.SetAirConfState(17); }, "MMVSetConfState", {17}},
      {[&] { return v.SetSrtpSend(h, &srtp); }, "MMVEnableSrtpInfo", {0xA1}},
      {[&] { return v.SetSrtpRecv(nullptr, &srtp); }, "MMVEnableSrtpInfo", {0}},
      {[&] { return v.SetSecsSend(h, &secs); }, "MMVEnableSecsInfo", {0xA1, 0}},
      // Only the low 8 bits of the value travel.
      {[&] { return v.SetSecsRecv(h, 0x1234, &secs); }, "MMVEnableSecsInfo", {0xA1, 0x34}},
      {[&] { return v.SendKeyFrame(h); }, "MMVSendKeyFrame", {0xA1}},
      {[&] { return v.RecvTmmbr(h, 512); }, "MMVRecvTmmbr", {0xA1, 512}},
      // Shown (1) is not hidden (0), and the other way round.
      {[&] { return v.SetMouseHiddenState(h, 1); }, "MMVSetMouseHiddenState", {0xA1, 0}},
      {[&] { return v.SetMouseHiddenState(h, 0); }, "MMVSetMouseHiddenState", {0xA1, 1}},
      {[&] {
         // This setting returns nothing, so the row supplies the 0 that the loop expects.
         v.EnableNetAte(18);
         return 0u;
       },
       "MMVEnableNetAte",
       {18}},
      {[&] { return v.SetCabacEnableEx(h, 19); }, "MMVEnableCabacEncode", {0xA1, 19}},
      {[&] { return v.DisableSrtpSend(h); }, "MMVDisableSrtpSend", {0xA1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starting each row from an empty record makes Calls()[0] the call of this row.
    FakeReset();
    EXPECT_EQ(c.post(), 0u);
    ASSERT_TRUE(WaitUntil([this] { return FakeCount() >= 1; }));
    const mstest::MmvCall call = fake_.Calls()[0];
    EXPECT_EQ(call.name, c.name);
    for (size_t k = 0; k < c.args.size(); k++)
      EXPECT_EQ(call.args[k], c.args[k]) << "argument " << k;
  }
  // The SRTP and SECS direction flags follow their records.
  FakeReset();
  // The four posts are made in a known order, so calls[0] to calls[3] match them. Sending gives 1
  // and receiving 0. The flag is argument 2 for SRTP but argument 3 for SECS, which carries a
  // value right after the handle.
  v.SetSrtpSend(h, &srtp);
  v.SetSrtpRecv(h, &srtp);
  v.SetSecsSend(h, &secs);
  v.SetSecsRecv(h, 5, &secs);
  ASSERT_TRUE(WaitUntil([this] { return FakeCount() == 4; }));
  const auto calls = fake_.Calls();
  EXPECT_EQ(calls[0].args[2], 1u);
  EXPECT_EQ(calls[1].args[2], 0u);
  EXPECT_EQ(calls[2].args[3], 1u);
  EXPECT_EQ(calls[3].args[3], 0u);
}

TEST_F(VideoSettings, NullHandlesAreRefusedWhereTheSettingChecksThem)
{
  CVideo v(1);
  const std::function<uint32_t()> refused[] = {
      [&] { return v.SetARQCaps(nullptr, 1); },
      [&] { return v.SetHARQCap(nullptr, 1); },
      [&] { return v.SendFlowCtrlInd(nullptr, 1); },
      [&] { return v.SendFlowCtrlReq(nullptr, 1); },
      [&] { return v.SetAirAuxMTU(nullptr, 1); },
      [&] { return v.SendKeyFrame(nullptr); },
      [&] { return v.RecvTmmbr(nullptr, 1); },
      [&] { return v.SetCabacEnableEx(nullptr, 1); },
      [&] { return v.SetSrtpSend(nullptr, nullptr); },
  };
  for (const auto &post : refused)
    EXPECT_EQ(post(), 0xFFFFFFFFu);
  // Nine posts are refused but only eight log this text. In the last entry the record is null as
  // well, and the table in the test above has SetSrtpRecv accept a null handle when it comes with
  // a record.
  EXPECT_EQ(logs_.Count("handle PTR is Null.", 3), 8u);
  // A failed setting is logged on the message thread; the caller had its 0.
  FakeReset();
  fake_.SetResult("MMVRecvTmmbr", 3);
  fake_.SetResult("MMVSetConfState", 3);  // its result is not looked at
  EXPECT_EQ(v.RecvTmmbr(Handle(1), 1), 0u);
  EXPECT_EQ(v.SetAirConfState(1), 0u);
  ASSERT_TRUE(WaitUntil([this] { return FakeCount() == 2; }));
  // The result is logged after the library call has returned, so the call count alone is not
  // enough and the text gets a wait of its own.
  ASSERT_TRUE(WaitUntil([this] { return logs_.Count("MMVRecvTmmbr return failed.[3].") == 1; }));
  EXPECT_EQ(logs_.Count("MMVSetConfState return failed"), 0u);
}

}  // namespace

namespace {

TEST_F(VideoSettings, DirectSettingsCallTheLibraryOnTheCallersThreadAndAnswerItsResult)
{
  CVideo v(0);
  const MMV_HANDLE h = Handle(0xB2);
  uint32_t out = 0;
  int link = 0;
  const uint32_t caps[4] = {1, 2, 3, 4};
  // Turns an address into the 64-bit form in which the fake library records its arguments.
  const auto p = [](const void *ptr) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr));
  };
  const struct {
    std::function<uint32_t()> call;
    const char *name;
    std::vector<uint64_t> args;
  } cases[] = {
      {[&] { return v.SetBackgrounded(1); }, "MMVSetBackgrounded", {1}},
      {[&] { return v.GetNoStream(2, &out); }, "MMVGetNoStream", {2, p(&out)}},
      {[&] { return v.SetEncoderMaxCap(h, caps); }, "MMVSetEncoderMaxCap", {0xB2, 1, 2, 3, 4}},
      {[&] { return v.SetReqIdrUpdateDataWin(3); }, "MMVSetReqIdrUpdateDataWin", {3}},
      // The value comes before the link information.
      {[&] { return v.SetLinkedInfo(h, reinterpret_cast<MMV_LINK_INFO *>(&link), 4); },
       "MMVSetLinkedInfo",
       {0xB2, 4, p(&link)}},
      {[&] { return v.SetVideoSendECPkt(5); }, "MMVSetEnableECPkt", {5}},
      {[&] { return v.SetVideoAppState(6); }, "MMVSetAppState", {6}},
      {[&] { return v.SetNeedRemainFrame(h, 7, 8); }, "MMVSetNeedRemainFrame", {0xB2, 7, 8}},
      {[&] { return v.SetCabacEnable(9); }, "MMVSetCabacEnable", {9}},
      {[&] { return v.GetIsSupportH264HW(&out); }, "MMVGetIsSupportH264HW", {p(&out)}},
      {[&] { return v.VideoGetLvxvPolicy(); }, "MMVVideoGetLvxvPolicy", {}},
      {[&] { return v.VideoSetAndroidObjects(&out, nullptr, &link); },
       "MMVSetAndroidObjects",
       {p(&out), 0, p(&link)}},
      {[&] { return v.VideoGetEncoderCap(&out); }, "MMVGetEncoderCap", {p(&out)}},
      {[&] { return v.SetDesktopCaptureMouseShape(10); }, "MMVSetDesktopCaptureMouseShape", {10}},
      {[&] { return v.VideoSetBitmap(reinterpret_cast<const uint8_t *>(&out), 12, 2, 2); },
       "MMVSetBitmap",
       {p(&out), 12, 2, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeReset();
    // 6 differs from both 0 and 0xFFFFFFFF, so it can only have come from the library.
    fake_.SetResult(c.name, 6);
    EXPECT_EQ(c.call(), 6u);
    // No wait here, unlike the posted settings: the call must have been made when the method
    // returns.
    ASSERT_EQ(FakeCount(), 1u);  // already made, on this thread
    const mstest::MmvCall call = fake_.Calls()[0];
    EXPECT_EQ(call.name, c.name);
    for (size_t k = 0; k < c.args.size(); k++)
      EXPECT_EQ(call.args[k], c.args[k]) << "argument " << k;
  }
  EXPECT_EQ(logs_.Count("SetBackgrounded 1", 6), 1u);
  EXPECT_EQ(logs_.Count("SetReqIdrUpdateDataWin 3", 6), 1u);
  EXPECT_EQ(logs_.Count("MMVSetLinkedInfo Error, mmvRet: 6", 3), 1u);
}

}  // namespace

namespace {

// The last record a slot function received, with one argument beside it. Written on the message
// thread and read by the test once g_recordCalls has moved.
std::vector<unsigned char> g_record;
uint64_t g_recordArg;
std::atomic<int> g_recordCalls{0};

template <typename R>
void Keep(const R *p, uint64_t arg)
{
  g_record.assign(reinterpret_cast<const unsigned char *>(p),
                  reinterpret_cast<const unsigned char *>(p) + sizeof(R));
  g_recordArg = arg;
  // Counted last. The test reads the two globals above only after it sees the new count, and the
  // atomic step makes them visible to it.
  g_recordCalls.fetch_add(1);
}

TEST_F(VideoSettings, CodecAndFecRecordsAreBuiltFromTheCodec)
{
  SET_SLOT(MMVModifyCodec, (+[](MMV_HANDLE, MMV_CODEC *p, uint64_t s) -> uint32_t {
             Keep(p, s);
             return 0;
           }));
  SET_SLOT(MMVSetFecSend, (+[](MMV_HANDLE, MMV_FEC_PARAMS *p) -> int32_t {
             Keep(p, 1);
             return 0;
           }));
  SET_SLOT(MMVSetFecRecv, (+[](MMV_HANDLE, MMV_FEC_PARAMS *p) -> int32_t {
             Keep(p, 0);
             return 0;
           }));
  CVideo v(1);
  CMediaVideoCodec codec;
  codec.m_uiBitRate = 777;
  codec.m_strCodecName = "H264";
  // Elements 1, 2 and 3 end up as the two FEC payload types and the FEC type: 96, 97 and 2.
  // Element 0 is given a value that would show if the copy were off by one.
  const uint32_t block[4] = {0xAA, 96, 97, 2};
  std::memcpy(codec.m_auiEncoderBlock, block, sizeof(block));

  g_recordCalls.store(0);
  EXPECT_EQ(v.ModifyCodec(Handle(3), &codec, 0x80000001u), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_recordCalls.load() == 1; }));
  MMV_CODEC expected;
  // Built the same way as the open record: defaults first, then the codec's values over them.
  VideoCodecDefaults(reinterpret_cast<unsigned char *>(&expected), true);
  codec.Copy(&expected);
  ASSERT_EQ(g_record.size(), sizeof(expected));
  EXPECT_EQ(std::memcmp(g_record.data(), &expected, sizeof(expected)), 0);
  EXPECT_EQ(expected.uiBitRate, 777u);
  EXPECT_EQ(expected.fFecLossRate, 20.0f);  // a default the codec does not name
  EXPECT_EQ(g_recordArg, 0x80000001u);

  // Send comes first and makes the count 2, receive makes it 3, after the one call of ModifyCodec.
  // The two slot functions keep 1 and 0, so g_recordArg shows which of them was reached.
  for (uint64_t send : {1u, 0u}) {
    EXPECT_EQ(send ? v.SetFecSend(Handle(3), &codec) : v.SetFecRecv(Handle(3), &codec), 0u);
    ASSERT_TRUE(WaitUntil([send] { return g_recordCalls.load() == (send ? 2 : 3); }));
    MMV_FEC_PARAMS fec;
    ASSERT_EQ(g_record.size(), sizeof(fec));
    std::memcpy(&fec, g_record.data(), sizeof(fec));
    EXPECT_EQ(fec.uiFecPayloadType1, 96u);
    EXPECT_EQ(fec.uiFecPayloadType2, 97u);
    EXPECT_EQ(fec.uiFecType, 2u);
    EXPECT_EQ(g_recordArg, send);
  }
  // Two calls with a null codec and two with a null handle, which gives the two counts of 2 below.
  EXPECT_EQ(v.ModifyCodec(nullptr, &codec, 1), 0xFFFFFFFFu);
  EXPECT_EQ(v.ModifyCodec(Handle(3), nullptr, 1), 0xFFFFFFFFu);
  EXPECT_EQ(v.SetFecSend(Handle(3), nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(v.SetFecRecv(nullptr, &codec), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("pCodec PTR is Null.", 3), 2u);
  EXPECT_EQ(logs_.Count("handle PTR is Null.", 3), 2u);
}

}  // namespace

namespace {

// A bus whose queue is full: every post is refused.
uint32_t FullQueue(uint32_t, MediaAsynFunc, uint32_t, uint32_t, const void *, uint32_t, uint32_t)
{
  // Any post that meets this answer is lost, and the method that made it has to say so.
  return 1;
}

TEST_F(VideoSettings, APostTheBusRefusesIsAnsweredAsAFailure)
{
  CVideo v(1);
  const MMV_HANDLE h = Handle(0xC3);
  MMV_SRTP_PARAMS srtp{};
  MMV_SECS_PARAMS secs{};
  CMediaVideoCodec codec;
  CMediaVideoParams params;
  CIpAddr addr;
  addr.m_strAddr = "192.0.2.1";
  // All handles and records are valid here. A null one would also answer 0xFFFFFFFF, but before
  // the post, and then the log count below would fall short.
  const std::function<uint32_t()> posts[] = {
      [&] { return v.ModifyCodec(h, &codec, 1); },
      [&] { return v.SetFecSend(h, &codec); },
      [&] { return v.SetFecRecv(h, &codec); },
      [&] { return v.SetARQCaps(h, 1); },
      [&] { return v.SetHARQCap(h, 1); },
      [&] { return v.SendFlowCtrlInd(h, 1); },
      [&] { return v.SendFlowCtrlReq(h, 1); },
      [&] { return v.UpdateCodec(h, &params, 4); },
      [&] { return v.SetSporadicAntiPkt(1); },
      [&] { return v.SetH264CifEncFmt(1); },
      [&] { return v.SetSecCloseTime(1); },
      [&] { return v.SetAuxDelayPktMode(1); },
      [&] { return v.SetAirAuxMTU(h, 1200); },
      [&] { return v.SetRtpFlowCtrlMode(1); },
      [&] { return v.SetDecArtifactFreezeCtrlMode(1); },
      [&] { return v.SetLineBandWidth(1, 2); },
      [&] { return v.SetAirConfState(1); },
      [&] { return v.SetSrtpSend(h, &srtp); },
      [&] { return v.SetSrtpRecv(h, &srtp); },
      [&] { return v.SetSecsSend(h, &secs); },
      [&] { return v.SetSecsRecv(h, 1, &secs); },
      [&] { return v.DisableSrtpSend(h); },
      [&] { return v.DisableSrtpRecv(h); },
      [&] { return v.SendKeyFrame(h); },
      [&] { return v.RecvTmmbr(h, 1); },
      [&] { return v.SetRemoteIpAddr(h, addr); },
      [&] { return v.SetMouseHiddenState(h, 1); },
      [&] { return v.SetCabacEnableEx(h, 1); },
  };
  CVideo::SetSendMsgToSelfCallBack(&FullQueue);
  size_t i = 0;
  for (const auto &post : posts) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(post(), 0xFFFFFFFFu);
  }
  v.EnableNetAte(1);  // no result to give; logged like the others
  // The 28 posts in the list and EnableNetAte make 29 messages. EnableNetAte cannot return a
  // failure, so its log line is the only sign.
  EXPECT_EQ(logs_.Count("err>video Asyn msg send fail!", 3), std::size(posts) + 1);
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  // Nothing reached the library.
  FakeReset();
  // A refused post that had been held back would run before this one and be the first call
  // recorded.
  EXPECT_EQ(v.SendKeyFrame(h), 0u);
  ASSERT_TRUE(WaitUntil([this] { return FakeCount() == 1; }));
  EXPECT_EQ(fake_.Calls()[0].name, "MMVSendKeyFrame");
}

// The slot function cannot capture, so the device record and handle it receives are left in
// globals. The count is raised last and tells the test they are ready.
std::atomic<int> g_deviceCalls{0};
MMV_DEVICE g_device;
MMV_HANDLE g_deviceHandle;

// The touch words as the variadic call delivers them.
std::atomic<int> g_touches{0};
int32_t g_touch[3];
// Reads the arguments as int32_t and then uint32_t. va_arg cannot check types, so the caller must
// pass exactly these after the event.
uint32_t Touch(int32_t iEvent, ...)
{
  va_list ap;
  va_start(ap, iEvent);
  g_touch[0] = iEvent;
  g_touch[1] = va_arg(ap, int32_t);
  g_touch[2] = static_cast<int32_t>(va_arg(ap, uint32_t));
  va_end(ap);
  g_touches.fetch_add(1);
  return 0;
}

TEST_F(VideoSettings, TheDeviceAndLocalLoopWorkersReachTheLibraryWithTheirBlocks)
{
  SET_SLOT(MMVModifyDevice, (+[](MMV_HANDLE hMmv, MMV_DEVICE *p) -> uint32_t {
             g_deviceHandle = hMmv;
             g_device = *p;
             g_deviceCalls.fetch_add(1);
             return 4;
           }));
  MMV_DEVICE device;
  std::memset(&device, 0, sizeof(device));
  device.uiFlag = 4;
  // Needs more than 32 bits, so a cut on the way through the queue would show.
  device.uiDeviceId = 0x100000002ull;
  device.uiVideoOrient = 270;
  std::snprintf(device.acFileInName, sizeof(device.acFileInName), "/sdcard/picture.yuv");
  device.uniDeviceId = 0x7FFFFFFF;
  const MMV_HANDLE h = Handle(kWideHandle);
  ASSERT_EQ(VideoPostRecord(&CVideo::vidModifyDevice, h, &device, sizeof(device), 0), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_deviceCalls.load() == 1; }));
  EXPECT_EQ(g_deviceHandle, h);
  EXPECT_EQ(g_device.uiFlag, 4u);
  EXPECT_EQ(g_device.uiDeviceId, 0x100000002ull);
  EXPECT_EQ(g_device.uiVideoOrient, 270u);
  EXPECT_STREQ(g_device.acFileInName, "/sdcard/picture.yuv");
  EXPECT_EQ(g_device.uniDeviceId, 0x7FFFFFFFu);
  // The count rises inside the library function, but its answer 4 is logged only after it returns,
  // so the log needs a separate wait.
  ASSERT_TRUE(WaitUntil([this] { return logs_.Count("MMVModifyDevice return failed.[4].", 3); }));

  // The local loop's value is the message's first integer.
  FakeReset();
  fake_.SetResult("MMVSetLocalLoopInConf", 1);
  // The post takes the value before the handle, while the library gets the handle first. Bit 31 in
  // the value shows that it is passed on unchanged.
  ASSERT_EQ(VideoPostHandle(&CVideo::vidSetLocalLoopInConf, 0x80000001u, Handle(0xD4)), 0u);
  ASSERT_TRUE(WaitUntil([this] { return FakeCount() == 1; }));
  const mstest::MmvCall call = fake_.Calls()[0];
  EXPECT_EQ(call.name, "MMVSetLocalLoopInConf");
  EXPECT_EQ(call.args[0], 0xD4u);
  EXPECT_EQ(call.args[1], 0x80000001u);
  ASSERT_TRUE(
      WaitUntil([this] { return logs_.Count("MMVSetLocalLoopInConf return failed.[1].", 3); }));

  // An empty slot is logged on the message thread and the next message still runs.
  SET_SLOT(MMVSetLocalLoopInConf, nullptr);
  ASSERT_EQ(VideoPostHandle(&CVideo::vidSetLocalLoopInConf, 1, Handle(0xD4)), 0u);
  ASSERT_EQ(VideoPostRecord(&CVideo::vidModifyDevice, h, &device, sizeof(device), 0), 0u);
  // The second device call proves that the thread went on after the empty slot. Since messages run
  // in order, the text about that slot must also be in the log by now.
  ASSERT_TRUE(WaitUntil([] { return g_deviceCalls.load() == 2; }));
  EXPECT_EQ(logs_.Count("function: [MMVSetLocalLoopInConf] not found", 3), 1u);
}

TEST_F(VideoSettings, TouchEventAndDesktopCapturePortKeepTheCallersValues)
{
  CVideo v(0);
  // The port travels bit for bit as the first coordinate after a null capture handle.
  fake_.SetResult("MMVVideoSetWindowsDesktopCapturePort", 0xF0000004u);
  // Called on the caller's thread: the library's answer is returned, and the call is counted
  // without a wait.
  EXPECT_EQ(v.VideoSetWindowsDesktopCapturePort(0x80000005u), 0xF0000004u);
  ASSERT_EQ(FakeCount(), 1u);
  const mstest::MmvCall call = fake_.Calls()[0];
  EXPECT_EQ(call.name, "MMVVideoSetWindowsDesktopCapturePort");
  EXPECT_EQ(call.args[0], 0u);
  // The coordinate may be recorded sign-extended, so only its low 32 bits are compared with the
  // port.
  EXPECT_EQ(static_cast<uint32_t>(call.args[1]), 0x80000005u);
  EXPECT_EQ(call.args[2], 0u);
  EXPECT_EQ(call.args[3], 0u);
  EXPECT_EQ(call.args[4], 0u);

  SET_SLOT(MMVideoTouchEvent, &Touch);
  // The argument types are exactly those Touch reads back. One value is negative and the other has
  // its top bit set, so any change of width or sign would show.
  v.VideoTouchEvent(2, int32_t{-7}, 0x80000000u);
  ASSERT_EQ(g_touches.load(), 1);
  EXPECT_EQ(g_touch[0], 2);
  EXPECT_EQ(g_touch[1], -7);
  EXPECT_EQ(static_cast<uint32_t>(g_touch[2]), 0x80000000u);

  // Empty slots: nothing is called, the port answers 0.
  SET_SLOT(MMVideoTouchEvent, nullptr);
  SET_SLOT(MMVVideoSetWindowsDesktopCapturePort, nullptr);
  // The coordinates can be left out here because nothing reads them when the slot is empty.
  v.VideoTouchEvent(1);
  EXPECT_EQ(v.VideoSetWindowsDesktopCapturePort(1), 0u);
  EXPECT_EQ(g_touches.load(), 1);
  EXPECT_EQ(logs_.Count("function: [MMVideoTouchEvent] not found", 3), 1u);
  EXPECT_EQ(logs_.Count("function: [MMVVideoSetWindowsDesktopCapturePort] not found", 3), 1u);
}

}  // namespace

namespace {

// Rebuilds the channel record from the kept bytes. Call it only after waiting for g_recordCalls,
// or it may return the record of an earlier call.
MMV_CHAN_PARAMS ChanRecord()
{
  MMV_CHAN_PARAMS st;
  EXPECT_EQ(g_record.size(), sizeof(st));
  std::memcpy(&st, g_record.data(), sizeof(st));
  return st;
}

TEST_F(VideoSettings, UpdateCodecBuildsTheChannelRecordOfTheChosenCodec)
{
  SET_SLOT(MMVUpdateChanParams, (+[](MMV_HANDLE, MMV_CHAN_PARAMS *p, uint32_t d) -> uint32_t {
             Keep(p, d);
             return 0;
           }));
  CVideo v(1);
  CMediaVideoParams params;
  // Elements 2 and 3 of the settings come out as bEnableTmmbr and bVideoRateSubAux, so 7 and 8 are
  // told apart there.
  params.m_auiChannelSettings[2] = 7;
  params.m_auiChannelSettings[3] = 8;
  CMediaVideoCodec &enc = params.m_stEncoder;
  enc.m_strCodecName = "H264";
  enc.m_uiPayloadType = 106;
  enc.m_uiStreamSrcType = 4;
  enc.m_uiFrameRate = 25;
  enc.m_uiBitRate = 512;
  enc.m_uiEncWidth = 640;
  enc.m_uiEncHeight = 360;
  enc.m_uiMinBitRate = 100;
  enc.m_uiMaxBitRate = 900;
  enc.m_uiMinFrameRate = 5;
  enc.m_usLevel = 0x1F;
  // The two halves are joined into one 64-bit word with this one at the bottom: 0x22 << 32 | 0x11
  // = 0x2200000011.
  enc.m_uiKeySetting = 0x11;
  enc.m_uiKeySettingHigh = 0x22;
  enc.m_uiVirtualFlag = 0x44;
  enc.m_uiLineBandwidth = 0x33;
  // Two entries are in use, so entry 1 must be copied and entry 2 must stay zero in the record.
  enc.m_uiExtensionCount = 2;
  for (int i = 0; i < 32; i++)
    enc.m_aucExtensions[1][i] = static_cast<uint8_t>(0x80 + i);
  CMediaVideoCodec &dec = params.m_stDecoder;
  dec.m_strCodecName = std::string(40, 'N');  // 30 characters travel
  dec.m_uiPayloadType = 107;
  dec.m_uiStreamSrcType = 3;
  dec.m_uiEncryptDataRate = 800;

  g_recordCalls.store(0);
  // Both direction bits: the encoder is taken.
  ASSERT_EQ(v.UpdateCodec(Handle(5), &params, 12), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_recordCalls.load() == 1; }));
  MMV_CHAN_PARAMS st = ChanRecord();
  EXPECT_EQ(g_recordArg, 12u);
  // The name "H264" and payload type 106 are set, but for a source of type 4 they are left out of
  // the record.
  EXPECT_EQ(st.acCodecName[0], '\0');
  EXPECT_EQ(st.uiPayloadType, 0u);
  EXPECT_EQ(st.uiEncWidth, 640u);
  EXPECT_EQ(st.uiEncHeight, 360u);
  EXPECT_EQ(st.usFrameRate, 25u);
  EXPECT_EQ(st.uiBitRate, 512u);
  EXPECT_EQ(st.uiMinBitRate, 100u);
  EXPECT_EQ(st.uiMaxBitRate, 900u);
  EXPECT_EQ(st.uiMinFrameRate, 5u);
  EXPECT_EQ(st.usProfileLevel, 0x1Fu);
  EXPECT_EQ(st.ulAuxFormatCap, 0x2200000011ull);
  EXPECT_EQ(st.bVideoRateSubAux, 8u);
  EXPECT_EQ(st.bEnableTmmbr, 7u);
  EXPECT_EQ(st.uiLineBandwidth, 0x33u);  // the upper half of the virtual-device word
  EXPECT_EQ(st.uiResolutionAdjNum, 2u);
  // An entry has 32 bytes in the codec; 24 of them are compared with the record's entry.
  EXPECT_EQ(std::memcmp(&st.astResolution[1], enc.m_aucExtensions[1], 24), 0);
  const MMV_RESOLUTION zero{};
  EXPECT_EQ(std::memcmp(&st.astResolution[2], &zero, sizeof(zero)), 0);
  // The mode follows the source type: 3 stays 3, while types 4 and 5 both give 5.
  EXPECT_EQ(st.uiMode, 5u);

  // The decoder of a type-3 source: its name and payload type, and its encrypted rate.
  ASSERT_EQ(v.UpdateCodec(Handle(5), &params, 8), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_recordCalls.load() == 2; }));
  st = ChanRecord();
  EXPECT_EQ(std::string(st.acCodecName), std::string(30, 'N'));
  EXPECT_EQ(st.uiPayloadType, 107u);
  // For a source of type 3 the bit rate comes from m_uiEncryptDataRate instead of m_uiBitRate.
  EXPECT_EQ(st.uiBitRate, 800u);
  EXPECT_EQ(st.uiMode, 3u);
  EXPECT_EQ(logs_.Count("Update Encypt data rate: 800", 7), 1u);

  dec.m_uiStreamSrcType = 5;
  dec.m_uiExtensionCount = 9;  // more than the record holds
  ASSERT_EQ(v.UpdateCodec(Handle(5), &params, 8), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_recordCalls.load() == 3; }));
  st = ChanRecord();
  EXPECT_EQ(st.acCodecName[0], '\0');
  EXPECT_EQ(st.uiMode, 5u);
  // The count is limited to 4, so the 9 asked for cannot run past the record's array.
  EXPECT_EQ(st.uiResolutionAdjNum, 4u);

  // Direction 1 contains neither the encoder bit 4 nor the decoder bit 8, so there is no codec to
  // take.
  EXPECT_EQ(v.UpdateCodec(Handle(5), &params, 1), 0xFFFFFFFFu);
  EXPECT_EQ(v.UpdateCodec(nullptr, &params, 4), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("invalid iDirection:1", 3), 1u);
  // Logged first, also for the refused direction (and once for 12).
  EXPECT_EQ(logs_.Count("iDirection:1", 6), 2u);
  // The text for 12 begins with the text for 1, which is how the count above comes to 2.
  EXPECT_EQ(logs_.Count("iDirection:12", 6), 1u);
  EXPECT_EQ(logs_.Count("handle PTR is Null.", 3), 1u);
  // Still 3: neither refused update reached the library.
  EXPECT_EQ(g_recordCalls.load(), 3);
}

TEST_F(VideoSettings, TheRemoteAddressRecordHoldsTheTextAndBothPorts)
{
  SET_SLOT(MMVSetRemoteAddr, (+[](MMV_HANDLE h, MMV_TRANS_PARAMS *p) -> uint32_t {
             Keep(p, reinterpret_cast<uintptr_t>(h));
             return 3;
           }));
  CVideo v(1);
  CIpAddr addr;
  // The family must leave no trace: the expected record is zero everywhere except in the text and
  // the two ports.
  addr.m_uiFamily = 23;
  addr.m_strAddr = std::string(45, 'a');  // 39 characters and the zero travel
  addr.m_usRtpPort = 6000;
  // Not the RTP port plus one, so a port that was worked out instead of copied would be noticed.
  addr.m_usRtcpPort = 6003;
  g_recordCalls.store(0);
  // A null handle is posted too; the library answers it.
  ASSERT_EQ(v.SetRemoteIpAddr(nullptr, addr), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_recordCalls.load() == 1; }));
  MMV_TRANS_PARAMS expected;
  std::memset(&expected, 0, sizeof(expected));
  // Only 39 of the 45 characters are expected. The byte after them stays 0 from the memset above
  // and ends the text.
  std::memset(expected.acRemoteIp, 'a', 39);
  expected.usRemotePort = 6000;
  expected.usRsv96 = 6003;
  ASSERT_EQ(g_record.size(), sizeof(expected));
  EXPECT_EQ(std::memcmp(g_record.data(), &expected, sizeof(expected)), 0);
  EXPECT_EQ(g_recordArg, 0u);
  // The record is kept before the library function returns its 3, so the message may come a little
  // later than the count.
  ASSERT_TRUE(WaitUntil([this] { return logs_.Count("MMVSetRemoteAddr return failed.[3].", 3); }));
}

}  // namespace
