// The capture of a video call instance: the engine capture handle (always an
// external device fed with the application's pictures), its parameters and
// its connection to the instance's encoder channel.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "mmv_instance.h"

namespace mmv {

// 1 on success or when nothing is to be done, 0 on failure (null instance;
// for the open also a refused capture creation).
uint32_t OpenCapture(MMV_INSTANCE *pstMmv);
uint32_t CloseCapture(MMV_INSTANCE *pstMmv);
// 0 on success, 1 on failure, 4 for a null instance.
uint32_t CaptureSetParams(MMV_INSTANCE *pstMmv);

// "capture type:default" ... "capture type:unknown" for enCaptureType; the
// open, close and encoder steps log it.
const char *CaptureTypeText(uint32_t enCaptureType);

// The camera the capture open enumerated and the instance that opened it;
// cleared when that capture is deleted.
struct MmvCaptureName {
  LVX_V_CAMERA_INFO stCamera;
  MMV_INSTANCE *pstOwner;
};
extern MmvCaptureName g_stCaptureName;

}  // namespace mmv
