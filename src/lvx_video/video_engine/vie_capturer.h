// One capture source of the engine: brings every frame of a capture module,
// of the application or of a pull source into one I420 frame and hands it, on
// its own thread "ViECaptureThread", to the registered frame callbacks.
#pragma once

#include <stdint.h>

#include "video_capture_defines.h"
#include "video_codec_interface.h"
#include "video_codec_types.h"
#include "video_frame.h"
#include "video_type.h"
#include "vie_capture_defines.h"
#include "vie_frame_provider_base.h"

namespace lvx_engine {

class CapFirFrame;
class CriticalSectionWrapper;
class DataHook;
class EventWrapper;
class ProcessThread;
class ThreadWrapper;
class VideoCaptureEncodeInterface;
class VideoCaptureModule;
class VideoCodingModule;
class VideoProcessingModule;
class ViECaptureObserver;
class ViEEffectFilter;
class ViEEncoder;
class VieVideoCaptureExternal;

// The push interface handed out for external capture devices.
class ViEExternalCapture {
 public:
  virtual ~ViEExternalCapture() {}
  virtual int IncomingFrame(unsigned char *videoFrame, unsigned int videoFrameLength,
                            uint16_t width, uint16_t height, RawVideoType videoType,
                            unsigned long long captureTime) = 0;
  virtual int capGetEncodeFrameRate(int &frameRate) = 0;
  virtual int capDropFrame(int drop) = 0;
};

class ViECapturer : public ViEFrameProviderBase,
                    public ViEExternalCapture,
                    protected VideoCaptureDataCallback,
                    public VideoEncoder,
                    protected VideoCaptureFeedBack {
 public:
  static ViECapturer *CreateViECapture(int captureId, int engineId,
                                       VideoCaptureModule &captureModule,
                                       ProcessThread &moduleProcessThread);
  // A null name with length 0 makes an app-fed capturer.
  static ViECapturer *CreateViECapture(int captureId, int engineId, const char *deviceUniqueIdUTF8,
                                       uint32_t deviceUniqueIdUTF8Length,
                                       ProcessThread &moduleProcessThread, int *cameraMode,
                                       int captureType);
  static ViECapturer *CreateViECapture(int captureId, int engineId,
                                       ProcessThread &moduleProcessThread);
  static ViECapturer *CreateViECapture(int captureId, int engineId,
                                       ProcessThread &moduleProcessThread,
                                       TagVideoCaptureSurfType surfType);
  static ViECapturer *CreateViECapture(int captureId, int engineId,
                                       VieVideoCaptureExternal *pullSource,
                                       ProcessThread &moduleProcessThread);

  ~ViECapturer() override;

  int RegisterFrameCallback(int observerId, ViEFrameCallback *callbackObject) override;
  int DeregisterFrameCallback(const ViEFrameCallback *callbackObject) override;
  bool IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject) override;
  int FrameCallbackChanged() override;

  // ViEExternalCapture: application frames enter through ViECaptureIncomingFrame.
  int IncomingFrame(unsigned char *videoFrame, unsigned int videoFrameLength, uint16_t width,
                    uint16_t height, RawVideoType videoType,
                    unsigned long long captureTime) override;
  int32_t capGetEncFrameRate(int &frameRate) override;
  virtual int32_t PreEncodeToViEEncoder(const VideoCodec &codec, ViEEncoder &vieEncoder,
                                        int32_t vieEncoderId);
  virtual int32_t SetCapDevCfgStatus(int status);
  virtual int32_t RegisterCapDataHook(DataHook &hook);
  virtual int32_t RegisterCapFirFrame(CapFirFrame &capFirFrame);
  virtual int32_t DeregisterCapFirFrame();
  virtual int32_t DeregisterCapDataHook();
  virtual int32_t SetCapOutPreRecord(DataHook *hook);
  virtual VideoCaptureModule *GetVideoCaptureModule();
  virtual int32_t EnableCVO(int on);
  virtual int32_t EnableMetaData(int on);

  // VideoCaptureDataCallback, called by the capture module.
  void OnIncomingCapturedFrame(int32_t id, VideoFrame &videoFrame,
                               VideoCodecType codecType) override;
  int32_t IncomingFrameRemind(int &drop, VFrameInfo &info) override;
  int capGetEncodeFrameRate(int &frameRate) override;
  int capDropFrame(int drop) override;

  // VideoEncoder, for cameras that encode themselves.
  int32_t InitEncode(const VideoCodec *codecSettings, int32_t numberOfCores,
                     uint32_t maxPayloadSize, int32_t longTermRefEnable) override;
  int32_t Encode(const RawImage &inputImage, const CodecSpecificInfo *codecSpecificInfo,
                 VideoFrameType &frameType, int32_t skipHint) override;
  int32_t SetNextFrameRef(int16_t reference) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetPacketLoss(uint32_t packetLoss) override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) override;
  int32_t SetCabac(int32_t cabac) override;
  virtual int32_t FrameToRender(VideoFrame &videoFrame);

  // VideoCaptureFeedBack.
  void OnCaptureFrameRate(int32_t id, uint32_t frameRate) override;
  void OnNoPictureAlarm(int32_t id, VideoCaptureAlarm alarm) override;

  // App-fed input: 0, 1 when not started, -1 on error.
  int32_t ViECaptureIncomingFrame(const unsigned char *data, CaptureCapability capability);
  int32_t ViECaptureGetFrame();
  int32_t ViECaptureProcess2();
  void OnAndroidIncomingCapturedFrame(VideoFrame &videoFrame);

 protected:
  ViECapturer(int captureId, int engineId, ProcessThread &moduleProcessThread);
  ViECapturer(int captureId, int engineId, VieVideoCaptureExternal *pullSource,
              ProcessThread &moduleProcessThread);

  int32_t Init(VideoCaptureModule &captureModule);
  int32_t Init(const char *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length, int *cameraMode,
               int captureType);

  static bool ViECaptureThreadFunction(void *obj);
  static bool ViECaptureThreadFunction2(void *obj);
  bool ViECaptureProcess();
  int32_t DeliverI420Frame(VideoFrame &videoFrame);
  int32_t DeliverCodedFrame(VideoFrame &videoFrame);
  int32_t ViECaptureConvertFrame(const unsigned char *data, const CaptureCapability &capability);

 private:
  VideoCaptureModule *_captureModule;
  CriticalSectionWrapper *_deliverCritsect;
  CriticalSectionWrapper *_captureCritsect;
  CriticalSectionWrapper *_encodedCritsect;
  CriticalSectionWrapper *_renderCritsect;
  ProcessThread &_moduleProcessThread;
  const int32_t _captureId;
  ThreadWrapper *_vieCaptureThread;
  EventWrapper *_vieCaptureEvent;
  EventWrapper *_vieDeliverEvent;
  VideoFrame _capturedFrame;
  VideoFrame _deliverFrame;
  VideoFrame _encodedFrame;
  int32_t _externalCaptureModule;
  int32_t _captureStarted;
  int32_t _rotateFrame;
  unsigned char *_pullBuffer;
  int32_t _pullBufferSize;
  int32_t _inputWidth;
  int32_t _inputHeight;
  int32_t _inputRawType;
  ViEEffectFilter *_effectFilter;
  VideoProcessingModule *_imageProcModule;
  int32_t _imageProcModuleRefCounter;
  int32_t _lastWidth;
  int32_t _lastHeight;
  CriticalSectionWrapper *_observerCritsect;
  ViECaptureObserver *_observer;
  CriticalSectionWrapper *_encodingCritsect;
  VideoCaptureEncodeInterface *_captureEncoder;
  EncodedImageCallback *_encodeCompleteCallback;
  VideoCodec _codec;
  ViEEncoder *_vieEncoder;
  int32_t _vieEncoderId;
  VideoCodingModule *_vcm;
  CaptureCapability _requestedCapability;
  int32_t _capDevCfgStatus;
  DataHook *_capOutDataHook;
  CapFirFrame *_capFirFrame;
  DataHook *_capOutPreRecord;
  VieVideoCaptureExternal *_pullSource;
  int32_t _rotateWarned;
  int16_t _noDataCount;
  int32_t _cvoEnabled;
  uint8_t _localRender;
  uint8_t _requestKeyFrame;
  int32_t _frameCallbackCodec;
  int32_t _contrastEnhance;
};

// Caps the chroma of an I420 picture, shifting the luma of each capped block.
int OnYUV420Process(int width, int height, unsigned char *buffer, int uLimit, int vLimit,
                    int uOffset, int vOffset);

}  // namespace lvx_engine
