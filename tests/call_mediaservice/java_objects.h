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

// The JNI entry's result; loading the class loads the library from the library path,
// the one the service bound.
inline int HandOverJavaObjects()
{
  JNIEnv *env = corvane_test::Env();
  jclass contextClass = env->FindClass("android/content/Context");
  jobject context = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
  jclass sdk = env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni");
  if (sdk == nullptr) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    return -1;
  }
  jobject caller = env->NewObject(sdk, env->GetMethodID(sdk, "<init>", "()V"));
  jint result = env->CallIntMethod(
      caller, env->GetMethodID(sdk, "corvaneSetAndroidObject", "(Landroid/content/Context;)I"),
      context);
  env->DeleteLocalRef(caller);
  env->DeleteLocalRef(sdk);
  env->DeleteLocalRef(contextClass);
  return result;
}

// Up to a serving message thread with the post-a-worker hook; the library logs into
// the directory given.
inline void BringUpRealVideo(std::string strLogDir, LogCapture &log)
{
  ASSERT_EQ(MediaLoadVideo(), 0u) << log.All();
  ASSERT_EQ(HandOverJavaObjects(), 0);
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
