// The common capture module: the captured-frame path, supervision on the
// process thread, settings and callbacks. The Android back ends derive from it.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>

#include "critical_section_wrapper.h"
#include "map_wrapper.h"
#include "video_capture.h"
#include "video_decimator.h"

namespace lvx_engine {

// Implements what the capture back ends share. A picture enters through IncomingFrame or
// IncomingScreenCaptureFrame, is taken over or converted into _captureFrame and goes on to the
// registered sinks, while the process thread looks after the no-picture alarm, the status record
// and the start image. The inline defaults show what a back end may add: -1 reports an operation
// as unavailable, 0 accepts a setting and ignores it. The class has four bases, so a pointer that
// travels as void * must be cast back to exactly the type it had before.
class VideoCaptureImpl : public VideoCaptureModule,
                         public SetTargetFramerateCB,
                         public SurfaceCallBack,
                         public VideoCaptureExternal {
 public:
  explicit VideoCaptureImpl(int32_t id);
  ~VideoCaptureImpl() override;

  // Module
  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;

  int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback &dataCallback) override;
  int32_t DeRegisterCaptureDataCallback() override;
  int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback &dataCallback,
                                       int frameType) override;
  int32_t DeRegisterCaptureFrameCallback(int frameType) override;
  int32_t RegisterCaptureCallback(VideoCaptureFeedBack &callBack) override;
  int32_t DeRegisterCaptureCallback() override;
  int32_t SetCaptureDSDeinterleave(int) override
  {
    return 0;
  }
  int32_t SetCaptureDSInputDataHook(DataHook *) override
  {
    return 0;
  }
  int32_t SetCaptureDSInputPreRecord(DataHook *) override
  {
    return 0;
  }
  int32_t StartCapture(const VideoCaptureCapability &capability) override;
  int32_t StopCapture() override
  {
    return -1;
  }
  int32_t StopCapture(VideoCodecType) override
  {
    return -1;
  }
  int32_t SetDeviceImage(const VideoFrame &image, int frameRate) override;
  int32_t SetCaptureSessionPreset(VideoCaptureCapability &) override
  {
    return -1;
  }
  int32_t SetCapturePreview(void *) override
  {
    return -1;
  }
  int32_t DynamicSetCaptureParams(const VideoCaptureCapability &) override
  {
    return -1;
  }
  const char *CurrentDeviceName() const override
  {
    return _deviceUniqueId;
  }
  // Returns the address of the live member, not a copy: later changes to _cfgCapability show
  // through the pointer, which is valid only as long as the module.
  const VideoCaptureCapability *CurrentDeviceCfgCap() const override
  {
    return &_cfgCapability;
  }
  void CurrentCaptureState(VideoCaptureState *) const override {}
  int32_t GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *statistics) const override;
  int32_t SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *params) override;
  bool CaptureStarted() override
  {
    return false;
  }
  int32_t CaptureSettings(VideoCaptureCapability &) override
  {
    return 0;
  }
  void UpdateCapacity(const VideoCaptureCapability &) override {}
  int32_t SetCaptureRotation(VideoCaptureRotation rotation, unsigned char, unsigned char) override;
  int32_t RotateCamera(int, int) override
  {
    return 0;
  }
  int32_t GetCameraOrientation(const unsigned char *) override
  {
    return 0;
  }
  int32_t SetCaptureOrientation(VideoCaptureRotation, int) override
  {
    return 0;
  }
  int32_t SetCaptureCursorParams(CaptureCursorParams) override
  {
    return 0;
  }
  int32_t SetCaptureScale(float) override
  {
    return 0;
  }
  int32_t SetCaptureMoveSateCallback(int (*)(unsigned int)) override
  {
    return 0;
  }
  int32_t OpenFlashLight(int) override
  {
    return -1;
  }
  void *GetCaptureOutCapability() override
  {
    return nullptr;
  }
  // ScreenProjectionQuenra adds Init(int32_t), which would hide this form; its using-declaration
  // keeps both callable.
  int32_t Init() override
  {
    return 0;
  }
  int32_t ConfigConnectEncType(VideoCodecType) override
  {
    return 0;
  }
  VideoCaptureEncodeInterface *GetEncodeInterface(const VideoCodec &) override
  {
    return nullptr;
  }
  int32_t EnableFrameRateCallback(int enable) override;
  int32_t EnableNoPictureAlarm(int enable) override;
  int32_t EnableCVO(int enable) override;
  int32_t EnableMetaDataMode(int) override
  {
    return 0;
  }
  int32_t InputFrame(unsigned char *, unsigned int, unsigned int, unsigned int) override
  {
    return -1;
  }
  int32_t Release() override
  {
    return -1;
  }
  // Null marks a module that is no texture source, so callers must test the result before they
  // hand over an encoder with RegSpecialEncoder.
  SpecialSourceModule *GetSpecialSourceModule() override
  {
    return nullptr;
  }
  int32_t IncomingScreenCaptureFrame(uint8_t *videoFrame, int videoFrameLength,
                                     const VideoCaptureCapability &frameInfo, int keepEvenLines,
                                     int64_t captureTime, int bMetaData) override;
  // One override for two bases, VideoCaptureModule and VideoCaptureExternal, so pictures fed
  // through either interface take the same path.
  int32_t IncomingFrame(uint8_t *videoFrame, int videoFrameLength,
                        const VideoCaptureCapability &frameInfo, int keepEvenLines,
                        int64_t captureTime, int bMetaData) override;
  int32_t IncomingFrameRemind(int &drop, int a, int b, int c, int d, int e) override;
  int32_t capGetEncodeFrameRate(int &frameRate) override;
  int32_t capDropFrame(int unused) override;
  int32_t SetTargetFramerate(int id, int frameRate) override;
  int32_t UpdateSurface(void *) override
  {
    return 0;
  }
  int32_t RemoveSurface() override
  {
    return 0;
  }
  void SetSurfaceEncoderJava(void *) override {}

  void GetCVO(int &enabled) const
  {
    enabled = _cvoEnabled;
  }
  void DeliverCaptureFrame(VideoCodecType frameType);
  int32_t DeliverEncodedFrame();
  // Opens the raw-picture dump file below the engine's hook directory.
  void SetHookStaff();

 protected:
  // Wall-clock microseconds; tests replace the clock.
  virtual int64_t NowUs();
  // Goes through the virtual NowUs, so a test clock moves this one too. The division drops the
  // remainder: 5000100 and 5000900 microseconds both give 5000 ms.
  int64_t NowMs()
  {
    return NowUs() / 1000;
  }
  // Measured frame rate from the arrival history.
  uint32_t CalculateFrameRate(int64_t nowUs);

  int32_t _id;
  char *_deviceUniqueId = nullptr;
  char _currentDevicePosition[32] = {};
  CriticalSectionWrapper *_apiCs;
  VideoCaptureCapability _requestedCapability;
  VideoCaptureCapability _cfgCapability;
  VideoFrame _captureFrame;

 private:
  // At 30 pictures a second, 90 arrival times span 89 intervals, just under 3 seconds; at 10 a
  // second, almost 9 seconds. A larger history steadies the measured rate but makes it slower to
  // follow a change.
  static const int kFrameRateCountHistorySize = 90;

  // True when a throttled record is to be written on this call.
  bool Throttled();
  void UpdateFrameCount();
  // Counts the picture and its long intervals; the arrival time.
  int64_t CountPicture();
  // Grows the frame to n bytes; true when it then holds at least n bytes.
  bool EnsureCapacity(uint32_t n);
  // An object passed with surfType 2 or 3 is the module's from the call on, so a path that refuses
  // the picture still has to give it up or it leaks; with 4 it remains the caller's and must be
  // left alone.
  void ReleaseIncoming(uint8_t *videoFrame, const VideoCaptureCapability &frameInfo);
  int16_t RotationTag() const;
  int32_t TakeEncodedPicture(uint8_t *videoFrame, int videoFrameLength,
                             const VideoCaptureCapability &frameInfo);
  void TakeNativeBuffer(uint8_t *videoFrame, const VideoCaptureCapability &frameInfo);
  void TakeBorrowedBuffer(uint8_t *videoFrame, const VideoCaptureCapability &frameInfo);
  int32_t ConvertPicture(uint8_t *videoFrame, int videoFrameLength,
                         const VideoCaptureCapability &frameInfo, int keepEvenLines);
  int32_t ConvertSceneOnePicture(uint8_t *videoFrame, int videoFrameLength,
                                 const VideoCaptureCapability &frameInfo, int bMetaData);
  int ConvertRotated(VideoType type, const uint8_t *videoFrame, unsigned width, unsigned height,
                     int *firstResult);
  void RepairEvenLines(unsigned width, unsigned height);
  // Takes the screen entry's payload byte for byte; 0, or -1 when it does not fit.
  int32_t SetCaptureFrameParams(uint8_t *videoFrame, int videoFrameLength,
                                const VideoCaptureCapability &frameInfo, int bMetaData);
  // Sets the render time; false when the picture falls in the same millisecond
  // as the previous one and is dropped.
  bool StampRenderTime(int64_t captureTime, bool reportSameTime);
  void ReportProcessingTime(int64_t startUs);
  void ProcessNoPictureAlarm();
  void ProcessStatusRecord(int64_t nowUs);
  int32_t ProcessStartImage(int64_t nowUs);

  CriticalSectionWrapper *_callBackCs;
  // Has no default initialiser, so the constructor must set it. A NowUs call made there reaches
  // this class's version, because a test's override is not yet active while the base is being
  // built.
  int64_t _lastProcessTime;
  int64_t _lastFrameRateCallbackTime;
  int64_t _lastStatusTime;
  int32_t _frameRateCallBack = 0;
  int32_t _noPictureAlarmCallBack = 0;
  // Raised is 0 and Cleared is 1, the reverse of a boolean reading. Starting as Raised treats a
  // new module as one without pictures, so a first arrival is a change to Cleared.
  VideoCaptureAlarm _captureAlarm = Raised;
  VideoCaptureDataCallback *_dataCallBack = nullptr;
  VideoCaptureFeedBack *_captureCallBack = nullptr;
  CriticalSectionWrapper *_frameCallbackCs;
  std::map<int32_t, VideoCaptureDataCallback *> _frameCallbacks;
  VideoFrame _startImage;
  int32_t _startImageFrameInterval = 0;
  int64_t _lastSentStartImageTime = 0;
  int64_t _lastProcessFrameTime = 0;
  int64_t _incomingFrameTimes[kFrameRateCountHistorySize] = {};
  int32_t _rotateFrame = 0;
  int32_t _rotateWarned = 0;
  int64_t _lastIncomingFrameTime;
  // -1 stands for no picture stamped yet. With a start value of 0, a first picture stamped 0 ms
  // would look like a repeat within the same millisecond and be dropped.
  int64_t _lastRenderTime = -1;
  MapWrapper _targetFrameRates;
  VPMVideoDecimator *_frameDecimator;
  CriticalSectionWrapper *_targetFrameRateCs;
  VPMVideoDecimator *_dropDecimator;
  int32_t _lowFpsCount = 0;
  int32_t _cvoEnabled = 0;
  LVX_V_CAP_VIE_CHR_STATISTICS _chrStatistics = {0, 0};
  uint32_t _chrIntervalThresholdMs = 0;
  int64_t _chrLastFrameTime;
  // Needed because the first picture has no predecessor: until one has been seen, no interval can
  // be measured from _chrLastFrameTime, which has no default value here.
  int32_t _chrHasLastFrame = 0;
  FILE *_hookFile = nullptr;
  int64_t _logCounter = 0;
  // 511 is nine set bits, so a counter masked with it gives 0 once in 512 steps: at 0, 512, 1024.
  // A replacement must again be a power of two less one, or the spacing becomes uneven.
  int64_t _logMask = 511;
};

}  // namespace lvx_engine
