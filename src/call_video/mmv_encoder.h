// Encoder set-up of a video call instance: the builders that turn the
// instance's settings into the engine's encoder records, and the steps that
// create, configure and remove the instance's engine encoder channel.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "mmv_instance.h"

namespace mmv {

// Builders: 4 for a null instance; otherwise 0 on success, 1 when the engine
// refused a record that ends the build.
uint32_t EncoderSetBasicParams(MMV_INSTANCE *pstMmv);
// Basic parameters, then the FEC settings; 0 for any instance.
uint32_t EncoderSetParams(MMV_INSTANCE *pstMmv);
uint32_t EncoderSetArsParams(MMV_INSTANCE *pstMmv);
uint32_t EncoderSetH264Params(MMV_INSTANCE *pstMmv);

// The instance's encoder channel: 1 on success or when nothing is to be done,
// 0 on failure (null instance; the engine refused to create the channel).
uint32_t OpenEncoder(MMV_INSTANCE *pstMmv);
uint32_t CloseEncoder(MMV_INSTANCE *pstMmv);

// The RTCP settings the channel open gives a new encoder channel (and its
// ARQ and network-type settings); an engine refusal is logged.
void EncoderSetRtcpParams(MMV_INSTANCE *pstMmv, uint32_t bSvc);

// Connects the capture to the encoder channel when both exist and are not yet
// connected; marked connected whatever the engine answers.
void ConnectCaptureToEncoder(MMV_INSTANCE &mmv);

// The record of the two FEC payload types; the engine takes it untyped.
struct MmvPrivateFecParams {
  uint32_t uiFecPktPT;
  uint32_t uiRedPktPT;
};

// The rungs of the ladder in use: the caller's count, at most the four the
// instance holds.
uint32_t LadderRungs(const MMV_INSTANCE &mmv);
// The lower end of an ARS range: the smallest of the encoder's and the
// ladder's minimum rates, at least 32 and at most uiMaxBitRate (kbit/s).
uint32_t ArsMinBitRate(const MMV_INSTANCE &mmv, uint32_t uiMaxBitRate);

// Over-adjust rate of data shaping for a maximum bit rate in kbit/s.
float DataOverAdjRate(uint32_t uiMaxBitRate);

}  // namespace mmv
