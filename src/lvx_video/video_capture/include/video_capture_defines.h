// Records and callback interfaces that capture modules share with the engine
// core, the coding module and the video processing module.
#pragma once

#include <stdint.h>
#include <string.h>

#include "target_framerate_callback.h"
#include "video_codec_types.h"
#include "video_frame.h"
#include "video_type.h"
#include "vie_types.h"

namespace lvx_engine {

// Rotation codes for 0, 90, 180 and 270 degrees.
enum VideoCaptureRotation {
  kCameraRotate0 = 0,
  kCameraRotate90 = 5,
  kCameraRotate180 = 10,
  kCameraRotate270 = 15
};

enum VideoCaptureAlarm { Raised = 0, Cleared = 1 };

// A picture format; travels with every incoming picture (1600 bytes).
struct VideoCaptureCapability {
  int32_t width;
  int32_t height;
  int32_t maxFPS;
  int32_t extraValue;  // handed through by the screen projection
  char reservedBlock1[512];
  int32_t reservedWord1;
  int32_t reservedWord2;
  char reservedBlock2[1016];
  int32_t reservedWord3;
  int32_t reservedWord4;
  RawVideoType rawType;
  VideoCodecType codecType;  // kVideoCodecUnknown for raw pictures
  int32_t interlaced;
  int32_t unalignedSize;
  int32_t eCapSource;  // 1: stream read from the camera's encoder device
  int32_t surfType;    // 0 bytes, 2/3 native object handed over, 4 borrowed
  int64_t frameNumber;
  int32_t eRotation;  // a VideoCaptureRotation code
  int32_t fastMotionState;

  VideoCaptureCapability()
  {
    memset(static_cast<void *>(this), 0, sizeof(*this));
    rawType = kVideoUnknown;
    codecType = kVideoCodecUnknown;
    surfType = 5;
    fastMotionState = 1;
  }
};

// Capture statistics of the engine's quality reports.
struct LVX_V_CAP_VIE_CHR_STATISTICS {
  int64_t uiOutCapFrames;    // pictures received
  int64_t uiCapOvertimeCnt;  // arrival intervals above the threshold
};

struct _LVX_V_CAP_CHR_PARAMS {
  uint32_t uiCapOverTimeInterval;  // milliseconds
};

struct CaptureCursorParams {
  int32_t x;
  int32_t y;
  int32_t visible;
};

// The module's running state as it reports it; the module reports no fields.
struct VideoCaptureState {};

class DataHook;
class VideoCaptureEncodeInterface;

// The frame sink (engine core).
class VideoCaptureDataCallback {
 public:
  // The frame is lent for the call; the module's lock is held.
  virtual void OnIncomingCapturedFrame(int32_t id, VideoFrame &frame, VideoCodecType codecType) = 0;
  virtual int32_t capGetEncFrameRate(int &frameRate) = 0;
  // The sink vetoes the next picture by setting drop to 1.
  virtual int32_t IncomingFrameRemind(int &drop, VFrameInfo &info) = 0;

 protected:
  virtual ~VideoCaptureDataCallback() {}
};

// The status listener (engine core).
class VideoCaptureFeedBack {
 public:
  virtual void OnCaptureFrameRate(int32_t id, uint32_t frameRate) = 0;
  virtual void OnNoPictureAlarm(int32_t id, VideoCaptureAlarm alarm) = 0;

 protected:
  virtual ~VideoCaptureFeedBack() {}
};

// The hardware encoder's input surface; only the camera back ends act on it.
class SurfaceCallBack {
 public:
  virtual ~SurfaceCallBack() {}
  virtual int32_t UpdateSurface(void *surface) = 0;
  virtual int32_t RemoveSurface() = 0;
  virtual void SetSurfaceEncoderJava(void *encoder) = 0;
};

// Feeding a module picture by picture.
class VideoCaptureExternal {
 public:
  virtual int32_t IncomingFrame(uint8_t *videoFrame, int videoFrameLength,
                                const VideoCaptureCapability &frameInfo, int keepEvenLines,
                                int64_t captureTime, int bMetaData) = 0;
  virtual int32_t capGetEncodeFrameRate(int &frameRate) = 0;
  virtual int32_t capDropFrame(int unused) = 0;

 protected:
  ~VideoCaptureExternal() {}
};

// A texture source (the screen projection) as the hardware encoder sees it.
class SpecialSourceModule {
 public:
  // Hands the encoder's Java EGL frame callback object to the source.
  virtual int RegSpecialEncoder(void *javaEncoderClient) = 0;
  // 1 for the screen projection.
  virtual int GetSourceType() = 0;
  virtual ~SpecialSourceModule() {}
};

}  // namespace lvx_engine
