// The RTP keep-alive thread of a video channel: when it starts, the packets of its
// schedule counted in ticks (a tick hook of the test's stands in for the 50 ms sleep),
// and its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_bind.h"
#include "media_video.h"
#include "wait_until.h"

namespace {

std::atomic<uint32_t> g_ticks{0};
std::atomic<uint32_t> g_tickLimit{0};
std::atomic<uint32_t> g_tickMs{0};
std::mutex g_sendMu;
std::vector<uint32_t> g_sendTicks;
std::vector<MMV_MEDIA_SOCKET *> g_sendSockets;

// Counts ticks without sleeping up to the limit, then idles.
void CountingTick(uint32_t uiMs)
{
  g_tickMs.store(uiMs);
  if (g_ticks.load() < g_tickLimit.load())
    g_ticks.fetch_add(1);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecordingSend(MMV_MEDIA_SOCKET *pstSocket)
{
  std::lock_guard<std::mutex> lock(g_sendMu);
  g_sendTicks.push_back(g_ticks.load());
  g_sendSockets.push_back(pstSocket);
}

bool WaitForTicks(uint32_t n)
{
  return mstest::WaitUntil([n] { return g_ticks.load() >= n; });
}

// The packets of the schedule before the given tick: every 20 ticks up to tick 600,
// then every `each` ticks; none after the first phase when `each` is 0.
std::vector<uint32_t> Schedule(uint32_t each, uint32_t before)
{
  std::vector<uint32_t> ticks;
  for (uint32_t t = 0; t <= 600 && t < before; t += 20)
    ticks.push_back(t);
  for (uint64_t t = 600ull + each; each != 0 && t < before; t += each)
    ticks.push_back(static_cast<uint32_t>(t));
  return ticks;
}

class KeepAlive : public ::testing::Test {
 protected:
  void SetUp() override
  {
    oldTick_ = g_pfnKeepAliveTick;
    g_pfnKeepAliveTick = CountingTick;
    __atomic_store_n(&g_stMmvFuncTable.MMVSendEmptyPacket, &RecordingSend, __ATOMIC_RELEASE);
    video_.m_pPreOpenHandle = reinterpret_cast<MMV_MEDIA_SOCKET *>(&socket_);
    Reset(0);
  }
  void TearDown() override
  {
    video_.vidStopRTPKeepAliveThread();
    video_.m_pPreOpenHandle = nullptr;
    __atomic_store_n(&g_stMmvFuncTable.MMVSendEmptyPacket, nullptr, __ATOMIC_RELEASE);
    g_pfnKeepAliveTick = oldTick_;
  }
  static void Reset(uint32_t limit)
  {
    g_ticks.store(0);
    g_tickLimit.store(limit);
    std::lock_guard<std::mutex> lock(g_sendMu);
    g_sendTicks.clear();
    g_sendSockets.clear();
  }
  static std::vector<uint32_t> SentBefore(uint32_t limit)
  {
    std::lock_guard<std::mutex> lock(g_sendMu);
    std::vector<uint32_t> sent;
    for (uint32_t t : g_sendTicks)
      if (t < limit)
        sent.push_back(t);
    return sent;
  }

  mstest::LogCapture logs_;
  CVideo video_{1};
  uint64_t socket_ = 0;
  void (*oldTick_)(uint32_t) = nullptr;
};

TEST_F(KeepAlive, StartsOnlyWithAPeriodAndPreOpenedSocketsAndOnlyOnce)
{
  struct Case {
    uint32_t period;
    bool sockets;
  } refused[] = {{0, true}, {15, false}};
  for (const Case &c : refused) {
    SCOPED_TRACE(c.period);
    video_.m_uiKeepAliveTime.store(c.period);
    video_.m_pPreOpenHandle = c.sockets ? reinterpret_cast<MMV_MEDIA_SOCKET *>(&socket_) : nullptr;
    video_.vidStartRTPKeepAliveThread();
    EXPECT_EQ(video_.m_hKeepAliveThread, pthread_t{});
    EXPECT_EQ(video_.m_bKeepAliveStop.load(), 1u);
  }
  video_.m_pPreOpenHandle = reinterpret_cast<MMV_MEDIA_SOCKET *>(&socket_);
  video_.m_uiKeepAliveTime.store(15);
  Reset(1);
  video_.vidStartRTPKeepAliveThread();
  pthread_t running = video_.m_hKeepAliveThread;
  EXPECT_NE(running, pthread_t{});
  ASSERT_TRUE(WaitForTicks(1));
  video_.vidStartRTPKeepAliveThread();
  EXPECT_EQ(video_.m_hKeepAliveThread, running);
  video_.vidStopRTPKeepAliveThread();
  EXPECT_EQ(video_.m_hKeepAliveThread, pthread_t{});
  EXPECT_EQ(SentBefore(1), std::vector<uint32_t>{0});
  EXPECT_EQ(logs_.Count("keepalive timer=15"), 1u);
  EXPECT_EQ(g_tickMs.load(), 50u);
  std::lock_guard<std::mutex> lock(g_sendMu);
  for (MMV_MEDIA_SOCKET *s : g_sendSockets)
    EXPECT_EQ(s, reinterpret_cast<MMV_MEDIA_SOCKET *>(&socket_));
}

TEST_F(KeepAlive, SendsOnceASecondForThirtySecondsThenOncePerPeriod)
{
  // Each start after a stop begins again with the first phase.
  struct Case {
    uint32_t period;  // seconds
    uint32_t each;    // ticks per period
    uint32_t ticks;   // how far the schedule is followed
  } cases[] = {
      {1, 20, 600 + 3 * 20 + 1},
      {15, 300, 600 + 3 * 300 + 1},
      {4294968, 14, 600 + 3 * 14 + 1},  // period x 1000 wraps to 704
      {536870912, 0, 600 + 2000},       // period x 1000 wraps to 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.period);
    video_.m_uiKeepAliveTime.store(c.period);
    Reset(c.ticks);
    video_.vidStartRTPKeepAliveThread();
    ASSERT_TRUE(WaitForTicks(c.ticks));
    video_.vidStopRTPKeepAliveThread();
    EXPECT_EQ(SentBefore(c.ticks), Schedule(c.each, c.ticks));
  }
}

TEST_F(KeepAlive, AnUnboundSendIsLoggedAtEachTick)
{
  __atomic_store_n(&g_stMmvFuncTable.MMVSendEmptyPacket, nullptr, __ATOMIC_RELEASE);
  video_.m_uiKeepAliveTime.store(1);
  Reset(41);
  video_.vidStartRTPKeepAliveThread();
  ASSERT_TRUE(WaitForTicks(41));
  video_.vidStopRTPKeepAliveThread();
  EXPECT_EQ(logs_.Count("function: [MMVSendEmptyPacket] not found"), 3u) << logs_.All();
  EXPECT_EQ(CVideo::vidEmptySendThreadProcess(nullptr), nullptr);
  EXPECT_EQ(logs_.Count("pvParam PTR is Null."), 1u);
}

TEST_F(KeepAlive, AStopRightAfterTheStartEndsTheThreadWithinATick)
{
  // The real 50 ms tick.
  g_pfnKeepAliveTick = oldTick_;
  video_.m_uiKeepAliveTime.store(15);
  video_.vidStartRTPKeepAliveThread();
  ASSERT_NE(video_.m_hKeepAliveThread, pthread_t{});
  video_.vidStopRTPKeepAliveThread();
  EXPECT_EQ(video_.m_hKeepAliveThread, pthread_t{});
  std::lock_guard<std::mutex> lock(g_sendMu);
  EXPECT_LE(g_sendTicks.size(), 1u);
}

}  // namespace
