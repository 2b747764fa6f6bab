// What the engine's interfaces share: instance id, flags, last error, both
// managers, the module process thread and the capture-device monitor.
#pragma once

#include "video_capture.h"

namespace lvx_engine {

class ViEChannelManager;
class ViEInputManager;
class ViERefCount;
class ProcessThread;
class DeviceMonitorImpl;

// Last error of an interface released more often than it was fetched.
enum { kViEErrorReleasedTooOften = 12003 };

// The records one interface writes when it is released.
struct ViEReleaseTexts {
  const char *entry;    // debug, every call
  const char *tooMany;  // warning, released more often than fetched
  const char *count;    // info, with the remaining count
};

class ViESharedData {
 public:
  ViESharedData();
  virtual ~ViESharedData();

  bool IsInitialized() const;
  int SetInitialized();
  int SetUnInitialized();
  void SetLastError(int error);
  int LastErrorInternal();
  int NumberOfCores() const;

 protected:
  // Release of an interface: the remaining count, or -1 and last error 12003
  // when released more often than fetched.
  int ReleaseInterface(ViERefCount &count, const ViEReleaseTexts &texts);

  int _instanceId;
  int _isInitialized;
  int _numberOfCores;
  ViEChannelManager *_channelManager;
  ViEInputManager *_inputManager;
  ProcessThread *_moduleProcessThreadPtr;
  DeviceMonitorImpl *_deviceMonitor;
  VideoCaptureModule::DeviceInfo *_captureDeviceInfo;
  int _lastError;

 private:
  ViESharedData(const ViESharedData &) = delete;
  ViESharedData &operator=(const ViESharedData &) = delete;

  static int _instanceCounter;
};

}  // namespace lvx_engine
