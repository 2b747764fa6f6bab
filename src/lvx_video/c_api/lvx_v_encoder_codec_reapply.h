// Rebuilds an encoder channel's send codec from the record it stores, for
// the settings that change what the send codec is made of.
#pragma once

#include "lvx_v_encoder_handle.h"

// SetVideoEncParams with the stored record; 0 or the failing step's code.
int EncoderChannel_ReapplyEncParams(STRU_ENCODER_CHANNEL_HANDLE *handle);
// The complexity-control step of a VBR shared-screen H.264 channel with its
// H.264 options set; 0 or the engine's code.
int EncoderChannel_ComplexityControl(STRU_ENCODER_CHANNEL_HANDLE *handle);
