// One capture source of the engine: brings every frame of a capture module,
// of the application or of a pull source into one I420 frame and hands it, on
// its own thread "ViECaptureThread", to the registered frame callbacks.
#pragma once

#include <stdint.h>

#include <atomic>

#include "video_capture_defines.h"
#include "video_codec_interface.h"
#include "video_codec_types.h"
#include "video_frame.h"
#include "video_type.h"
#include "vie_capture_defines.h"
#include "vie_frame_provider_base.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class DataHook;
class EventWrapper;
class ProcessThread;
class SpecialSourceModule;
class ThreadWrapper;
class VideoCaptureEncodeInterface;
class VideoCaptureModule;
class ViEEffectFilter;
class ViEEncoder;
class VideoCodingModule;
class VideoProcessingModule;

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
  // A null name with length 0 makes an app-fed capturer. cameraMode is the
  // capture module's error output, captureType its camera mode.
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

  // Restarts a module whose frame callbacks now want another format.
  int FrameCallbackChanged() override;

  // ViEExternalCapture: application frames enter through ViECaptureIncomingFrame.
  int IncomingFrame(unsigned char *videoFrame, unsigned int videoFrameLength, uint16_t width,
                    uint16_t height, RawVideoType videoType,
                    unsigned long long captureTime) override;
  int32_t capGetEncFrameRate(int &frameRate) override;
  // In scene mode 4 a camera that encodes itself takes the place of the
  // channel's encoder: 0. Otherwise -1 and the encoder stays a frame callback.
  virtual int32_t PreEncodeToViEEncoder(const VideoCodec &codec, ViEEncoder &vieEncoder,
                                        int32_t vieEncoderId);
  int DeregisterFrameCallback(const ViEFrameCallback *callbackObject) override;
  bool IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject) override;
  int32_t EncoderActive();
  int32_t SetLocalRender(void *view, int renderMode);
  virtual int32_t SetCapDevCfgStatus(int status);
  virtual int32_t RegisterCapDataHook(DataHook &hook);
  virtual int32_t RegisterCapFirFrame(CapFirFrame &capFirFrame);
  virtual int32_t DeregisterCapFirFrame();
  virtual int32_t DeregisterCapDataHook();
  virtual int32_t SetCapOutPreRecord(DataHook *hook);

  // VideoCaptureDataCallback, called by the capture module.
  void OnIncomingCapturedFrame(int32_t id, VideoFrame &videoFrame,
                               VideoCodecType codecType) override;
  int32_t IncomingFrameRemind(int &drop, VFrameInfo &info) override;
  int capGetEncodeFrameRate(int &frameRate) override;
  int capDropFrame(int drop) override;

  // VideoEncoder: the coding module drives the camera's own encoder through
  // these.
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

  // Control.
  int32_t Start();
  int32_t Stop();
  int32_t SetCaptureParam(CaptureCapability capability);
  bool Started();
  int32_t GetCaptureParam(CaptureCapability &capability);
  int32_t SetRotateCapturedFrames(RotateCapturedFrame rotation);
  int32_t RotateCamera(int fixedLayout, int rotatePreview);
  int32_t OpenFlashLight(int on);
  int32_t GetCameraOrientation(const unsigned char *deviceUniqueIdUTF8);
  virtual int32_t EnableCVO(int on);
  virtual int32_t EnableMetaData(int on);

  // Device queries.
  const char *CurrentDeviceName();
  int32_t CurrentDeviceCfgCap(CaptureCapability *capability);
  int32_t CurrentCaptureState(CaptureState *state);
  int32_t GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *statistics);
  int32_t SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *params);
  SpecialSourceModule *GetSpecialSourceModule();
  virtual VideoCaptureModule *GetVideoCaptureModule();

  // Forwarded to the capture module; 0 without one.
  int32_t SetVieDeinterleave(int deinterleave);
  int32_t SetInputDataHook(DataHook *hook);
  int32_t SetInputPreRecord(DataHook *hook);
  int32_t SetCaptureCursorParams(CaptureCursorParams params);
  int32_t SetCaptureScale(float scale);
  int32_t SetCaptureMoveSateCallback(int (*callback)(unsigned int));
  int32_t SetCapturePreview(void *view);

  // The application's capture observer.
  int32_t RegisterObserver(ViECaptureObserver &observer);
  int32_t DeRegisterObserver();
  bool IsObserverRegistered();

  // Processing and filters.
  int32_t SetProcessParams(const CaptureProcessParams &params);
  int32_t IncImageProcRefCount();
  int32_t DecImageProcRefCount();
  int32_t RegisterEffectFilter(ViEEffectFilter *effectFilter);
  int32_t SetCaptureDeviceImage(const VideoFrame &captureDeviceImage);

  // App-fed input: 0, 1 when not started, -1 on error.
  int32_t ViECaptureIncomingFrame(const RawImage &picture);
  // One fetch from the pull source: 0 or -1.
  int32_t ViECaptureGetFrame();
  int32_t ViECaptureProcess2();
  // Metadata frames are delivered on the producer's thread.
  void OnAndroidIncomingCapturedFrame(VideoFrame &videoFrame);

 protected:
  ViECapturer(int captureId, int engineId, ProcessThread &moduleProcessThread);
  ViECapturer(int captureId, int engineId, VieVideoCaptureExternal *pullSource,
              ProcessThread &moduleProcessThread);

  int32_t Init(VideoCaptureModule &captureModule);
  int32_t Init(const char *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length, int *cameraMode,
               int captureType);
  // The module for a named device; a seam for cameras that are not there.
  virtual VideoCaptureModule *CreateCaptureModule(const char *deviceUniqueIdUTF8, int *cameraMode,
                                                  int captureType);

  static int ViECaptureThreadFunction(void *obj);
  static int ViECaptureThreadFunction2(void *obj);
  bool ViECaptureProcess();
  int32_t DeliverI420Frame(VideoFrame &videoFrame);
  int32_t DeliverCodedFrame(VideoFrame &videoFrame);
  int32_t ViECaptureConvertFrame(const RawImage &picture, bool fromPullBuffer);

 private:
  int32_t StartCaptureThread();
  int32_t RegisterWithModule(const char *deviceUniqueIdUTF8);
  int32_t IncomingRawFrame(const RawImage &picture);
  void IncomingCodedFrame(VideoFrame &videoFrame);
  // Moves a waiting frame of the slot to the delivery slot and hands it on;
  // false when the slot was empty.
  bool DeliverWaitingFrame(VideoFrame &slot, bool coded);
  void CallOutputHooks(VideoFrame &videoFrame);
  bool CaptureStarted();
  bool CaptureCapabilityFixed();
  int32_t StopCapture();

  VideoCaptureModule *_captureModule;
  CriticalSectionWrapper *_deliverCritsect;
  CriticalSectionWrapper *_captureCritsect;
  ProcessThread &_moduleProcessThread;
  const int32_t _captureId;
  ThreadWrapper *_vieCaptureThread;
  EventWrapper *_vieCaptureEvent;
  EventWrapper *_vieDeliverEvent;
  VideoFrame _capturedFrame;
  VideoFrame _deliverFrame;
  VideoFrame _encodedFrame;
  int32_t _externalCaptureModule;
  std::atomic<int32_t> _captureStarted;
  std::atomic<int32_t> _rotateFrame;
  unsigned char *_pullBuffer;
  int32_t _pullBufferSize;
  int32_t _inputWidth;
  int32_t _inputHeight;
  int32_t _inputRawType;
  int32_t _lastWidth;
  int32_t _lastHeight;
  VideoCaptureEncodeInterface *_captureEncoder;
  CaptureCapability _requestedCapability;
  std::atomic<int32_t> _capDevCfgStatus;
  std::atomic<DataHook *> _capOutDataHook;
  CapFirFrame *_capFirFrame;
  std::atomic<DataHook *> _capOutPreRecord;
  // Held while a hook runs and while one is set or cleared: whoever clears a hook may
  // free it once the call returns.
  CriticalSectionWrapper *_hookCritsect;
  VieVideoCaptureExternal *_pullSource;
  int32_t _rotateWarned;
  int16_t _noDataCount;
  std::atomic<int32_t> _cvoEnabled;
  int32_t _frameCallbackCodec;
  CriticalSectionWrapper *_observerCritsect;
  ViECaptureObserver *_observer;
  ViEEffectFilter *_effectFilter;
  VideoProcessingModule *_imageProcModule;
  int32_t _imageProcModuleRefCounter;
  int32_t _contrastEnhancement;
  // Camera encoding; lock order: coded output before encoder.
  CriticalSectionWrapper *_encodingCritsect;
  CriticalSectionWrapper *_codedOutputCritsect;
  CriticalSectionWrapper *_renderCritsect;
  EncodedImageCallback *_encodeCompleteCallback;
  VideoCodec _encodedCodec;
  ViEEncoder *_vieEncoder;
  int32_t _vieEncoderId;
  VideoCodingModule *_vcm;
  int8_t _requestKeyFrame;
  int8_t _localRender;
};

// Caps the chroma of an I420 picture, shifting the luma of each capped block.
int OnYUV420Process(int width, int height, unsigned char *buffer, int uLimit, int vLimit,
                    int uOffset, int vOffset);

}  // namespace lvx_engine
