// Owns the engine's capture devices (capture ids 4097..4112) and answers the
// capture interface's questions about the platform's cameras.
#pragma once

#include <stdint.h>

#include "channel_monitor.h"
#include "map_wrapper.h"
#include "video_capture.h"
#include "vie_manager_base.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class ProcessThread;
class ViECapturer;
class ViEExternalCapture;
class VieVideoCaptureExternal;
class ViEFrameCallback;
class ViEFrameProviderBase;
struct CaptureCapability;
enum RotateCapturedFrame : int32_t;

enum {
  kViECaptureIdBase = 4097,
  kViEMaxCaptureDevices = 16,
  kViEFileIdBase = 8192,
  kViEMaxFilePlayers = 3
};

class ViEInputManager : public ChannelNumGet, public ViEManagerBase {
  friend class ViEInputManagerScoped;

 public:
  explicit ViEInputManager(int engineId);
  ~ViEInputManager() override;

  void SetModuleProcessThread(ProcessThread &moduleProcessThread);

  int NumberOfCaptureDevices();
  int GetDeviceName(uint32_t deviceNumber, uint8_t *deviceNameUTF8, uint32_t deviceNameLength,
                    uint8_t *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length);
  int QueryCameraCapability(const uint8_t *deviceUniqueIdUTF8, unsigned &width, unsigned &height,
                            unsigned &frameRate);
  int NumberOfCaptureCapabilities(const uint8_t *deviceUniqueIdUTF8);
  int GetCaptureCapability(const uint8_t *deviceUniqueIdUTF8, uint32_t deviceCapabilityNumber,
                           CaptureCapability &capability);
  int GetOrientation(const uint8_t *deviceUniqueIdUTF8, RotateCapturedFrame &orientation);
  int DisplayCaptureSettingsDialogBox(const uint8_t *deviceUniqueIdUTF8,
                                      const uint8_t *dialogTitleUTF8, void *parentWindow,
                                      uint32_t positionX, uint32_t positionY);
  int RefreshCaptureDevices();

  int CreateCaptureDevice(const uint8_t *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length,
                          int &captureId, int cameraMode);
  int CreateCaptureDevice(VideoCaptureModule &captureModule, int &captureId);
  int CreateExternalCaptureDevice(ViEExternalCapture *&externalCapture, int &captureId);
  int CreateExternalCaptureDevice(VieVideoCaptureExternal *externalSource, int &captureId);
  int CreateScreenCaptureDevice(int &captureId);
  int DestroyCaptureDevice(int captureId);

  void GetChannelNum(int *first, int *second) override;

 protected:
  // Takes ownership of the device info; tests hand in their own.
  ViEInputManager(int engineId, VideoCaptureModule::DeviceInfo *deviceInfo);

 private:
  ViEInputManager(const ViEInputManager &) = delete;
  ViEInputManager &operator=(const ViEInputManager &) = delete;

  // False, with an error record, for an id in use or outside the block.
  bool CaptureIdUsable(int captureId) const;
  // 12306 when a camera capturer's name begins the id, -1 for a null entry.
  int CameraAllocated(const char *deviceUniqueIdUTF8) const;
  // True when a listed device's unique id begins with the requested one.
  bool CameraListed(const char *deviceUniqueIdUTF8);
  // Keeps a new external capturer under its id; false when there is none.
  bool InsertExternal(int captureId, ViECapturer *capturer);

  bool GetFreeCaptureId(int &freecaptureId);
  void ReturnCaptureId(int captureId);
  bool GetFreeFileId(int &freeFileId);
  void ReturnFileId(int fileId);

  ViEFrameProviderBase *ViEFrameProvider(const ViEFrameCallback *captureObserver) const;
  ViEFrameProviderBase *ViEFrameProvider(int providerId) const;
  ViECapturer *ViECapturePtr(int captureId) const;
  void GetViECaptures(MapWrapper &vieCaptureMap);

  int _engineId;
  CriticalSectionWrapper *_mapCritsect;
  MapWrapper _vieFrameProviderMap;
  VideoCaptureModule::DeviceInfo *_ptrCaptureDeviceInfo;
  int _freeCaptureDeviceId[kViEMaxCaptureDevices];
  int _freeFileId[kViEMaxFilePlayers];
  ProcessThread *_moduleProcessThread;
};

// Reaches capturers and frame providers while holding the manager's read lock.
class ViEInputManagerScoped : private ViEManagerScopedBase {
 public:
  explicit ViEInputManagerScoped(const ViEInputManager &vieInputManager);

  ViECapturer *Capture(int captureId) const;
  ViEFrameProviderBase *FrameProvider(const ViEFrameCallback *captureObserver) const;
  ViEFrameProviderBase *FrameProvider(int providerId) const;

 private:
  const ViEInputManager &Manager() const;
};

}  // namespace lvx_engine
