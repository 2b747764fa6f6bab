// The capture handle: one picture source of the engine (camera, caller-fed
// external source or screen) in the record the caller holds as an opaque
// pointer, with the internal steps that deletion and the engine exit share.
#pragma once

#include <stdint.h>

#include "include/lvx_v_engine_api.h"
#include "lvx_v_frame.h"

namespace lvx_engine {
class ViECapture;
}  // namespace lvx_engine

class CapFirFrameImpl;
class DataHookImpl;
class DataPreRecode;

constexpr int kLvxCaptureConnectCount = 5;
// Seed of a new handle's capture id, plus its table index.
constexpr int kLvxCaptureIdSeed = 4097;

// Touched only under the API mutex; the engine's threads reach the adapters
// and recorders, never the record.
struct STRU_CAPTURE_HANDLE {
  int32_t iCaptureId;
  uint32_t uiMask;  // CAPTURE_HANDLE_MASK
  STRU_VIDEO_ENGINE *pstVideoEngineCtx;
  int32_t eCaptureType;  // _LVX_V_CAPTURE_TYPE
  int32_t bParamsSet;
  _LVX_V_CAPTURE_PARAMS stCapParams;
  int32_t bStarted;
  STRU_ENCODER_CHANNEL_HANDLE *apEncHandle[kLvxCaptureConnectCount];
  int32_t iConnectCount;
  LVX_V_CAMERA_INFO stCameraInfo;  // zero unless a camera
  DataHookImpl *pDataHook;         // capture output (or input) hook
  CapFirFrameImpl *pCapFirFrame;
  DataPreRecode *pCapInPreRecord;
  DataPreRecode *pCapOutPreRecord;
  uint32_t uiAndroidCameraType;
};

// The engine's capture interface, through which every capture export works.
inline lvx_engine::ViECapture &Capture()
{
  return *g_stVideoEngineCtx.pViECapture;
}

// Under the API mutex. Deletes the handle (checked first): stopped,
// disconnected, adapters and recorders removed, device released, slot freed;
// the engine's release result.
int VideoCapture_Delete_Internal(void *hCapHandle);
// Stops a started handle and re-arms its recorders; 0 when not started.
int VideoCapture_Stop_Internal(STRU_CAPTURE_HANDLE *handle);
// 12303 when the pair is not connected.
int VideoCapture_Disconnect_Internal(STRU_CAPTURE_HANDLE *capHandle,
                                     STRU_ENCODER_CHANNEL_HANDLE *encHandle);

// First free connection slot, kLvxCaptureConnectCount when none.
int FindEncFreeIndex(STRU_ENCODER_CHANNEL_HANDLE *const *slots);
// Slot holding encHandle, kLvxCaptureConnectCount when absent.
int FindEncIndex(const STRU_ENCODER_CHANNEL_HANDLE *encHandle,
                 STRU_ENCODER_CHANNEL_HANDLE *const *slots);
// The strict picture check (I420 of exact length, or JPEG) that the picture
// path itself does not apply.
int VideoCapture_CheckImageParams(const _LVX_V_FRAME *frame);
void CreateThreadShowMouse();
