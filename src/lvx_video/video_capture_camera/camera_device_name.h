// What the camera back ends read from a device unique name such as
// "Camera 1, Facing front, orientation 270".
#pragma once

#include <stddef.h>

#include "video_capture_defines.h"

namespace lvx_engine {

// Device names of this length or more are refused.
const size_t kMaxCameraNameLength = 1024;

// The position text: after the first comma and the character behind it, up
// to the next comma, when it fits in size - 1 characters; without two commas
// the whole name when it fits with its terminator; otherwise empty.
void CameraDevicePosition(const char *name, char *position, size_t size);

// The number behind "Camera ", or fallback when the name does not start so.
int CameraIdFromName(const char *name, int fallback);

// Asks the device information for the orientation of the named camera;
// -1 when no device information can be made (orientation left alone).
int32_t CameraOrientationOf(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                            VideoCaptureRotation &orientation);

}  // namespace lvx_engine
