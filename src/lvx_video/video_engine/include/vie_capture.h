// The engine's capture interface: enumerates cameras, allocates, connects,
// starts and feeds capture devices. Fetched from the engine and released,
// never deleted by its holder.
#pragma once

#include <stdint.h>

#include "raw_image.h"
#include "video_capture_defines.h"
#include "vie_capture_defines.h"

namespace lvx_engine {

// Gives a client an abstract set of capture calls, obtained as a counted reference from
// GetInterface and handed back through Release. Enumeration and capability queries work on a list
// number or a unique id. An allocate call turns such an id, a caller's module, a screen or an
// application source into a captureId, which then keys configuration, start and stop, observers
// and hooks. ConnectCaptureDevice joins that captureId to a video channel, while disconnecting
// names the channel alone.
class VideoEngine;

// Declarations are enough here because these types appear only as pointers and references. Code
// that derives a hook or passes a derived object must include the full definition, or the
// conversion to the base does not compile.
class DataHook;
class VideoCaptureDeviceChange;
class VideoCaptureModule;
class ViEExternalCapture;

// Last errors of the capture interface.
enum ViECaptureError {
  // The codec and network lists use 12000 for the same state, so this value does not tell which
  // interface set the error.
  kViECaptureNotInitialized = 12000,
  kViECaptureDeviceAlreadyConnected = 12300,
  kViECaptureDeviceDoesNotExist = 12301,
  kViECaptureDeviceInvalidChannelId = 12302,
  kViECaptureDeviceNotConnected = 12303,
  kViECaptureDeviceAlreadyAllocated = 12306,
  kViECaptureObserverAlreadyRegistered = 12308,
  kViECaptureDeviceObserverNotRegistered = 12309,
  kViECaptureDeviceStartRefused = 12310,  // module answered -2; returned only
  kViECaptureDeviceModeNotCreated = 12311,
  kViECaptureDeviceStartFailed = 12312,  // module answered -3; returned only
  kViECaptureDeviceUnknownError = 12313
};

class ViECapture {
 public:
  // One more reference on the engine's ViECapture; null for no engine.
  static ViECapture *GetInterface(VideoEngine *videoEngine);

  // Balances one GetInterface. VideoEngine::Delete returns false while an interface is still held,
  // so a forgotten Release keeps the engine alive.
  virtual int Release() = 0;
  virtual int RefreshCaptureDevices() = 0;
  virtual int NumberOfCaptureDevices() = 0;
  // Each length is the size of the caller's buffer before it. The unique id, not the display name,
  // is what the allocate and capability calls take.
  virtual int GetCaptureDevice(uint32_t listNumber, uint8_t *deviceNameUTF8,
                               uint32_t deviceNameUTF8Length, uint8_t *uniqueIdUTF8,
                               uint32_t uniqueIdUTF8Length) = 0;
  virtual int AllocateCaptureDevice(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                    int &captureId, int cameraMode) = 0;
  virtual int AllocateExternalCaptureDevice(int &captureId,
                                            ViEExternalCapture *&externalCapture) = 0;
  virtual int AllocateCaptureDevice(VideoCaptureModule &captureModule, int &captureId) = 0;
  virtual int AllocateScreenCaptureDevice(int &captureId) = 0;
  virtual int ReleaseCaptureDevice(int captureId) = 0;
  virtual int ConnectCaptureDevice(int captureId, int videoChannel) = 0;
  // Takes the channel, not the captureId that ConnectCaptureDevice was given; both are plain ints,
  // so a mix-up compiles.
  virtual int DisconnectCaptureDevice(int videoChannel) = 0;
  virtual int SetDeinterleave(int captureId, int deinterleave) = 0;
  // Check the return value itself: 12310 and 12312 are returned but not stored, so a later
  // LastError will not show them.
  virtual int StartCapture(int captureId) = 0;
  virtual int SetCaptureParams(int captureId, const CaptureCapability &capability) = 0;
  virtual int GetCaptureParams(int captureId, CaptureCapability &capability) = 0;
  virtual int SetCaptureProcessParams(int captureId, const CaptureProcessParams &params) = 0;
  virtual int SetCaptureCursorParams(int captureId, CaptureCursorParams params) = 0;
  virtual int SetCaptureScale(int captureId, float scale) = 0;
  virtual int SetCaptureMoveSateCallback(int captureId, int (*callback)(unsigned int)) = 0;
  virtual int SetCapturePreview(int captureId, void *view) = 0;
  virtual int StopCapture(int captureId) = 0;
  // The enum holds degrees, so a quarter turn is 90, not 1.
  virtual int SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation) = 0;
  virtual int RotateCamera(int captureId, int fixedLayout, int rotatePreview) = 0;
  virtual int OpenFlashLight(int captureId, int on) = 0;
  virtual int QueryCameraCapability(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                    unsigned width, unsigned height, unsigned &result) = 0;
  virtual int NumberOfCapabilities(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length) = 0;
  virtual int GetCaptureCapability(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                   uint32_t capabilityNumber, CaptureCapability &capability) = 0;
  virtual int ShowCaptureSettingsDialogBox(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                           const uint8_t *dialogTitle, void *parentWindow,
                                           uint32_t x, uint32_t y) = 0;
  // No length comes with the id here, unlike the other queries by id, so it must be
  // zero-terminated.
  virtual int GetOrientation(const uint8_t *uniqueIdUTF8, RotateCapturedFrame &orientation) = 0;
  // The observer must stay alive until DeregisterObserver. Its destructor is protected, so the
  // engine cannot delete it through this type and ownership stays with the application.
  virtual int RegisterObserver(int captureId, ViECaptureObserver &observer) = 0;
  virtual int DeregisterObserver(int captureId) = 0;
  virtual int RegisterDevChangedObserver(VideoCaptureDeviceChange &observer) = 0;
  virtual int DeRegisterDevChangedObserver() = 0;
  virtual const char *CurrentDeviceName(int captureId) const = 0;
  virtual int CurrentDeviceCfgCap(int captureId, CaptureCapability *capability) = 0;
  virtual int CurrentCaptureState(int captureId, CaptureState *state) = 0;
  virtual int GetChrCapStatistics(int captureId, LVX_V_CAP_VIE_CHR_STATISTICS *statistics) = 0;
  virtual int SetChrCapStatistics(int captureId, _LVX_V_CAP_CHR_PARAMS *params) = 0;
  virtual int SetCapDevCfgStatus(int captureId, int status) = 0;
  // Pull model: the capturer calls FetchFrame on pullSource itself, whereas
  // ViECaptureIncomingFrame has the application push its pictures.
  virtual int AllocateCaptureDevice(VieVideoCaptureExternal *pullSource, int &captureId) = 0;
  // The application's picture; 0, 1 while the device is not started, -1.
  virtual int ViECaptureIncomingFrame(int captureId, const RawImage &picture) = 0;
  virtual int RegisterCapDataHook(int captureId, DataHook &hook) = 0;
  // May notify more than once per start: a first frame of 640x480 followed by a switch to 1280x720
  // gives two calls.
  virtual int RegisterCapFirFrame(int captureId, CapFirFrame &capFirFrame) = 0;
  virtual int DeregisterCapFirFrame(int captureId) = 0;
  virtual int DeregisterCapDataHook(int captureId) = 0;
  virtual int SetCapOutPreRecord(int captureId, DataHook *hook) = 0;
  // external 1: the hook sees the pictures of every app-fed device.
  virtual int SetCapInputDataHook(int captureId, DataHook *hook, int external) = 0;
  virtual int SetCapInputPreRecord(int captureId, DataHook *hook, int external) = 0;
  virtual int EnableCVO(int captureId, int on) = 0;
  virtual int EnableMetaData(int captureId, int on) = 0;

 protected:
  ViECapture() {}
  // Protected, so deleting through a ViECapture pointer does not compile and Release is the way to
  // let go.
  virtual ~ViECapture() {}
};

}  // namespace lvx_engine
