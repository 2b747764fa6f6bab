// The real video call library in the test's Java VM: bound by its bare name, handed the
// application's context through its JNI entry, initialised, and served by the message
// thread; and taken down again.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_video.h"
#include "jvm_fixture.h"
#include "media_bind.h"
#include "media_msg.h"
#include "media_video.h"
#include "wait_until.h"

namespace mstest {

// Up to a serving message thread with the post-a-worker hook; the library logs into
// the directory given.
inline void BringUpRealVideo(std::string strLogDir, LogCapture &log)
{
  ASSERT_EQ(MediaLoadVideo(), 0u) << log.All();
  ASSERT_EQ(corvane_test::CallJniEntry(), 0);
  MMV_INIT_PARAMS init = {&strLogDir[0]};
  ASSERT_EQ(MEDIA_MMV(MMVInit)(&init), 0u) << log.All();
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  ASSERT_EQ(MediaServiceGlobal()->m_pMediaMsg->Start(), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_SERVING; }));
}

inline void TakeDownRealVideo()
{
  EXPECT_EQ(MediaServiceGlobal()->m_pMediaMsg->Finish(), 0u);
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  if (auto pfnExit = MEDIA_MMV(MMVExit))
    pfnExit();
  EXPECT_EQ(MediaUnloadVideo(), 0u);
}

}  // namespace mstest
