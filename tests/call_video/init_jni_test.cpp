// Start-up and shut-down on a real Java VM and the real engine: the JNI entry of the Java
// layer, then MMVInit and MMVExit, judged by what the engine reports back and by the
// Android log.
#include <gtest/gtest.h>
#include <jni.h>
#include <stdio.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "scratch_dir.h"

namespace {

class AndroidLines {
 public:
  AndroidLines()
  {
    CorvanePlatform_SetLogSink(&AndroidLines::Sink, this);
  }
  ~AndroidLines()
  {
    CorvanePlatform_SetLogSink(nullptr, nullptr);
  }
  std::vector<std::string> Lines(const std::string &needle)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const std::string &line : lines_) {
      if (line.find(needle) != std::string::npos)
        found.push_back(line);
    }
    return found;
  }
  size_t Count(const std::string &needle)
  {
    return Lines(needle).size();
  }

 private:
  static void Sink(int, const char *tag, const char *text, void *user)
  {
    auto *self = static_cast<AndroidLines *>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back(std::string(tag) + ": " + text);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

int InitCount()
{
  int32_t count = -1;
  EXPECT_EQ(LVX_V_Engine_GetInitCount(&count), 0);
  return count;
}

_LVX_V_INIT_PARAMS EngineParams()
{
  _LVX_V_INIT_PARAMS params = {};
  EXPECT_EQ(LVX_V_Engine_GetInitParams(&params), 0);
  return params;
}

std::string ReadText(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MmvStartUp : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    JNIEnv *env = corvane_test::Env();
    jclass contextClass = env->FindClass("android/content/Context");
    ASSERT_NE(contextClass, nullptr);
    context_ = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
    jclass jniClass = env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni");
    ASSERT_NE(jniClass, nullptr);
    sdk_ = env->NewObject(jniClass, env->GetMethodID(jniClass, "<init>", "()V"));
    ASSERT_FALSE(env->ExceptionCheck());
    entry_ = env->GetMethodID(jniClass, "corvaneSetAndroidObject", "(Landroid/content/Context;)I");
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override
  {
    while (MMVExit() == 0 && InitCount() > 0) {
    }
  }

  // The Java layer's call; the entry deletes the local reference it is given.
  int Enter()
  {
    JNIEnv *env = corvane_test::Env();
    const int result = env->CallIntMethod(sdk_, entry_, env->NewLocalRef(context_));
    EXPECT_FALSE(env->ExceptionCheck());
    return result;
  }
  uint32_t Init(const char *path)
  {
    std::string copy = path != nullptr ? path : "";
    MMV_INIT_PARAMS params = {path != nullptr ? &copy[0] : nullptr};
    return MMVInit(&params);
  }

  corvane_test::ScratchDir dir_;
  AndroidLines android_;
  jobject context_ = nullptr;
  jobject sdk_ = nullptr;
  jmethodID entry_ = nullptr;
};

TEST_F(MmvStartUp, JniEntryTwiceThenInitOnTheRealEngine)
{
  ASSERT_EQ(Enter(), 0);
  ASSERT_EQ(Enter(), 0);
  // Two global references to the context, the codec-callback state set up once.
  const std::vector<std::string> handed =
      android_.Lines("SetAndroidObjectsForVideo, g_JavaVM_video");
  ASSERT_EQ(handed.size(), 2u);
  std::vector<void *> refs;
  for (const std::string &line : handed) {
    void *vm = nullptr;
    void *ref = nullptr;
    ASSERT_EQ(
        sscanf(line.c_str(),
               "kebsdk_kebmedia: SetAndroidObjectsForVideo, g_JavaVM_video: %p, g_context: %p", &vm,
               &ref),
        2)
        << line;
    EXPECT_EQ(vm, static_cast<void *>(corvane_test::Jvm()));
    EXPECT_EQ(corvane_test::Env()->GetObjectRefType(static_cast<jobject>(ref)), JNIGlobalRefType);
    refs.push_back(ref);
  }
  EXPECT_NE(refs[0], refs[1]);
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]Init ok by KebMediaVideoCallbackInit"), 1u);
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]Init ok by KebMediaSetChangeVideoCodec"), 1u);
  EXPECT_EQ(android_.Count("SetAndroidObjectsForVideo fail"), 0u);

  ASSERT_EQ(Init(dir_.path().c_str()), 0u);
  EXPECT_EQ(InitCount(), 1);
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]inited already by KebMediaVideoCallbackInit"), 1u);
  // A second init changes nothing, the engine is not started again.
  EXPECT_EQ(Init(dir_.path().c_str()), 0u);
  EXPECT_EQ(MMVInit(nullptr), 0u);
  EXPECT_EQ(InitCount(), 1);

  EXPECT_EQ(MMVExit(), 0u);
  EXPECT_EQ(InitCount(), 0);
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]Uninit ok by KebMediaVideoCallbackUninit"), 1u);
  EXPECT_EQ(MMVExit(), 0u);  // not initialised: nothing is called
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]uninited already"), 0u);

  // The engine gave the Java objects back at its last exit: the Java layer hands them
  // over again, and the next init sets the state up again.
  ASSERT_EQ(Enter(), 0);
  ASSERT_EQ(Init(dir_.path().c_str()), 0u);
  EXPECT_EQ(InitCount(), 1);
  EXPECT_EQ(android_.Count("[VIDEO_CALLBACK]Init ok by KebMediaVideoCallbackInit"), 2u);
}

TEST_F(MmvStartUp, InitRefusalsAndExitWhenNotInitialised)
{
  EXPECT_EQ(MMVExit(), 0u);
  EXPECT_EQ(InitCount(), 0);
  EXPECT_EQ(MMVInit(nullptr), 4u);
  // Without the Java objects the engine refuses to start.
  EXPECT_EQ(Init(dir_.path().c_str()), 1u);
  EXPECT_EQ(InitCount(), 0);
  ASSERT_EQ(Enter(), 0);
  EXPECT_EQ(Init(dir_.path().c_str()), 0u);
}

// The engine's level for the library's 0..3 is 2, 2, 3, 4 and 1 for anything else; the
// size of n MiB is ((n & 0xFFF) << 20) | 1 bytes. The engine reports the level it was
// given and logs the size it was given.
TEST_F(MmvStartUp, LogLevelAndSizeAsTheEngineGetsThem)
{
  struct Row {
    uint32_t level, sizeMB;
    uint32_t engineLevel, engineSize;
  } const rows[] = {
      {0, 10, 2, 10485761},  {1, 10, 2, 10485761}, {2, 9, 3, 9437185},
      {3, 16, 4, 16777217},  {7, 10, 1, 10485761}, {0xFFFFFFFFu, 10, 1, 10485761},
      {3, 4097, 4, 1048577},
  };
  for (const Row &row : rows) {
    corvane_test::ScratchDir dir;
    ASSERT_EQ(Enter(), 0);
    EXPECT_EQ(MMVSetLog(row.level, row.sizeMB), 0u);
    ASSERT_EQ(Init(dir.path().c_str()), 0u) << row.level;
    EXPECT_EQ(EngineParams().eLogLevel, row.engineLevel) << row.level;
    const std::string api = ReadText(dir.File("lvx_v_log_api.txt"));
    char given[64];
    snprintf(given, sizeof(given), "%-37s%u", "uiLogSize", row.engineSize);
    EXPECT_NE(api.find(given), std::string::npos) << row.level << " " << row.sizeMB << "\n" << api;
    EXPECT_EQ(MMVExit(), 0u);
  }
}

TEST_F(MmvStartUp, LogDirectoryGetsOneTrailingSlash)
{
  const std::string dir = dir_.path();
  const std::string withSlash = dir + "/";
  const std::string tooLong(260, 'd');
  struct Row {
    const char *given;
    std::string engine;
  } const rows[] = {
      {dir.c_str(), withSlash}, {withSlash.c_str(), withSlash}, {"", ""}, {nullptr, ""},
      {tooLong.c_str(), ""},
  };
  for (const Row &row : rows) {
    ASSERT_EQ(Enter(), 0);
    ASSERT_EQ(Init(row.given), 0u);
    EXPECT_EQ(std::string(EngineParams().szLogPath), row.engine)
        << (row.given ? row.given : "null");
    EXPECT_EQ(MMVExit(), 0u);
  }
}

TEST_F(MmvStartUp, LogUpdatesReachTheEngine)
{
  ASSERT_EQ(Enter(), 0);
  EXPECT_EQ(MMVSetLog(0, 10), 0u);
  ASSERT_EQ(Init(dir_.path().c_str()), 0u);
  EXPECT_EQ(EngineParams().eLogLevel, 2u);
  MMVUpdateLogParams(3, 20480);
  EXPECT_EQ(EngineParams().eLogLevel, 4u);
  EXPECT_EQ(std::string(EngineParams().szLogPath), dir_.path() + "/");
  MMVUpdateLvxLogParams(-1, 12);
  EXPECT_EQ(EngineParams().eLogLevel, 1u);
  MMVUpdateLvxLogParams(2, 12);
  EXPECT_EQ(EngineParams().eLogLevel, 3u);
  MMVEnableNetAte(1);
  EXPECT_EQ(MMVTraceSample(), 0u);
}

void KeepNothing(unsigned, const char *, const char *, ...) {}

// The update's level reaches the library's own log files too; in callback mode neither
// update changes anything.
TEST_F(MmvStartUp, LogUpdatesOfTheChannels)
{
  ASSERT_EQ(Enter(), 0);
  EXPECT_EQ(MMVSetLog(0, 10), 0u);
  ASSERT_EQ(Init(dir_.path().c_str()), 0u);
  ASSERT_EQ(MMVLogSwitch(1, dir_.path().c_str(), 1024, 2, -1, -1, nullptr, 0), 0u);
  EXPECT_EQ(MMVInitTunnel(0), 0u);  // its "RETURN" is a debug line
  MMVFlushLog();
  const std::string atInfo = ReadText(dir_.File("keb_video.log"));
  EXPECT_NE(atInfo.find("MMVInitTunnel:0"), std::string::npos) << atInfo;
  EXPECT_EQ(atInfo.find("RETURN"), std::string::npos);

  MMVUpdateLogParams(3, 20480);
  EXPECT_EQ(EngineParams().eLogLevel, 4u);
  EXPECT_EQ(MMVInitTunnel(0), 0u);
  EXPECT_EQ(MMVFlushLog(), 0u);
  EXPECT_NE(ReadText(dir_.File("keb_video.log")).find("RETURN"), std::string::npos);

  ASSERT_EQ(MMVLogSwitch(1, "", 0, 0, -1, -1, KeepNothing, 1), 0u);
  MMVUpdateLogParams(0, 100);
  MMVUpdateLvxLogParams(0, 100);
  EXPECT_EQ(EngineParams().eLogLevel, 4u);
  ASSERT_EQ(MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0), 0u);
}

}  // namespace
