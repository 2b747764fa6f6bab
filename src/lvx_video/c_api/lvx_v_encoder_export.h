// What the encoder exports share: the words that mark their error lines and
// the handle lookup they run under the API mutex before reading a handle.
#pragma once

#include "lvx_v_encoder_handle.h"

// The caller's input was refused.
inline constexpr const char *kEncRefused = "Dfx_0_Bs_Enc";
// A resource or an engine call failed.
inline constexpr const char *kEncFailed = "Dfx_1_Bs_Enc";

// The handle once it is found in the encoder table; else null with *code set
// and the line written.
inline STRU_ENCODER_CHANNEL_HANDLE *LookupEncoderHandle(LVX_V_HANDLE hEncHandle, int *code)
{
  *code = FindEncbDeletedInVideoEngine(hEncHandle);
  return *code == 0 ? static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle) : nullptr;
}
