// What the engine's interfaces share: instance id, flags, last error, both
// managers, the module process thread and the capture-device monitor.
#pragma once

#include "video_capture.h"

namespace lvx_engine {

class ViEChannelManager;
class ViEInputManager;
class ProcessThread;
class DeviceMonitorImpl;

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
