// The hook, first-frame, up-resample and device-change registrations of the
// capture and encoder handles, over the adapter slots the handles hold. All
// run under the API mutex; the registrations validate the handle first and a
// null function removes what is registered.
#pragma once

#include <stdint.h>

#include "include/lvx_v_engine_api.h"

struct STRU_CAPTURE_HANDLE;
struct STRU_ENCODER_CHANNEL_HANDLE;

int VideoCapture_CaptureOutput_RegisterHook(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                            LVX_V_HOOK_CALLBACK callback);
int VideoCapture_CaptureInput_RegisterHook(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                           LVX_V_HOOK_CALLBACK callback);
int EncoderChannel_RegisterEncInputHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                        LVX_V_HOOK_CALLBACK callback);
int EncoderChannel_RegisterEncOutputHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                         LVX_V_HOOK_CALLBACK callback);
int EncoderChannel_RegisterSendHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                    LVX_V_HOOK_CALLBACK callback);
int VideoCapture_RegisterCaptureFirstFrame(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                           LVX_V_MSG_CALLBACK callback);
int EncoderChannel_RegisterUpResampleCB(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                        LVX_V_MSG_CALLBACK callback);
int VideoEngine_RegisterDeviceChangeCB(uint64_t userId, LVX_V_MSG_CALLBACK callback);

// Removals alone: no handle check, the engine's refusal returned.
int VideoCapture_CaptureInput_DeregisterHook(STRU_CAPTURE_HANDLE *handle, int external);
int VideoCapture_CaptureOutput_DeregisterHook(STRU_CAPTURE_HANDLE *handle);
int EncoderChannel_DeregisterEncInputHook(STRU_ENCODER_CHANNEL_HANDLE *handle);
int EncoderChannel_DeregisterEncOutputHook(STRU_ENCODER_CHANNEL_HANDLE *handle);
int EncoderChannel_DeregisterSendHook(STRU_ENCODER_CHANNEL_HANDLE *handle);
int EncoderChannel_DeregisterUpResampleCB(STRU_ENCODER_CHANNEL_HANDLE *handle);
