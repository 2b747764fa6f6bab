// The RTCP side of an encoder channel: mode and CNAME, bandwidth and interval,
// the local SSRC, the orientation header extension and the refused RTX SSRC.
#include "checked_string.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_call.h"
#include "lvx_v_encoder_params.h"
#include "lvx_v_enc_rtcp_check.h"
#include "lvx_v_globals.h"
#include "lvx_v_param_lines.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_rtp_rtcp.h"

using lvx_capi::NoInputs;
using lvx_capi::RefuseNull;
using lvx_capi::RunOnEncHandle;
using lvx_engine::Trace;

// Process-wide, not kept per channel: EnableCvo writes the enable value of the last accepted call
// here, whichever channel it was for.
int32_t bEnableCVO = 0;

namespace {

constexpr const char kDefaultCName[] = "LVX-video";
constexpr unsigned short kNackStoreTimeMs = 1000;
constexpr int32_t kFirstNackMode = 20;
constexpr int32_t kLastNackMode = 22;
// RTP's one-byte header extensions use ids 1 to 14; 0 is padding and 15 is reserved.
constexpr int kFirstCvoId = 1;
constexpr int kLastCvoId = 14;
constexpr unsigned int kMaxFirResponseInterval = 5000;
constexpr uint32_t kMaxRtpPriorityId = 63;

// Stops a started channel so the new RTCP mode is in force before it sends
// again; *stopped tells whether it has to be restarted.
int StopForRtcpChange(STRU_ENCODER_CHANNEL_HANDLE *handle, bool *stopped)
{
  *stopped = false;
  // A channel that is not started needs no stop, and *stopped stays false so that SetRtcp does not
  // start it.
  if (handle->bStarted == 0) {
    return 0;
  }
  *stopped = true;
  // A channel that carries only RTCP under NetATE is stopped directly at the engine. bStarted is
  // cleared by hand because EncoderChannel_Stop_Internal is not called on this path; the result of
  // StopSend is ignored.
  if (g_bEnableNetATE == 1 && handle->eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    (void)handle->pstVideoEngineCtx->pViEBase->StopSend(handle->iChannelId);
    handle->bStarted = 0;
    return 0;
  }
  const int ret = EncoderChannel_Stop_Internal(handle);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "LVX_EncoderChannel_Stop(...) failed!");
  }
  return ret;
}

// Mode and name reach the engine; the name defaults to ours, written back
// into the caller's record.
int ApplyRtcp(const STRU_ENCODER_CHANNEL_HANDLE &handle, _LVX_V_RTCP_PARAMS *params)
{
  lvx_engine::ViERTP_RTCP *rtpRtcp = handle.pstVideoEngineCtx->pViERtpRtcp;
  // Two modes are possible here, as EncoderChannel_CheckRtcpParams has already refused the rest.
  const lvx_engine::ViERTCPMode mode = params->eRtcpType == LVX_V_RTCP_COMPOUND
                                           ? lvx_engine::kViERtcpCompound
                                           : lvx_engine::kViERtcpNonCompound;
  int ret = rtpRtcp->SetRTCPStatus(handle.iChannelId, mode);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "SetRTCPStatus(ChannelId[%d]) failed!", handle.iChannelId);
    return ret;
  }
  // An empty name asks for the default. It goes into the caller's array, so the record SetRtcp
  // stores afterwards holds the name the engine was given.
  if (params->szRtcpCName[0] == '\0' &&
      strcpy_s(params->szRtcpCName, sizeof params->szRtcpCName, kDefaultCName) != 0) {
    LVX_TRACE_API(kTraceError, "strcpy_s fail!");
  }
  ret = rtpRtcp->SetRTCPCName(handle.iChannelId, params->szRtcpCName);
  if (ret != 0) {
    // The name may identify the user: it stays out of the log.
    LVX_TRACE_API(kTraceError, "SetRTCPCName ChannelId[%d], pszRtcpCName xxx failed!",
                  handle.iChannelId);
  }
  return ret;
}

// Both ends count: 20, 21 and 22 are retransmission modes, 19 and 23 are not.
bool RetransmitMode(int32_t antiPktLoss)
{
  return antiPktLoss >= kFirstNackMode && antiPktLoss <= kLastNackMode;
}

// Checks the record, stops the channel if it is started, applies mode and name, stores the record,
// restarts the channel, then turns NACK on if the stored encoder parameters ask for it. The check
// comes before the stop so that a refused record does not interrupt sending.
int SetRtcp(STRU_ENCODER_CHANNEL_HANDLE *handle, _LVX_V_RTCP_PARAMS *params)
{
  int ret = lvx_capi::EncoderChannel_CheckRtcpParams(EncoderParamsEnv(*handle), *params);
  if (ret != 0) {
    return ret;
  }
  bool stopped = false;
  ret = StopForRtcpChange(handle, &stopped);
  if (ret != 0) {
    return ret;
  }
  ret = ApplyRtcp(*handle, params);
  if (ret != 0) {
    return ret;
  }
  // TMMBR is only kept for the link settings; the engine does not switch it on.
  handle->bRtcpSet = 1;
  // Copied after ApplyRtcp, so it includes the default name if one was filled in;
  // LVX_V_Encoder_GetRtcpParams hands out this copy.
  handle->stRtcpParams = *params;
  if (stopped) {
    ret = EncoderChannel_Start_Internal(handle);
    if (ret != 0) {
      LVX_TRACE_API(kTraceError, "LVX_EncoderChannel_Start(...) failed !");
      return ret;
    }
  }
  // The mode comes from the encoder parameters, not from this call's record. A NACK failure is
  // returned although the RTCP record is already stored and a stopped channel has been started
  // again.
  if (RetransmitMode(handle->stEncParams.params.eAntiPktLoss)) {
    ret = handle->pstVideoEngineCtx->pViERtpRtcp->SetNACKStatus(handle->iChannelId, 1,
                                                                kNackStoreTimeMs);
    if (ret != 0) {
      LVX_TRACE_API(kTraceError, "SetNACKStatus true (ChannelId[%d])failed!", handle->iChannelId);
    }
  }
  return ret;
}

// Needs the encoder parameters to be set beforehand. The results of the engine calls are dropped,
// so 0 means that the request was valid, not that the engine took it.
int EnableCvo(const STRU_ENCODER_CHANNEL_HANDLE &handle, int enable, int cvoId)
{
  if (handle.bParamsSet == 0) {
    LVX_TRACE_API(kTraceError, "shold set encoder params first!");
    return -1;
  }
  // Only the low byte names the extension element.
  const int id = cvoId & 0xFF;
  // A cvoId of 0x101 is reduced to 1 and passes; 0x100 is reduced to 0 and is refused. The error
  // line prints the value as the caller gave it.
  if (id < kFirstCvoId || id > kLastCvoId) {
    LVX_TRACE_API(kTraceError, "CVOID:%d", cvoId);
    return -1;
  }
  (void)handle.pstVideoEngineCtx->pViERtpRtcp->EnableCVO(handle.iChannelId, enable,
                                                         static_cast<unsigned char>(id));
  // Without a capture handle the extension is still switched on the RTP side.
  if (handle.pstCapHandle != nullptr) {
    (void)handle.pstVideoEngineCtx->pViECapture->EnableCVO(handle.pstCapHandle->iCaptureId, enable);
  }
  bEnableCVO = enable;
  return 0;
}

}  // namespace

int LVX_V_Encoder_SetRtcpParams(LVX_V_HANDLE hEncHandle, _LVX_V_RTCP_PARAMS *pstParams)
{
  // Tested ahead of the lambdas, since inputs reads the record to trace it.
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  const auto inputs = [pstParams]() -> std::optional<int> {
    // The trace shows the mode and the TMMBR flag and leaves the CNAME out.
    Trace::ParamInput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "eRtcpType", pstParams->eRtcpType,
                      "bEnableTmmbr", pstParams->bEnableTmmbr);
    return std::nullopt;
  };
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, inputs,
      [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) { return SetRtcp(&handle, pstParams); });
}

// Reads back what SetRtcp stored, without asking the engine. A media-only channel gives
// LVX_V_ERR_HANDLE, and a channel with no RTCP record applied gives LVX_V_ERR_PREREQUISITE; in
// both cases *pstParams is left as it was.
int LVX_V_Encoder_GetRtcpParams(LVX_V_HANDLE hEncHandle, _LVX_V_RTCP_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  // Inside a lambda __FUNCTION__ names the call operator, so the export's name is captured here
  // and passed to LVX_TRACE_API_AS.
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, NoInputs,
      [function = __FUNCTION__, pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        if (handle.eChannelDataType == LVX_V_DATATYPE_ONLY_RTP) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "Encoder Channel(%p) eChannelType is LVX_V_DATATYPE_ONLY_RTP!",
                           static_cast<void *>(&handle));
          return LVX_V_ERR_HANDLE;
        }
        if (handle.bRtcpSet == 0) {
          LVX_TRACE_API_AS(function, kTraceError, "set rtcp first , hEncHandle(%p)!",
                           static_cast<void *>(&handle));
          return LVX_V_ERR_PREREQUISITE;
        }
        *pstParams = handle.stRtcpParams;
        Trace::ParamOutput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "eRtcpType",
                           pstParams->eRtcpType, "bEnableTmmbr", pstParams->bEnableTmmbr);
        return 0;
      });
}

// The handle has no name because it is not looked up: once the API scope is entered, the answer is
// LVX_V_ERR_NOT_SUPPORTED whatever the handle, and pt is only traced.
int LVX_V_Encoder_AssociateRtxSSRC(LVX_V_HANDLE, int pt)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%d", "pt", pt);
  LVX_TRACE_API(kTraceError, "only VT");
  return scope.Leave(LVX_V_ERR_NOT_SUPPORTED);
}

// The trace shows bEnable and CVOID as given; EnableCvo then checks them against the handle and
// reduces the id to its low byte.
int LVX_V_Encoder_EnableCVO(LVX_V_HANDLE hEncHandle, int bEnable, int CVOID)
{
  const auto inputs = [bEnable, CVOID]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "bEnable", bEnable, "CVOID", CVOID);
    return std::nullopt;
  };
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, inputs,
      [bEnable, CVOID](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        return EnableCvo(handle, bEnable, CVOID);
      },
      LvxApiScope::kApi, FindEncbDeletedInVideoEngine,
      LvxMirror(LvxMirror::kEnterEncCvo, LvxMirror::kLeaveEnc, hEncHandle, nullptr, bEnable,
                CVOID));
}

int LVX_V_Encoder_SetRtcpBwParams(LVX_V_HANDLE hEncHandle, int rs, int rr)
{
  const auto inputs = [function = __FUNCTION__, rs, rr]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "rs", rs, "rr", rr);
    // One of the two may be 0: rs 0 with rr 5 goes on to the engine, while 0 and 0 ends here with
    // an error code in place of nullopt.
    if (rs == 0 && rr == 0) {
      LVX_TRACE_API_AS(function, kTraceError, "rr and rs cannot be 0 at the same time");
      return LVX_V_ERR_PARAM;
    }
    return std::nullopt;
  };
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, inputs, [rs, rr](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        return handle.pstVideoEngineCtx->pViERtpRtcp->SetRtcpBwParams(
            handle.iChannelId, static_cast<unsigned int>(rs), static_cast<unsigned int>(rr));
      });
}

int LVX_V_Encoder_SetRtcpMinInterval(LVX_V_HANDLE hEncHandle, int interval)
{
  const auto inputs = [interval]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%d", "interval", interval);
    return std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [interval](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          return handle.pstVideoEngineCtx->pViERtpRtcp->SetRtcpMinInterval(
                              handle.iChannelId, static_cast<unsigned int>(interval));
                        });
}

int LVX_V_Encoder_SetFirResponseInterval(LVX_V_HANDLE hEncHandle, unsigned int interval)
{
  const auto inputs = [interval]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%u", "interval", interval);
    return std::nullopt;
  };
  // Only the range is checked; the engine answers key-frame requests itself.
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [interval](STRU_ENCODER_CHANNEL_HANDLE &) {
                          // An interval of 5000 passes and 5001 gives -1. The value is neither
                          // stored nor passed on.
                          return interval > kMaxFirResponseInterval ? -1 : 0;
                        });
}

// With both arguments null the error line names the handle, which is tested first. The record has
// to be tested ahead of inputs, which reads it.
int LVX_V_Encoder_SetLocalSSRC(LVX_V_HANDLE hEncHandle, const _LVX_V_LOCAL_SSRC_PARAMS *pstParams)
{
  if (hEncHandle == nullptr) {
    return RefuseNull("hEncHandle is NULL!");
  }
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  const auto inputs = [pstParams]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%u" LVX_V_NEXT_PARAM "%-37s0x%x" LVX_V_NEXT_PARAM "%-37s0x%x",
                      "uiRtpPriorityId", pstParams->uiRtpPriorityId, "uiRtpLocalSSRC",
                      pstParams->uiRtpLocalSSRC, "uiRtcpLocalSSRC", pstParams->uiRtcpLocalSSRC);
    return std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [function = __FUNCTION__, pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          // A priority of 63 passes and 64 is refused. It is checked and traced
                          // but does not go to the engine.
                          if (pstParams->uiRtpPriorityId > kMaxRtpPriorityId) {
                            LVX_TRACE_API_AS(function, kTraceError,
                                             "pstParams uiRtpPriorityId is %d not in [0,63]!",
                                             static_cast<int>(pstParams->uiRtpPriorityId));
                            return LVX_V_ERR_PARAM;
                          }
                          // The channel has one local SSRC, the RTCP one; the
                          // RTP value is only traced.
                          return handle.pstVideoEngineCtx->pViERtpRtcp->SetLocalSSRC(
                              handle.iChannelId, pstParams->uiRtcpLocalSSRC);
                        });
}
