// The handle lookup that the encoder exports with their own input lines run
// under the API mutex before reading a handle.
#pragma once

#include "lvx_v_encoder_handle.h"

// The handle once it is found in the encoder table; else null with *code set
// and the line written.
inline STRU_ENCODER_CHANNEL_HANDLE *LookupEncoderHandle(LVX_V_HANDLE hEncHandle, int *code)
{
  *code = FindEncbDeletedInVideoEngine(hEncHandle);
  return *code == 0 ? static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle) : nullptr;
}
