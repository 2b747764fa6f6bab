/*
 * Takes the position text and the camera number out of a device name by plain text search, and
 * gets the orientation from a device-information object created and destroyed within the call.
 */
#include "camera_device_name.h"

#include <stdio.h>
#include <string.h>

#include "video_capture.h"
#include "trace.h"

namespace lvx_engine {

// Needs a non-null name and a size of at least 1, as the terminator is written first.
void CameraDevicePosition(const char *name, char *position, size_t size)
{
  position[0] = '\0';
  const char *first = strchr(name, ',');
  const char *second = first == nullptr ? nullptr : strchr(first + 1, ',');
  if (second == nullptr) {
    if (strlen(name) < size) {
      memcpy(position, name, strlen(name) + 1);
    }
    return;
  }
  // In "Camera 1, Facing front, orientation 270" this points at the F, and length becomes 12.
  const char *start = first + 2;
  // With ",," the start lies behind the second comma, and the length would wrap to a huge value.
  if (start > second) {
    return;
  }
  const size_t length = static_cast<size_t>(second - start);
  if (length < size) {
    memcpy(position, start, length);
    position[length] = '\0';
  }
}

int CameraIdFromName(const char *name, int fallback)
{
  int id = 0;
  return sscanf(name, "Camera %d", &id) == 1 ? id : fallback;
}

int32_t CameraOrientationOf(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                            VideoCaptureRotation &orientation)
{
  const char *name = reinterpret_cast<const char *>(deviceUniqueIdUTF8);
  LVX_TRACE(kTraceDebug, id, "GetCameraOrientation deviceUniqueIdUTF8:%s",
            name == nullptr ? "" : name);
  VideoCaptureModule::DeviceInfo *info = VideoCaptureModule::CreateDeviceInfo(id);
  if (info == nullptr) {
    LVX_TRACE(kTraceError, id, "CreateDeviceInfo failed");
    return -1;
  }
  info->GetOrientation(name, orientation);
  VideoCaptureModule::DestroyDeviceInfo(info);
  return 0;
}

}  // namespace lvx_engine
