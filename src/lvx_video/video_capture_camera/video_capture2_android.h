// The Camera2 back end: a camera that the application's Java class
// VideoCapture2Android drives; pictures come back as three image planes (or
// go through the Java side's own EGL set-up), camera events as messages.
#pragma once

#include <jni.h>
#include <semaphore.h>
#include <stdint.h>

#include "device_info_android.h"
#include "video_capture_impl.h"

namespace lvx_engine {

struct Camera2Plane;

class VideoCapture2Android : public VideoCaptureImpl {
 public:
  explicit VideoCapture2Android(int32_t id);
  ~VideoCapture2Android() override;

  int32_t StartCapture(const VideoCaptureCapability &capability) override;
  int32_t StopCapture() override;
  using VideoCaptureImpl::StopCapture;
  int32_t SetCapturePreview(void *view) override;
  bool CaptureStarted() override;
  int32_t CaptureSettings(VideoCaptureCapability &settings) override;
  int32_t SetCaptureRotation(VideoCaptureRotation rotation, unsigned char a,
                             unsigned char b) override;
  int32_t RotateCamera(int fixedLayout, int rotatePreview) override;
  int32_t GetCameraOrientation(const unsigned char *deviceUniqueIdUTF8) override;
  int32_t OpenFlashLight(int on) override;
  int32_t EnableMetaDataMode(int enable) override;
  int32_t UpdateSurface(void *surface) override;
  int32_t RemoveSurface() override;
  void SetSurfaceEncoderJava(void *encoder) override;

  using VideoCaptureImpl::Init;
  virtual int32_t Init(int32_t id, const unsigned char *deviceUniqueIdUTF8, int *errorCode);

  // Binds (VM set) or releases (VM null) the class-wide Java state; 0 or -1.
  static int32_t SetAndroidObjects(void *javaVM, void *javaContext);
  static int32_t AttachAndUseAndroidDeviceInfoObjects(JNIEnv *&env, jclass &javaCmDevInfoClass,
                                                      jobject &javaCmDevInfoObject,
                                                      jclass &javaCmCapabilityClass, int &attached);
  static int32_t ReleaseAndroidDeviceInfoObjects(int attached);

  // The natives; the Java object argument is not used.
  static void JNICALL ProvideOutBuffer(JNIEnv *env, jobject, jobject buffer, jint a, jint b,
                                       jlong context);
  static void JNICALL MessageSend(JNIEnv *env, jobject, jint message, jlong context);
  static jboolean JNICALL NeedDropFrame(JNIEnv *env, jobject, jlong context, jint a, jint b, jint c,
                                        jint d, jint e);
  static void JNICALL ProvideCamera2Frame(JNIEnv *env, jobject, jint width, jint height,
                                          jobject yBuffer, jint yPixelStride, jint yRowStride,
                                          jobject uBuffer, jint uPixelStride, jint uRowStride,
                                          jobject vBuffer, jint vPixelStride, jint vRowStride,
                                          jlong context);

  // A camera event: 1 and 2 wake the waiting Init or StartCapture; 0 or -1.
  int32_t MessageReceive(int message);
  // Packs the planes into the frame buffer as I420 and delivers it; 0 or -1.
  int32_t Camera2IncomingFrame(int width, int height, const Camera2Plane &y, const Camera2Plane &u,
                               const Camera2Plane &v);
  jobject getCamera2WrapperJobject() const
  {
    return _camera2Wrapper;
  }
  int32_t SetCameraRates(int32_t newBitRate, int32_t frameRate);

  // Filled by the binding.
  static JavaVM *g_jvm;
  static void *g_javaContext;
  static jclass g_jclass_videoCapture2Android;
  static jclass g_jclass_camera2Charac;
  static jobject g_jobject_camera2Charac;
  static jclass g_javaCmCapabilityClass;

 private:
  static const int kFrameBufferSize = 1920 * 1080 * 2;

  static int32_t BindJavaObjects(JNIEnv *env, void *javaContext);
  static void ReleaseBoundObjects(JNIEnv *env);
  int32_t OpenJavaCamera();
  // Waits at most 2 s for camera message 1 or 2; false on time-out.
  bool WaitCameraReady();
  int32_t InitPreviewSession(JNIEnv *env, const VideoCaptureCapability &capability);
  int32_t CallWrapperInt(JNIEnv *env, const char *name);
  void SetEncoderRotation(JNIEnv *env, int degrees);
  void SetPreviewRotation(JNIEnv *env, int degrees);

  DeviceInfoAndroid _capInfo;
  VideoCaptureCapability _captureCapability;
  int32_t _captureStarted = 0;
  int32_t _bFixedLayout = 0;
  int32_t _bRotatePreview = 0;
  int32_t _bRotateYet = 0;
  VideoCaptureRotation _cameraOrientation = kCameraRotate270;
  jobject _camera2Wrapper = nullptr;
  jobject _pView = nullptr;
  int32_t _cameraId = 1;
  sem_t _cameraReady;
  uint8_t *_frameBuffer = nullptr;
};

}  // namespace lvx_engine
