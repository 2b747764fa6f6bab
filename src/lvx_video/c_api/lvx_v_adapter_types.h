// Records and callback types the adapters hand to the caller, until the
// interface's public header carries them.
#pragma once

#include <stdint.h>

extern "C" {

// The values have gaps, so they cannot index an array; 999 is what the capability query presets
// before it converts the engine's raw type.
typedef enum {
  LVX_V_IMAGE_I420 = 100,
  LVX_V_IMAGE_JPEG = 300,
  LVX_V_IMAGE_UNKNOWN = 999
} _LVX_V_IMAGE_FORMAT;

typedef enum {
  LVX_V_MSG_DEVICE_CHANGE = 100,
  LVX_V_MSG_CAPTURE_FIRST_FRAME = 101,
  LVX_V_MSG_ENCODER_UP_RESAMPLE = 300,
  LVX_V_MSG_SENDER_TMMBR = 409,
  LVX_V_MSG_BITRATE_REPORT = 620
} _LVX_V_MSG_TYPE;

typedef enum {
  LVX_V_HOOK_CAPTURE_INPUT = 0,
  LVX_V_HOOK_CAPTURE_OUTPUT = 1,
  LVX_V_HOOK_ENCODER_INPUT = 2,
  LVX_V_HOOK_ENCODER_OUTPUT = 3,
  LVX_V_HOOK_SEND = 4
} _LVX_V_DATA_HOOK_PID;

// The picture bytes lie outside the record: pcData points to them and uiDataLen counts them, so
// copying the record copies the pointer and not the picture.
typedef struct {
  _LVX_V_IMAGE_FORMAT eFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t *pcData;
  uint32_t uiDataLen;
} _LVX_V_FRAME;

typedef void (*LVX_V_PKT_CALLBACK)(uint64_t uiUserID, int32_t iType, uint8_t *pucData,
                                   uint32_t uiLength, int32_t iExtra);
typedef int32_t (*LVX_V_UNSENT_PKT_CALLBACK)(uint64_t uiUserID);
// pMsgData carries no type of its own, so the receiver has to choose its cast by eMsgType.
typedef void (*LVX_V_MSG_CALLBACK)(uint64_t uiUserID, _LVX_V_MSG_TYPE eMsgType, void *pMsgData);
typedef void (*LVX_V_HOOK_CALLBACK)(uint64_t uiUserID, _LVX_V_DATA_HOOK_PID ePid,
                                    _LVX_V_FRAME *pstFrame);
}

int LVX_Video_RawVideoTypeConversionFrom(uint32_t rawType, _LVX_V_IMAGE_FORMAT *format);
