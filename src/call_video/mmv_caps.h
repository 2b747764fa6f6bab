// The codec and camera questions of the media service, and the device ID a
// camera is known by.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"

namespace mmv {

// The device ID of a camera ID: the CRC-32 register (reflected 0xEDB88320,
// preset to all ones) after the ID's last byte, not inverted, without bit 31;
// 0 for an empty ID. The ID's last byte is forced to 0 first.
uint32_t MMVGetDeviceIDFromName(char (&acCameraId)[LVX_V_CAMERA_ID_SIZE]);

}  // namespace mmv
