// Records and callback interfaces of the capture side of the engine core.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct VideoCaptureCapability;

// Preprocessing switches of a capture device; the capturer keeps the third.
struct CaptureProcessParams {
  int32_t denoise = 0;
  int32_t multiFrameDenoise = 0;
  int32_t contrastEnhancement = 0;
};

// The application's listener for a capture device's frame rate and
// no-picture alarm.
class ViECaptureObserver {
 public:
  // Never called by the engine.
  virtual void BrightnessAlarm(int captureId, int alarm) = 0;
  virtual void CapturedFrameRate(int captureId, unsigned char frameRate) = 0;
  // alarm: 1 raised, 0 cleared.
  virtual void NoPictureAlarm(int captureId, int alarm) = 0;

 protected:
  virtual ~ViECaptureObserver() {}
};

// A capture format as the capture interface passes it.
struct CaptureCapability {
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFPS = 0;
  int32_t expectedCaptureDelay = 0;
  int32_t rawType = 99;    // RawVideoType
  int32_t codecType = 23;  // VideoCodecType, 23 none
  int32_t interlaced = 0;
  int32_t captureSource = 0;
};

// A capture device's running state, field for field the module's own
// record; the module reports no fields.
struct CaptureState {};

// Kind of screen source the screen capturer is made for.
enum TagVideoCaptureSurfType : int32_t;

// Rotation of captured frames in degrees: 0, 90, 180 or 270.
enum RotateCapturedFrame : int32_t;

// Told on the first frame after a start and on every change of frame size.
class CapFirFrame {
 public:
  virtual void NotifyCapFirFrame() = 0;
  virtual ~CapFirFrame() {}
};

// An application object the capturer fetches frames from itself.
class VieVideoCaptureExternal {
 public:
  // Writes one frame of at most bufferSize bytes and describes it; 0 when a
  // frame was written.
  virtual int FetchFrame(unsigned char *buffer, int bufferSize,
                         VideoCaptureCapability &capability) = 0;
  virtual ~VieVideoCaptureExternal() {}
};

}  // namespace lvx_engine
