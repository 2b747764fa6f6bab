// The platform-independent half of device information: the capability list
// of one device at a time and the best-match selection.
#pragma once

#include "map_wrapper.h"
#include "rw_lock_wrapper.h"
#include "video_capture.h"

namespace lvx_engine {

class DeviceInfoImpl : public VideoCaptureModule::DeviceInfo {
 public:
  explicit DeviceInfoImpl(int32_t id);
  ~DeviceInfoImpl() override;

  int32_t RefreshDevices() override
  {
    return 0;
  }
  uint32_t NumberOfDevicesMonitor() override
  {
    return 0;
  }
  int32_t GetDeviceNameMonitor(uint32_t, char *, uint32_t, char *, uint32_t, char *,
                               uint32_t) override
  {
    return 0;
  }
  int32_t NumberOfCapabilities(const char *deviceUniqueIdUTF8) override;
  int32_t GetCapability(const char *deviceUniqueIdUTF8, uint32_t deviceCapabilityNumber,
                        VideoCaptureCapability &capability) override;
  int32_t GetOrientation(const char *deviceUniqueIdUTF8,
                         VideoCaptureRotation &orientation) override;
  int32_t GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                   const VideoCaptureCapability *requested,
                                   VideoCaptureCapability &resulting) override;
  int32_t GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                   const VideoCaptureCapability &requested,
                                   VideoCaptureCapability &resulting) override;

 protected:
  // The map holds the capabilities of this device.
  bool MapIsFor(const char *deviceUniqueIdUTF8) const;
  // Deletes every capability record and empties the map.
  void ClearCapabilities();
  // Remembers the device whose capabilities the map holds; false without memory.
  bool RememberDevice(const char *deviceUniqueIdUTF8);
  void ForgetDevice();

  int32_t _id;
  MapWrapper _captureCapabilities;
  RWLockWrapper &_apiLock;
  char *_lastUsedDeviceName = nullptr;
  uint32_t _lastUsedDeviceNameLength = 0;

 private:
  // With the shared lock held: rebuilds the map for another device under the
  // exclusive lock; CreateCapabilityMap's result, or the map size.
  int32_t EnsureMapFor(const char *deviceUniqueIdUTF8);
  int32_t BestMatch(const char *deviceUniqueIdUTF8, const VideoCaptureCapability &requested,
                    VideoCaptureCapability &resulting, bool pointerForm);
};

}  // namespace lvx_engine
