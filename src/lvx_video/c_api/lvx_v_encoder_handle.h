// The encoder channel handle: one engine send channel wrapped in the record the
// caller holds as an opaque pointer, with its life cycle and the check every
// encoder export runs before it reads a handle.
#pragma once

#include <stdint.h>

#include "include/lvx_v_engine_api.h"
#include "lvx_v_enc_send_codec.h"
#include "lvx_v_frame.h"

class DataHookImpl;
class DataPreRecode;
class TransportImpl;
class ViEUpResampleImpl;

// Existing channels of a class at which a creation is refused.
constexpr int kLvxRtcpOnlyChannelLimit = 25;
constexpr int kLvxMediaChannelLimit = 5;
constexpr uint32_t kLvxArqStoreTimeMs = 200;

// Touched only under the API mutex; the engine's threads reach the adapters,
// never the record.
struct STRU_ENCODER_CHANNEL_HANDLE {
  int32_t iChannelId;
  uint32_t iEncChannelMask;  // ENCODER_CHANNEL_MASK
  STRU_VIDEO_ENGINE *pstVideoEngineCtx;
  uint32_t bParamsSet;
  // The encoder record with its corrections, the H.264 options and the FEC
  // settings the send codec is rebuilt from.
  lvx_capi::EncParamsStore stEncParams;
  uint32_t bArsEnabled;
  LVX_V_ARS_PARAMS stArsParams;  // as last enabled
  int32_t eLocalNetType;
  int32_t eRemoteNetType;
  uint32_t bRtcpSet;
  uint32_t bTransportSet;
  uint32_t bSrtpEnabled;
  uint32_t bSrtcpEnabled;
  uint32_t bFecRedPayloadSet;
  uint32_t uiFecPayloadType;
  uint32_t uiRedPayloadType;
  uint32_t uiArqStoreTimeMs;
  _LVX_V_FEC_PARAMS stFecParams;  // as last set; stEncParams.fecSet marks it
  uint32_t bDenoise;
  uint32_t bColorEnhance;
  int32_t eResizeMode;
  uint32_t uiComplexityControl;  // never written
  uint32_t bStarted;
  uint32_t eChannelDataType;  // _LVX_V_CHANNEL_DATATYPE
  uint32_t bSessionStarted;
  int32_t bExternalSend;
  void *hDecHandle;  // never linked
  TransportImpl *pTransport;
  DataHookImpl *pEncInputHook;
  DataHookImpl *pEncOutputHook;
  DataHookImpl *pSendHook;
  ViEUpResampleImpl *pUpResample;
  DataPreRecode *pEncInPreRecord;
  DataPreRecode *pEncOutPreRecord;
  DataPreRecode *pSendPreRecord;
  STRU_CAPTURE_HANDLE *pstCapHandle;
  _LVX_V_RTCP_PARAMS stRtcpParams;  // valid while bRtcpSet
};

// 0 when handle is an entry of the encoder table (compared by pointer, never
// read); else 0xF0000002, or 0xF0000003 before init, each with its line.
int FindEncbDeletedInVideoEngine(const void *handle);
// RTCP-only handles when asked for LVX_V_DATATYPE_ONLY_RTCP, else all others.
int LVX_Video_Encode_GetChannelCount(int dataType);

// Under the API mutex, on a handle already found in the table.
int EncoderChannel_Start_Internal(STRU_ENCODER_CHANNEL_HANDLE *handle);
int EncoderChannel_Stop_Internal(STRU_ENCODER_CHANNEL_HANDLE *handle);
// Deletes *handle (checked first) and nulls the variable; the engine's
// channel-deletion result.
int EncoderChannel_Delete_Internal(STRU_ENCODER_CHANNEL_HANDLE **handle);

// The capture connect's link; an encoder takes one capture handle at a time.
int RegisterConnectCap(STRU_CAPTURE_HANDLE *capHandle, STRU_ENCODER_CHANNEL_HANDLE *encHandle);
void DeregisterConnectCap(STRU_ENCODER_CHANNEL_HANDLE *encHandle);

// Lines of the encoder family: kind 1 at the given level.

constexpr const char kLvxEncRefused[] = "Dfx_0_Bs_Enc";  // the caller's input refused
constexpr const char kLvxEncFailed[] = "Dfx_1_Bs_Enc";   // a resource or the engine failed
