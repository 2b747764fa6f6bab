// The Camera1 back end: a camera (or, in camera mode 401, a screen-picture
// source) that the application's Java layer drives; its pictures come back
// through registered natives. Also the camera's own H.264 encoder, the stream
// read from the camera encoder device and the buffer pool of scene modes 1, 2.
#pragma once

#include <jni.h>
#include <semaphore.h>
#include <stdint.h>

#include <atomic>
#include <list>

#include "camera_encode_interface.h"
#include "device_info_android.h"
#include "thread_wrapper.h"
#include "video_capture_impl.h"

namespace lvx_engine {

// One picture of the pool.
struct CaptureBuffer {
  static const int kCapacity = 17694720;
  CaptureBuffer();
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer &) = delete;
  CaptureBuffer &operator=(const CaptureBuffer &) = delete;
  // Copies length bytes in and clears the flag; false when they do not fit.
  bool Fill(const void *source, int length);

  uint8_t *data;
  int length = 0;
  uint8_t flag = 0;
};

class VideoCaptureAndroid : public VideoCaptureImpl {
 public:
  class VideoCaptureEncoderAndroid : public VideoCaptureEncodeInterface {
   public:
    explicit VideoCaptureEncoderAndroid(VideoCaptureAndroid *owner) : _owner(owner) {}
    int32_t ConfigureEncoder(const VideoCodec &codec, uint32_t maxPayloadSize) override;
    int32_t SetRates(int32_t newBitRate, int32_t frameRate) override;
    int32_t SetPacketLoss(uint32_t) override
    {
      return 0;
    }
    int32_t EncodeFrameType(FrameType type) override;

   private:
    VideoCaptureAndroid *_owner;
  };

  explicit VideoCaptureAndroid(int32_t id);
  ~VideoCaptureAndroid() override;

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
  VideoCaptureEncodeInterface *GetEncodeInterface(const VideoCodec &codec) override;
  int32_t EnableMetaDataMode(int enable) override;
  int32_t UpdateSurface(void *surface) override;
  int32_t RemoveSurface() override;
  void SetSurfaceEncoderJava(void *encoder) override;

  using VideoCaptureImpl::Init;
  virtual int32_t Init(int32_t id, const unsigned char *deviceUniqueIdUTF8, int *errorCode,
                       int cameraMode);
  // A camera buffer of scene modes 1 and 2, on the caller's thread.
  virtual void onBufferReceived(void *buffer, int length, int flag);

  // Binds (VM set) or releases (VM null) the class-wide Java state; 0 or -1.
  static int32_t SetAndroidObjects(void *javaVM, void *javaContext);
  static int32_t AttachAndUseAndroidDeviceInfoObjects(JNIEnv *&env, jclass &javaCmDevInfoClass,
                                                      jobject &javaCmDevInfoObject,
                                                      jclass &javaCmCapabilityClass, int &attached);
  static int32_t ReleaseAndroidDeviceInfoObjects(int attached);
  static int32_t ChangeLocalTypeToJavaVRawType(RawVideoType localType, JAVA_RawVideoType &javaType);
  // Where the camera's H.264 stream is read; tests point it at a file.
  static void SetH264BufferDevice(const char *path);

  // The natives; the Java object argument is not used.
  static void JNICALL ProvideCameraFrame(JNIEnv *env, jobject, jbyteArray javaCameraFrame,
                                         jint length, jlong context);
  static void JNICALL ProvideScreenFrame(JNIEnv *env, jobject, jbyteArray javaScreenFrame,
                                         jint length);

  // The camera encoder's side.
  int32_t ConfigureEncoder(const VideoCodec &codec, uint32_t maxPayloadSize);
  int32_t SetCameraRates(int32_t newBitRate, int32_t frameRate);
  bool canConfigCameraBitrate(int32_t newBitRate);
  int32_t cameraEncodeFrameType(FrameType type);

  // The stream reader of camera source 1.
  int32_t StartGetFrameThread();
  int32_t StopGetFrameThread();
  static int GetFrameThreadFunction(void *object);
  bool GetFrameProcess();

  // The pool's delivery thread.
  static int EncoderDeliverThreadFunction(void *object);
  bool EncoderDeliverProcess();

  // Filled by the binding; null until then and after the release.
  static JavaVM *g_jvm;
  static void *g_javaContext;
  static jclass g_javaCmClass;
  static jclass g_javaScreenCapClass;
  static jclass g_javaCmDevInfoClass;
  static jobject g_javaCmDevInfoObject;
  static jclass g_javaCmCapabilityClass;
  static jobject g_javaScreenCaptureObj;
  static std::atomic<uint64_t> g_ScreenCapContext;
  static std::atomic<int> bReadFromH264Buffer;
  static char _packageName[256];

 protected:
  // Copies a picture of a native into a frame of this module; 0 or -1.
  int32_t DeliverJavaPicture(JNIEnv *env, jbyteArray picture, jint length);

  int64_t _lastConfigTime;
  int32_t _lastBitrate = 0;

 private:
  int32_t InitJavaCamera(int32_t id, int *errorCode);
  int32_t SetUpPool();
  void TearDownPool();
  void DeleteJavaCamera();
  int32_t StartScreenCapture(JNIEnv *env, const VideoCaptureCapability &capability);
  int32_t StartCamera(JNIEnv *env, const VideoCaptureCapability &capability);
  static int32_t BindJavaObjects(JNIEnv *env);
  static int32_t ReadPackageName(JNIEnv *env);
  static void ReleaseJavaObjects(JNIEnv *env);
  static CaptureBuffer *TakeFirst(std::list<CaptureBuffer *> &list, CriticalSectionWrapper *cs);
  static void Append(std::list<CaptureBuffer *> &list, CriticalSectionWrapper *cs,
                     CaptureBuffer *buffer);

  DeviceInfoAndroid _capInfo;
  jobject _javaCaptureObj = nullptr;
  VideoCaptureCapability _captureCapability;
  VideoCaptureCapability _h264FrameInfo;
  int _h264Device = -1;
  uint8_t *_h264Buffer = nullptr;
  ThreadWrapper *_getFrameThread = nullptr;
  int32_t _captureStarted = 0;
  int32_t _bFixedLayout = 0;
  int32_t _bRotatePreview = 0;
  int32_t _bRotateYet = 0;
  VideoCaptureRotation _cameraOrientation = kCameraRotate270;
  VideoCaptureEncoderAndroid *_encoder;
  int32_t _cameraId = 1;
  uint16_t cameraMode = 0;
  bool _rotationApplied = false;
  VideoCaptureRotation _lastCapOrientation = kCameraRotate0;
  std::list<CaptureBuffer *> _freeList;
  std::list<CaptureBuffer *> _filledList;
  std::list<CaptureBuffer *> _usedList;
  CriticalSectionWrapper *_freeCs = nullptr;
  CriticalSectionWrapper *_filledCs = nullptr;
  CriticalSectionWrapper *_usedCs = nullptr;
  sem_t _filledSem;
  sem_t _usedSem;
  bool _poolReady = false;
  uint8_t _metaDataMode = 0;
  ThreadWrapper *_deliverThread = nullptr;
};

}  // namespace lvx_engine
