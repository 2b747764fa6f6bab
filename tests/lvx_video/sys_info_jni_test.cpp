#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane_platform.h"
#include "jvm_attach.h"
#include "android_log_sink.h"
#include "jvm_fixture.h"
#include "lvx_v_globals.h"
#include "sys_info_get_wrapper.h"
#include "thread_wrapper.h"
#include "trace_sink.h"

namespace {

using lvx_engine::SysInfoGetAndroid;
using lvx_engine::SysInfoGetWrapper;

constexpr char kDeviceInfo[] = "com/corvane/videoengine/DeviceInfo";

using lvx_test::AndroidLog;

class SysInfoJniTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(corvane_test::Jvm(), nullptr);
  }
  void TearDown() override
  {
    // The bound objects are process-wide, so they are released after each test to keep them from
    // the next one.
    SysInfoGetAndroid::SetAndroidObjects(nullptr, nullptr);
  }
  void *Vm()
  {
    return corvane_test::Jvm();
  }
  // Reads a static counter of the Java class. It keeps its value between tests, so compare it with
  // an earlier reading.
  int Calls(const char *counter)
  {
    return corvane_test::GetStaticInt(kDeviceInfo, counter);
  }

  AndroidLog log_;
  int context_ = 0;  // the application context is only kept, never used
};

TEST_F(SysInfoJniTest, ReleaseWithoutObjectsLogsOnlyTheEntry)
{
  EXPECT_EQ(SysInfoGetAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  const std::vector<std::string> lines = log_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("4 [sys_info_get_android.cpp:SetAndroidObjects]("), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("): Enter. javaVM=(nil) javaContext=(nil)"), std::string::npos)
      << lines[0];
}

// One sequence, since the answers are cached process-wide.
TEST_F(SysInfoJniTest, CoreQueriesCacheOnlyRealAnswers)
{
  // Has to come before the objects are set, while there is nothing to ask and nothing cached.
  EXPECT_EQ(SysInfoGetAndroid::NumOfCpuCores(), 0);  // no VM yet
  ASSERT_EQ(SysInfoGetAndroid::SetAndroidObjects(Vm(), &context_), 0);

  corvane_test::SetStaticInt(kDeviceInfo, "numberOfCPUCores", -1);
  const int before = Calls("numberOfCPUCoresCalls");
  // The -1 from Java is reported as 0 and not stored, so the next query goes to Java again.
  EXPECT_EQ(SysInfoGetAndroid::NumOfCpuCores(), 0);
  EXPECT_EQ(log_.Count("Get NumCpuCore failed"), 1);
  corvane_test::SetStaticInt(kDeviceInfo, "numberOfCPUCores", 8);
  EXPECT_EQ(SysInfoGetAndroid::NumOfCpuCores(), 8);  // asked again
  EXPECT_EQ(SysInfoGetAndroid::NumOfCpuCores(), 8);  // from the cache
  // Three queries but two calls: the failed one and the first that gave 8.
  EXPECT_EQ(Calls("numberOfCPUCoresCalls"), before + 2);

  // A native thread that is not attached gets attached, and stays so.
  corvane_test::SetStaticInt(kDeviceInfo, "numAvailableCores", 6);
  int available = 0;
  bool attachedAfter = false;
  std::thread native([&] {
    available = SysInfoGetAndroid::NumOfAvailableCpuCores();
    JNIEnv *env = nullptr;
    JavaVM *vm = corvane_test::Jvm();
    // GetEnv gives JNI_OK only on an attached thread, so this shows that the query left the
    // attachment in place.
    attachedAfter = vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) == JNI_OK;
    // JNI requires an attached native thread to detach before it exits.
    vm->DetachCurrentThread();
  });
  native.join();
  EXPECT_EQ(available, 6);
  EXPECT_TRUE(attachedAfter);

  // Released: the cached answers stay.
  EXPECT_EQ(SysInfoGetAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  EXPECT_EQ(SysInfoGetAndroid::NumOfCpuCores(), 8);
  EXPECT_EQ(SysInfoGetAndroid::NumOfAvailableCpuCores(), 6);
}

TEST_F(SysInfoJniTest, PropertiesAreReadUntilTheyHaveAValue)
{
  // Starts with no properties, so the first reads find nothing; those empty answers must not be
  // cached, or 29 would not appear below.
  CorvanePlatform_ClearProperties();
  EXPECT_EQ(SysInfoGetAndroid::SdkVersion(), 0);
  EXPECT_STREQ(SysInfoGetAndroid::ProductModel(), "");
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  CorvanePlatform_SetProperty("ro.board.platform", "kona");
  CorvanePlatform_SetProperty("ro.product.manufacturer", "Maker");
  CorvanePlatform_SetProperty("ro.product.model", "Phone 1");
  EXPECT_EQ(SysInfoGetAndroid::SdkVersion(), 29);
  EXPECT_STREQ(SysInfoGetAndroid::BoardPlatform(), "kona");
  EXPECT_STREQ(SysInfoGetAndroid::ProductManufacturer(), "Maker");
  EXPECT_STREQ(SysInfoGetAndroid::ProductModel(), "Phone 1");
  CorvanePlatform_SetProperty("ro.build.version.sdk", "31");
  CorvanePlatform_SetProperty("ro.product.model", "Phone 2");
  EXPECT_EQ(SysInfoGetAndroid::SdkVersion(), 29);  // cached
  EXPECT_STREQ(SysInfoGetAndroid::ProductModel(), "Phone 1");
  CorvanePlatform_ClearProperties();
}

TEST_F(SysInfoJniTest, AppStateIsOneProcessWideValue)
{
  std::unique_ptr<SysInfoGetWrapper> a(SysInfoGetWrapper::CreateSysInfoGet());
  std::unique_ptr<SysInfoGetWrapper> b(SysInfoGetWrapper::CreateSysInfoGet());
  EXPECT_EQ(a->SetAppState(2), 0);
  unsigned char state = 0;
  // Written through one object and read through the other, so the value cannot belong to either.
  EXPECT_EQ(b->GetAppState(&state), 0);
  EXPECT_EQ(state, 2);
  // The state outlives both objects, so it is put back to 0 for later tests.
  a->SetAppState(0);
}

// Engine threads check at their end whether they are still attached.
class ThreadDetachTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    // The engine's global VM pointer, which AttachOnce uses on the new thread. It is set before a
    // thread starts and cleared in TearDown.
    g_JavaVM = corvane_test::Jvm();
  }
  void TearDown() override
  {
    g_JavaVM = nullptr;
    TracedTest::TearDown();
  }

  // Attaches and leaves it at that, so the detaching is up to the engine's thread code. Returning
  // 0 ends the thread after this one call.
  static int AttachOnce(void *)
  {
    JNIEnv *env = nullptr;
    lvx_engine::AttachCurrentThreadToJvm(g_JavaVM, &env);
    return 0;
  }
  static int Once(void *)
  {
    return 0;
  }

  // Starts a thread and waits for its stop message before calling Stop, so the run function ends
  // by itself and the end-of-thread check has run. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  void RunThread(lvx_engine::ThreadRunFunction run, const char *name)
  {
    std::unique_ptr<lvx_engine::ThreadWrapper> thread(
        lvx_engine::ThreadWrapper::CreateThread(run, nullptr, lvx_engine::kNormalPriority, name));
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id));
    ASSERT_TRUE(sink_.WaitFor(std::string("THREAD:Thread with name:") + name + " stopped"));
    ASSERT_TRUE(thread->Stop());
  }
};

TEST_F(ThreadDetachTest, AttachedThreadIsDetachedAtItsEnd)
{
  JNIEnv *env = corvane_test::Env();
  jclass threadClass = env->FindClass("java/lang/Thread");
  jmethodID activeCount = env->GetStaticMethodID(threadClass, "activeCount", "()I");
  // The number of live Java threads before the run. An attached thread counts as one, so a missing
  // detach would leave the later count one higher.
  const int threadsBefore = env->CallStaticIntMethod(threadClass, activeCount);

  RunThread(AttachOnce, "attacher");
  EXPECT_EQ(sink_.Count("Thread with name:attacher has attached,should be detached", 0), 1);
  EXPECT_EQ(sink_.Count("Could not detach thread from JVM"), 0);
  EXPECT_EQ(env->CallStaticIntMethod(threadClass, activeCount), threadsBefore);

  RunThread(Once, "plain");
  // Makes sure pending trace lines have arrived before they are counted.
  Flush();
  EXPECT_EQ(sink_.Count("Thread with name:plain hasn't attached"), 1);
  env->DeleteLocalRef(threadClass);
}

}  // namespace
