// Screen capture through the application's Java class QuenraCaptureScreen:
// RGBA pictures in direct buffers, or GL texture ids for a hardware encoder.
#pragma once

#include <jni.h>

#include <atomic>

#include "video_capture_impl.h"

namespace lvx_engine {

class ScreenProjectionQuenra : public VideoCaptureImpl, public SpecialSourceModule {
 public:
  ScreenProjectionQuenra(int32_t id, bool deliverTexture);
  ~ScreenProjectionQuenra() override;

  // Binds (VM set) or releases (VM null) the Java class and its natives.
  static int SetJavaObjects(void *javaVM, void *javaContext);

  int32_t StartCapture(const VideoCaptureCapability &capability) override;
  int32_t StopCapture() override;
  bool CaptureStarted() override
  {
    return m_started;
  }
  SpecialSourceModule *GetSpecialSourceModule() override;

  // Creates this module's Java object; 0 or -1.
  using VideoCaptureImpl::Init;
  virtual int32_t Init(int32_t id);
  int RegSpecialEncoder(void *javaEncoderClient) override;
  int GetSourceType() override
  {
    return 1;
  }

  // A screen picture of the Java thread; capacity is the bytes the buffer holds.
  // 0, or -1 for a refused picture.
  int32_t ScreenCapIncomingFrame(int width, int height, uint8_t *buffer, int64_t capacity,
                                 int pixelStride, int rowStride, int extraValue);
  int32_t IncomingTextureFrame(int textureId, int width, int height, int unused);

  // The natives registered on QuenraCaptureScreen.
  static void JNICALL ProvideScreenFrame(JNIEnv *env, jobject, jint width, jint height,
                                         jobject buffer, jint pixelStride, jint rowStride,
                                         jlong nativeContext, jint extraValue);
  static void JNICALL ProvideTextureFrame(JNIEnv *env, jobject, jint textureId, jint width,
                                          jint height, jint unused, jlong nativeContext);

 private:
  static int getAndroidVersionCode();

  std::atomic<bool> m_started{false};
  jobject m_javaScreenCapObject = nullptr;
  VideoCaptureCapability m_frameInfo;
  VideoFrame m_screenFrame;
  bool m_deliverTexture;

  static JavaVM *m_jvm;
  static void *m_javaContext;
  static jclass m_javaScreenCapClass;
};

}  // namespace lvx_engine
