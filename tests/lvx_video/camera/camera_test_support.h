// What the camera back-end tests share: the Java VM with the doubles, the
// engine switches, a frame sink that keeps copies, and Java steering.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvm_fixture.h"
#include "lvx_v_globals.h"
#include "video_capture_defines.h"

namespace camera_test {

// One delivered frame, as the sink saw it.
struct SeenFrame {
  uint32_t width;
  uint32_t height;
  lvx_engine::VideoCodecType codecType;
  std::vector<uint8_t> bytes;
  // The thread that ran the callback, which lets a test tell direct delivery from delivery by
  // another thread.
  std::thread::id thread;
};

// Collects frames from whichever thread delivers them. One mutex guards the list, and a test can
// block in WaitFrames until enough have come.
class FrameSink : public lvx_engine::VideoCaptureDataCallback {
 public:
  void OnIncomingCapturedFrame(int32_t, lvx_engine::VideoFrame &frame,
                               lvx_engine::VideoCodecType codecType) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes a deep copy of Length() bytes, so the record does not depend on the frame's buffer
    // after the callback returns.
    frames_.push_back({frame.Width(), frame.Height(), codecType,
                       std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length()),
                       std::this_thread::get_id()});
    changed_.notify_all();
  }
  int32_t capGetEncFrameRate(int &frameRate) override
  {
    frameRate = 0;
    return 0;
  }
  int32_t IncomingFrameRemind(int &drop, lvx_engine::VFrameInfo &) override
  {
    drop = dropAnswer;
    ++reminds;
    return 0;
  }

  // True when at least n frames arrived within the time-out.
  bool WaitFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before the first wait, so frames that came earlier count, and again
    // after each wake-up, so a spurious one does no harm. On time-out the result is its last
    // value.
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= n; });
  }
  std::vector<SeenFrame> Frames()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk through it while more frames
    // arrive.
    return frames_;
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }

  // The value IncomingFrameRemind hands back as its drop answer; a test changes it to steer the
  // caller.
  int dropAnswer = 0;
  int reminds = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenFrame> frames_;
};

// Sets the engine's exported switches for one test and puts them back.
class ScopedSwitches {
 public:
  // The initializers save the old values before the body overwrites them. Left-out arguments set
  // their switch to 0 rather than keeping it: {1} means scene mode 1 with the other two at 0.
  ScopedSwitches(int8_t sceneMode, uint8_t camera2Mode = 0, uint8_t stbTv = 0)
      : scene_(g_sceneMode), camera2_(g_camera2Mode), stb_(g_IsSTBTVMode)
  {
    g_sceneMode = sceneMode;
    g_camera2Mode = camera2Mode;
    g_IsSTBTVMode = stbTv;
  }
  ~ScopedSwitches()
  {
    g_sceneMode = scene_;
    g_camera2Mode = camera2_;
    g_IsSTBTVMode = stb_;
  }

 private:
  int8_t scene_;
  uint8_t camera2_;
  uint8_t stb_;
};

// Gives back a local reference that the caller has to delete. A class that is not found fails the
// test but does not stop it, and null is returned.
inline jclass JavaClass(const char *name)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(name);
  EXPECT_NE(cls, nullptr) << name;
  return cls;
}

// Calls a static void Java method of the doubles with the given arguments.
template <class... Args>
void CallStatic(const char *className, const char *method, const char *signature, Args... args)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = JavaClass(className);
  jmethodID id = env->GetStaticMethodID(cls, method, signature);
  // ASSERT needs a void function and leaves just this one, so a caller carries on after a failure
  // here.
  ASSERT_NE(id, nullptr) << method;
  env->CallStaticVoidMethod(cls, id, args...);
  // A pending Java exception makes most further JNI calls illegal, so it is checked right after
  // the call.
  ASSERT_FALSE(env->ExceptionCheck()) << method;
  env->DeleteLocalRef(cls);
}

// Formats of the Camera1 double's cameras: (width, height, maxFPS, Java raw type).
inline void SetJavaCapabilities(const std::vector<int> &formats)
{
  JNIEnv *env = corvane_test::Env();
  // The array is flat, with its length counted in ints: the single format {320, 240, 30, 17} makes
  // four elements.
  jintArray array = env->NewIntArray(static_cast<jsize>(formats.size()));
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(formats.size()), formats.data());
  CallStatic("com/corvane/videoengine/VideoCaptureDeviceInfoAndroid", "setCapabilities", "([I)V",
             array);
  env->DeleteLocalRef(array);
}

inline void SetStaticBoolean(const char *className, const char *field, bool value)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = JavaClass(className);
  env->SetStaticBooleanField(cls, env->GetStaticFieldID(cls, field, "Z"),
                             value ? JNI_TRUE : JNI_FALSE);
  env->DeleteLocalRef(cls);
}

inline std::string StaticString(const char *className, const char *field)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = JavaClass(className);
  jfieldID id = env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
  jstring value = static_cast<jstring>(env->GetStaticObjectField(cls, id));
  std::string text;
  // A null field yields an empty text, so callers cannot tell it from an empty Java string.
  if (value != nullptr) {
    const char *chars = env->GetStringUTFChars(value, nullptr);
    // The assignment copies the characters, which must happen before they are released on the next
    // line.
    text = chars;
    env->ReleaseStringUTFChars(value, chars);
    env->DeleteLocalRef(value);
  }
  env->DeleteLocalRef(cls);
  return text;
}

}  // namespace camera_test
