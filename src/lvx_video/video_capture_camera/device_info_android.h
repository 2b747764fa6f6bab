// Device information of the Android build: cameras, their formats and their
// mounting orientation, asked of the application's Java device-information object.
#pragma once

#include <jni.h>

#include "device_info_impl.h"

namespace lvx_engine {

// Format codes as the Java side writes them into VRawType. Apart from 98 they equal the constants
// of Android's ImageFormat, so the numbers can't be changed on this side alone.
enum JAVA_RawVideoType {
  JAVA_kVideoRGB565 = 4,
  JAVA_kVideoNV21 = 17,
  JAVA_kVideoYUY2 = 20,
  JAVA_kVideoSupportedReadH264buf = 98,
  JAVA_kVideoJPEG = 256,
  // Four characters packed with the first in the lowest byte: 0x32315659 holds 59 56 31 32, which
  // reads Y V 1 2.
  JAVA_kVideoYV12 = 842094169  // "YV12"
};

// Adds no data members: queries attach to Java afresh, and the formats found are kept in the
// inherited map.
class DeviceInfoAndroid : public DeviceInfoImpl {
 public:
  explicit DeviceInfoAndroid(int32_t id) : DeviceInfoImpl(id) {}

  int32_t RefreshDevices() override;
  uint32_t NumberOfDevices() override;
  int32_t GetDeviceName(uint32_t deviceNumber, char *deviceNameUTF8, uint32_t deviceNameLength,
                        char *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length,
                        char *productUniqueIdUTF8, uint32_t productUniqueIdUTF8Length) override;
  int32_t GetOrientation(const char *deviceUniqueIdUTF8,
                         VideoCaptureRotation &orientation) override;
  // There is no settings dialog to show here, so callers get -1.
  int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t,
                                          uint32_t) override
  {
    return -1;
  }
  // Nothing to prepare, since queries bind to Java on their own.
  int32_t Init() override
  {
    return 0;
  }
  int32_t CreateCapabilityMap(const char *deviceUniqueIdUTF8) override;

  RawVideoType ChangeJavaVRawTypeToLocalType(int32_t javaType);
  // Code 98: a stream from the camera's encoder device.
  void checkReadh264bufSupported(int32_t javaType, VideoCaptureCapability &capability);

 private:
  // Expects an open attachment, a cleared map and a non-null id, which CreateCapabilityMap
  // provides.
  int32_t FillCapabilityMap(JNIEnv *env, jclass devInfoClass, jobject devInfoObject,
                            jclass capabilityClass, const char *deviceUniqueIdUTF8);
};

}  // namespace lvx_engine
