// The camera's built-in H.264 encoder as the engine sees it: only bit-rate
// changes reach the camera, and only when they are large and far enough apart.
#include <android/log.h>

#include "camera_jni_steps.h"
#include "jni_env_scope.h"
#include "engine_switches.h"
#include "critical_section_scoped.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Both limits are exclusive: a step of exactly 200 kbps or a gap of exactly 7500 ms is refused.
const int32_t kMinBitrateStepKbps = 200;
const int64_t kMinConfigIntervalMs = 7500;

bool IsH264(VideoCodecType type)
{
  return type == kVideoCodecH264 || type == kVideoCodecH264Hardware;
}

}  // namespace

int32_t VideoCaptureAndroid::VideoCaptureEncoderAndroid::ConfigureEncoder(const VideoCodec &codec,
                                                                          uint32_t maxPayloadSize)
{
  LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                  "#singleBox# ConfigureEncoder startBitrate %u codecType %u", codec.startBitrate,
                  static_cast<unsigned>(codec.codecType));
  // Checked before the owner, so another codec gets -1 even when no owner is set.
  if (!IsH264(codec.codecType)) {
    LVX_TRACE(kTraceError, -1, "#singleBox# ConfigureEncoder not support codecType %u",
              static_cast<unsigned>(codec.codecType));
    return -1;
  }
  LVX_TRACE(kTraceInfo, -1,
            "#singleBox# ConfigureEncoder startBitrate %u codecType %u keyInternal %d",
            codec.startBitrate, static_cast<unsigned>(codec.codecType),
            static_cast<int>(codec.keyFrameIntervalSec));
  return _owner == nullptr ? 0 : _owner->ConfigureEncoder(codec, maxPayloadSize);
}

// Hands the rates to the owning capture object, which decides whether they reach the camera.
// Without an owner the call counts as done and returns 0.
int32_t VideoCaptureAndroid::VideoCaptureEncoderAndroid::SetRates(int32_t newBitRate,
                                                                  int32_t frameRate)
{
  LVX_TRACE(kTraceInfo, -1, "#singleBox# set capture encoder bitrate %u(kbps) framerate %u",
            newBitRate, frameRate);
  if (_owner == nullptr) {
    return 0;
  }
  LVX_TRACE(kTraceInfo, -1,
            "#singleBox# set capture encoder bitrate %u(kbps) framerate %u call method!!",
            newBitRate, frameRate);
  return _owner->SetCameraRates(newBitRate, frameRate);
}

int32_t VideoCaptureAndroid::VideoCaptureEncoderAndroid::EncodeFrameType(FrameType type)
{
  LVX_TRACE(kTraceInfo, -1, "#singleBox# request FrameType %d", type);
  if (_owner != nullptr) {
    LVX_TRACE(kTraceInfo, -1, "#singleBox# request FrameType %d", type);
    _owner->cameraEncodeFrameType(type);
  }
  return 0;
}

// Ignores the codec asked for. Callers get null while bReadFromH264Buffer is 0, so they must be
// ready to go without the camera's encoder.
VideoCaptureEncodeInterface *VideoCaptureAndroid::GetEncodeInterface(const VideoCodec &)
{
  LVX_TRACE(kTraceWarning, _id, "GetEncodeInterface bReadFromH264Buffer %d",
            bReadFromH264Buffer.load());
  return bReadFromH264Buffer.load() != 0 ? _encoder : nullptr;
}

// Only checks the codec type; despite the trace text, no Java method is called and no setting is
// stored.
int32_t VideoCaptureAndroid::ConfigureEncoder(const VideoCodec &codec, uint32_t)
{
  if (!IsH264(codec.codecType)) {
    LVX_TRACE(kTraceError, _id, "#singlebox# do not support non-h264");
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "call java camera ConfigureEncoder!!");
  return 0;
}

int32_t VideoCaptureAndroid::cameraEncodeFrameType(FrameType type)
{
  LVX_TRACE(kTraceInfo, _id, "call java cameraEncodeFrameType frametype %d!!", type);
  return 0;
}

// Decides whether a new rate is worth sending, and is not a pure query: a yes also records the
// time and the rate as the new reference. A refusal changes neither, so small steps add up against
// the last approved rate. After 1000 kbps, 1150 is refused, while a following 1250 passes once
// more than 7500 ms have gone by since the approval.
bool VideoCaptureAndroid::canConfigCameraBitrate(int32_t newBitRate)
{
  const int64_t now = NowMs();
  const int64_t interval = now - _lastConfigTime;
  // Widened first, so the difference of two int32_t rates cannot overflow.
  const int64_t step = static_cast<int64_t>(newBitRate) - _lastBitrate;
  if ((step > kMinBitrateStepKbps || step < -kMinBitrateStepKbps) &&
      interval > kMinConfigIntervalMs) {
    LVX_TRACE(kTraceInfo, _id,
              "change camera encoder bitrate!time internal is %lld newbitrate %d lastBitrate %d",
              static_cast<long long>(interval), newBitRate, _lastBitrate);
    _lastConfigTime = now;
    _lastBitrate = newBitRate;
    return true;
  }
  LVX_TRACE(kTraceInfo, _id, "config time internal is too small!time internal %lld",
            static_cast<long long>(interval));
  return false;
}

// Passes an approved bit rate on to Java; the frame rate is ignored. A result of 0 does not prove
// a change, since other scene modes and requests refused by canConfigCameraBitrate return it too.
int32_t VideoCaptureAndroid::SetCameraRates(int32_t newBitRate, int32_t)
{
  if (SceneMode() != 0) {
    LVX_TRACE(kTraceWarning, _id, "only classic mode support this function!");
    return 0;
  }
  LVX_TRACE(kTraceInfo, _id, "call java camera setrates!!newBitRate %d", newBitRate);
  // Asked before the lock and the JNI work, so refused requests cost neither.
  if (!canConfigCameraBitrate(newBitRate)) {
    LVX_TRACE(kTraceInfo, _id,
              "#singlebox# timeinternal is small or bitrate change is small!!stop SetCameraRates");
    return 0;
  }
  CriticalSectionScoped lock(_apiCs);
  if (g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id, "VideoCaptureAndroid::g_jvm is NULL");
    return -1;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  int32_t result = 0;
  // A rate of 0 goes through the check above and is recorded there, but is not sent to Java.
  if (newBitRate != 0) {
    jmethodID setRate = JniMethod(env, g_javaCmClass, "setCaptureEncoderRate", "(I)I");
    if (setRate == nullptr || _javaCaptureObj == nullptr) {
      LVX_TRACE(kTraceError, _id, "Failed to find setCaptureEncoderRate id");
      return -1;
    }
    // Java takes bits per second: 1500 kbps becomes 1500000.
    const jint bitsPerSecond = newBitRate * 1000;
    LVX_TRACE(kTraceInfo, _id, "setCaptureEncoderRate bitrate %d", bitsPerSecond);
    jint answer = env->CallIntMethod(_javaCaptureObj, setRate, bitsPerSecond);
    // After a Java exception the returned value means nothing, so it is replaced by a failure.
    if (JavaCallFailed(env)) {
      answer = -1;
    }
    if (answer != 0) {
      LVX_TRACE(kTraceError, _id, "setCaptureEncoderRate is finished!bitrate %d result %d",
                bitsPerSecond, answer);
      result = -1;
    }
  }
  // A failed detach is only traced, because the answer from Java is already known.
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, _id, "Could not detach thread from JVM");
  }
  return result;
}

}  // namespace lvx_engine
