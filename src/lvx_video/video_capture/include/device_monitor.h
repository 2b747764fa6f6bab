// The capture-device watcher and the engine library's path.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "module.h"
#include "video_capture.h"

namespace lvx_engine {

// A device that came or went (layout read by the application).
struct DeviceChangeRecord {
  char acCaptureName[256];
  char acCaptureUniqueId[1024];
};

// Implemented by the engine's C interface.
class VideoCaptureDeviceChange {
 public:
  virtual void OnCapDeviceChange() = 0;
  virtual void OnCapDeviceChangeHandle(void *deviceChangeRecord) = 0;
  virtual ~VideoCaptureDeviceChange() {}
};

class DeviceMonitorImpl : public Module {
 public:
  DeviceMonitorImpl();
  ~DeviceMonitorImpl() override;

  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;
  virtual int32_t RegisterDeviceChangeCallback(VideoCaptureDeviceChange &observer);
  virtual int32_t DeregisterDeviceChangeCallback();
  virtual int32_t SetCapDevInfo(VideoCaptureModule::DeviceInfo *deviceInfo);
  virtual int32_t CheckDeviceStateChange(int *added, int *removed);

 protected:
  // CLOCK_REALTIME in nanoseconds; tests replace the clock.
  virtual int64_t NowNs();

 private:
  static const int kMaxDevices = 16;

  void RecordChange(int snapshot, int device, int kind);

  VideoCaptureDeviceChange *_observer = nullptr;
  VideoCaptureModule::DeviceInfo *_deviceInfo = nullptr;
  int64_t _lastProcessTime;
  int32_t _deviceCount[2] = {};
  char _uniqueIds[2][kMaxDevices][1024] = {};
  char _names[2][kMaxDevices][256] = {};
  int _firstCheck = 1;
  int _previous = 0;
  int _current = 1;
  DeviceChangeRecord _changes[kMaxDevices] = {};
  int _changeKinds[kMaxDevices] = {};
  uint8_t _changeCount = 0;
  CriticalSectionWrapper *_lock;
};

// The engine library's file path as /proc/self/maps names it (the line end
// kept when it fits); the length of the text, 0 when not found.
int find_shared_library_fullname(char *buffer, int size);
// The directory of that path with its trailing '/'; the length.
int GetFilePathName(char *buffer, int size);

}  // namespace lvx_engine
