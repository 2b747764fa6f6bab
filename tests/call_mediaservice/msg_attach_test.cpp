// The message thread started while the bus daemon is down: its attach fails and the
// thread ends; a stop joins it, and a start once the daemon runs starts a thread that
// serves. The daemon is started by the test itself, so this is a program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_video.h"
#include "media_msg.h"
#include "wait_until.h"

namespace {

using mstest::WaitUntil;

std::atomic<uint32_t> g_ran{0};

void Worker(uint32_t p2, uint32_t, void *)
{
  g_ran.store(p2);
}

uint32_t Post(uint32_t p2)
{
  return MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_VIDEO_ASYN_CALL, Worker, p2, 0, nullptr, 0,
                                        MEDIA_MID_VIDEO);
}

TEST(MediaMsgAttach, AStartAfterAFailedAttachStartsAThreadThatServes)
{
  mstest::LogCapture logs;
  CMediaMsg &msg = *MediaServiceGlobal()->m_pMediaMsg;
  ASSERT_FALSE(XPAL_MSGP_IsRuning());

  // The attach fails at once without the daemon; the thread ends by itself.
  ASSERT_EQ(msg.Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_ENDED; }));
  EXPECT_EQ(logs.Count("XPAL_MSG_Init err:"), 1u) << logs.All();
  EXPECT_EQ(Post(1), 1u);
  // The exit message cannot be sent, but the ended thread is joined and forgotten.
  EXPECT_NE(msg.Finish(), 0u);
  EXPECT_EQ(g_stMainMediaThread, pthread_t{});
  EXPECT_EQ(logs.Count("MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed"), 1u);

  // A start that finds the handle of an ended thread does not trust it.
  ASSERT_EQ(msg.Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_ENDED; }));
  EXPECT_EQ(logs.Count("XPAL_MSG_Init err:"), 2u);
  std::atomic<uint32_t> daemonResult{1};
  std::thread daemon([&] { daemonResult.store(XPAL_MSGP_Main()); });
  ASSERT_TRUE(WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }));
  ASSERT_EQ(msg.Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
  EXPECT_EQ(g_uiMainMediaPhase.load(), MEDIA_MSG_THREAD_SERVING);
  ASSERT_EQ(Post(2), 0u);
  EXPECT_TRUE(WaitUntil([] { return g_ran.load() == 2; }));
  EXPECT_EQ(msg.Finish(), 0u);
  EXPECT_EQ(g_stMainMediaThread, pthread_t{});
  EXPECT_EQ(logs.Count("XPAL_MSG_Init ok"), 1u);

  EXPECT_EQ(XPAL_MSGP_Uninit(), 0u);
  daemon.join();
  EXPECT_EQ(daemonResult.load(), 0u);
}

}  // namespace
