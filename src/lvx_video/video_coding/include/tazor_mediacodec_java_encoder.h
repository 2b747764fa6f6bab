// The phone's hardware H.264 encoder behind the encoder interface: pictures go
// to the application's Java encoder, encoded frames come back on its thread.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "critical_section_wrapper.h"
#include "video_codec_interface.h"

namespace lvx_engine {

class TazorMediacodecJavaEncoder : public VideoEncoder {
 public:
  // kind non-zero builds the Java encoder with kind 7, else 1.
  explicit TazorMediacodecJavaEncoder(int32_t kind);
  ~TazorMediacodecJavaEncoder() override;
  TazorMediacodecJavaEncoder(const TazorMediacodecJavaEncoder &) = delete;
  TazorMediacodecJavaEncoder &operator=(const TazorMediacodecJavaEncoder &) = delete;

  // Binds (or with a null VM unbinds) the Java class for every adapter.
  static int32_t SetJavaObjects(void *javaVM, void *javaContext);
  static bool IsDarvCodec();
  static bool SupportHwEncode(int kind);
  static int32_t getDisplaySize(int &first, int &second);
  static int32_t SupportLowBitRateFeature(int value);

  int32_t InitEncode(const VideoCodec *codecSettings, int32_t numberOfCores,
                     uint32_t maxPayloadSize, int32_t longTermRefEnable) override;
  int32_t Encode(const RawImage &inputImage, const CodecSpecificInfo *codecSpecificInfo,
                 VideoFrameType &frameType, int32_t skipHint) override;
  void GetiMotionState(double *intraShare, double *motion) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetPacketLoss(uint32_t packetLoss) override;
  int32_t SetNextFrameRef(int16_t reference) override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) override;
  int32_t SetCabac(int32_t cabac) override;
  int32_t RegSpecialSource(SpecialSourceModule *source) override;
  virtual void RefFrameRequest(int16_t reference);
  virtual int32_t SetLongFramePOC(uint32_t refFrameTS, uint32_t rtt, uint8_t ltrfUse,
                                  uint8_t lossRt, uint16_t *out, uint8_t useMoreLtr);

  int32_t SetQp(uint32_t maxQp, uint32_t minQp);
  // One encoded frame in the Java stream buffer, as the native method hands it over.
  void ProcEncodedStream(int width, int height, int length, bool isKeyFrame, int64_t timeStamp);
  void MarkOrUseLTR(uint32_t timeStamp, VideoFrameType &frameType);
  void SetLongFrameParams(uint32_t timeStamp);
  // Interleaves n bytes of each chroma plane into out, U first (NV12).
  static void MixUV(const uint8_t *u, const uint8_t *v, uint8_t *out, uint32_t n);

  // The native method "procEncodedStream"; the long names the adapter.
  static void JNICALL NativeProcEncodedStream(JNIEnv *env, jobject object, jlong nativeAdapter,
                                              jint width, jint height, jint length,
                                              jboolean isKeyFrame, jlong timeStamp);

 private:
  struct LtrSlot {
    uint32_t timeStamp;
    int64_t sendIndex;
    uint8_t acknowledged;
    uint32_t extra[3];
  };
  // One of the four static queries, for its log lines: prefix goes before
  // the attach and lookup failures.
  struct Query {
    const char *function;
    unsigned line;
    const char *name;
    const char *signature;
    const char *prefix;
    bool reportNoJvm;
  };
  static constexpr int kLtrSlots = 10;
  static constexpr int kLtrSlotsInUse = 5;

  // The query's static method; null, with its log line, without a VM, an
  // attached thread or the method.
  static jmethodID QueryMethod(JNIEnv *env, const Query &query);
  int32_t Start();
  int32_t StartJava(JNIEnv *env);
  int32_t BindJavaMembers(JNIEnv *env, jobject local);
  void DropJavaObjects(JNIEnv *env);
  int32_t Reinitialise(const VideoCodec &codec);
  int32_t CallReinit(JNIEnv *env);
  uint32_t LayerCount(uint32_t aboveTwo) const;
  int32_t EncodeRaw(JNIEnv *env, const RawImage &image);
  int32_t EncodeTexture(JNIEnv *env, const RawImage &image);
  bool GrowChromaScratch(uint32_t size);
  void UpdateKeyFrameBookkeeping(bool isKeyFrame, uint32_t timeStamp);
  void EnableLtr();
  void ResetLtrState();

  static JavaVM *_jvm;
  static jobject _javaContext;
  static jclass m_javaClass;
  static int32_t m_osVersion;

  jobject _javaEncoder = nullptr;
  jobject _streamBuffer = nullptr;
  uint8_t *_streamBufferAddress = nullptr;
  int64_t _streamBufferCapacity = 0;
  jmethodID _onFrameMethod = nullptr;
  jmethodID _onFrameAvailableMethod = nullptr;
  jmethodID _setQpMethod = nullptr;
  jmethodID _setRateMethod = nullptr;
  jmethodID _requestKeyFrameMethod = nullptr;
  jmethodID _setLtrfFrameNumMethod = nullptr;
  jmethodID _markOrUseLtrFrameMethod = nullptr;
  int32_t _javaEncoderKind;
  uint8_t _started = 0;
  VideoCodec _codec{};
  uint8_t *_chromaScratch = nullptr;
  uint32_t _chromaScratchSize = 0;
  uint8_t _textureInput = 0;
  uint8_t _supportMoreLtr = 0;
  uint8_t _keyFrameRequest = 0;
  EncodedImage _encodedImage;
  EncodedImageCallback *_encodedCompleteCallback = nullptr;
  uint16_t _lastRotation = 0;
  uint8_t _ltrAllowed = 0;
  int32_t _ltrMode = 0;
  int32_t _ltrActive = 0;
  uint8_t _useMoreLtr = 0;
  uint8_t _reinitDone = 0;
  uint8_t _extraLtrSlots = 0;
  int64_t m_refSendIndex = -1;
  LtrSlot _ltrSlots[kLtrSlots];
  uint32_t _framesSinceKey = 0;
  int64_t _lastKeyTimeMs = 0;
  int64_t _lastAckTimeMs = 0;
  int64_t _refreshTimeMs = 0;
  int64_t _createTimeMs = 0;
  uint32_t _ltrMarkTimeStamp = 0;
  uint32_t _lastRefTime = 0;
  uint32_t _lastOutputTimeStamp = 0;
  VideoFrameType _lastOutputKind = kDeltaFrame;
  uint32_t _rtt = 0;
  uint8_t _ltrfUse = 0;
  uint8_t _lossRt = 0;
  uint16_t _refValue = 0;
  uint8_t _platformFlag = 0;
  SpecialSourceModule *_specialSource = nullptr;
  // Held by the Java output thread while it reads the stream buffer, and by
  // Release while it drops that buffer.
  CriticalSectionWrapper *const _outputLock =
      CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
};

}  // namespace lvx_engine
