// The network side of an encoder channel: the network types behind the
// engine's bandwidth estimation, the link of the send transport, and the send
// and SRTP records this system keeps inert.
#include <string.h>

#include "lvx_v_encoder_call.h"
#include "lvx_v_param_lines.h"
#include "lvx_v_transport_impl.h"
#include "vie_rtp_rtcp.h"

using lvx_capi::NoInputs;
using lvx_capi::RefuseNull;
using lvx_capi::RunOnEncHandle;
using lvx_engine::Trace;

namespace {

constexpr uint32_t kNetTypeCount = 4;
constexpr unsigned int kFirstLinkType = 1;
constexpr unsigned int kLastLinkType = 3;

int CheckNetType(const char *name, int32_t type)
{
  // A negative type wraps to a huge unsigned number, so this one comparison refuses it together
  // with types that are too large.
  if (static_cast<uint32_t>(type) < kNetTypeCount) {
    return 0;
  }
  LVX_TRACE_API(
      kTraceError,
      "pstParams->%s[%d]) is not LVX_V_NET_ADSL. LVX_V_NET_WIFI. LVX_V_NET_2G .LVX_V_NET_3G or "
      "LVX_V_NET_4G",
      name, type);
  return LVX_V_ERR_PARAM;
}

void TraceNetTypes(LvxParamLine line, const _LVX_V_NET_TYPE_PARAMS &p)
{
  line(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "eLocalNetType", p.eLocalNetType, "eRemoteNetType",
       p.eRemoteNetType);
}

// SRTP is never applied to the media, so asking for it is refused rather
// than reported as done.
int RefuseSrtp(const char *function)
{
  LVX_TRACE_API(kTraceError, "%s: SRTP is not supported, media stays unencrypted!", function);
  return LVX_V_ERR_NOT_SUPPORTED;
}

// Shared answer of the SRTP and SRTCP readers: encryption is reported as off through *pbEnable.
// pstParams is only tested for null and never filled, hence the const. The function name comes in
// as an argument because __FUNCTION__ in here would name this helper and not the export.
int GetSrtpDisabled(LVX_V_HANDLE hEncHandle, int *pbEnable, const _LVX_V_SRTP_PARAMS *pstParams,
                    const char *function, uint32_t refusedType)
{
  // Both pointers are tested before the handle is looked up, so a null pointer is reported even
  // when the handle is bad too.
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  if (pbEnable == nullptr) {
    return RefuseNull("pbEnable is NULL, failed!");
  }
  return RunOnEncHandle(function, __LINE__, hEncHandle, NoInputs,
                        [pbEnable, refusedType](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          // A refused data type returns before the write below, so *pbEnable keeps
                          // the caller's value.
                          const int ret = lvx_capi::RefuseDataType(handle, refusedType);
                          if (ret != 0) {
                            return ret;
                          }
                          *pbEnable = 0;
                          Trace::ParamOutput(1, "%-37s%d", "*pbEnable", *pbEnable);
                          return 0;
                        });
}

// Checks both types before the engine sees either one, then sets the remote type, the local type
// and last the handle's own record.
int SetNetTypes(STRU_ENCODER_CHANNEL_HANDLE &handle, const _LVX_V_NET_TYPE_PARAMS &types)
{
  int ret = 0;
  // The assignments inside the condition keep the code of whichever check failed. A bad local type
  // skips the remote check, so one line is traced.
  if ((ret = CheckNetType("eLocalNetType", types.eLocalNetType)) != 0 ||
      (ret = CheckNetType("eRemoteNetType", types.eRemoteNetType)) != 0) {
    return ret;
  }
  lvx_engine::ViERTP_RTCP *rtpRtcp = handle.pstVideoEngineCtx->pViERtpRtcp;
  ret = rtpRtcp->SetNetworkType(handle.iChannelId, static_cast<unsigned int>(types.eRemoteNetType));
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "SetNetworkType failed (ChannelId[%d], eRemoteNetType[%d],failed!",
                  handle.iChannelId, types.eRemoteNetType);
    return ret;
  }
  ret = rtpRtcp->SetNetworkTypeLocal(handle.iChannelId,
                                     static_cast<unsigned int>(types.eLocalNetType));
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "SetNetworkType failed (ChannelId[%d], eLocalNetType[%d],failed!",
                  handle.iChannelId, types.eLocalNetType);
    return ret;
  }
  // The record is written only after both engine calls returned 0; a failed call leaves the former
  // pair for LVX_V_Encoder_GetNetTypeParams to report.
  handle.eLocalNetType = types.eLocalNetType;
  handle.eRemoteNetType = types.eRemoteNetType;
  return 0;
}

// Hands the socket to the channel's transport. The order of the tests decides the result: TMMBR is
// demanded even of a channel that does not send externally and would ignore the socket.
int SetLinked(STRU_ENCODER_CHANNEL_HANDLE &handle, uint64_t socket)
{
  // Either no RTCP record has been set or the one that was leaves TMMBR off; both give the same
  // refusal.
  if (handle.bRtcpSet == 0 || handle.stRtcpParams.bEnableTmmbr == 0) {
    LVX_TRACE_API(kTraceError, "Should Enable tmmbr first");
    return LVX_V_ERR_PARAM;
  }
  // Without external sending the socket has no use here, so it is dropped and the call succeeds.
  if (handle.bExternalSend == 0) {
    return 0;
  }
  // The transport is used through this pointer below, so it must exist before a socket can be
  // linked.
  if (handle.pTransport == nullptr) {
    LVX_TRACE_API(kTraceError, "Should set PktCallBack First");
    return LVX_V_ERR_PARAM;
  }
  // The transport reports the unsent bytes of this descriptor to the engine.
  handle.pTransport->SetSocket(static_cast<int64_t>(socket));
  return 0;
}

}  // namespace

int LVX_V_Encoder_SetNetTypeParams(LVX_V_HANDLE hEncHandle, const _LVX_V_NET_TYPE_PARAMS *pstParams)
{
  // Must come before the lambdas below, since both of them dereference the record.
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL");
  }
  // Traces the record as it came in and refuses nothing; the values are judged later, in
  // SetNetTypes.
  const auto inputs = [pstParams]() -> std::optional<int> {
    TraceNetTypes(Trace::ParamInput, *pstParams);
    return std::nullopt;
  };
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, inputs,
      [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) { return SetNetTypes(handle, *pstParams); });
}

int LVX_V_Encoder_GetNetTypeParams(LVX_V_HANDLE hEncHandle, _LVX_V_NET_TYPE_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, NoInputs,
                        [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          // Answered from the handle's record without asking the engine, so the
                          // pair is the one stored after the last successful set.
                          pstParams->eLocalNetType = handle.eLocalNetType;
                          pstParams->eRemoteNetType = handle.eRemoteNetType;
                          TraceNetTypes(Trace::ParamOutput, *pstParams);
                          return 0;
                        });
}

// Neither argument is looked at, so a null record or an unknown handle gets 0 as well.
int LVX_V_Encoder_SetSendParams(LVX_V_HANDLE, const _LVX_V_SEND_PARAMS *)
{
  return 0;
}

int LVX_V_Encoder_GetSendParams(LVX_V_HANDLE hEncHandle, _LVX_V_SEND_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  // The name is captured out here because __FUNCTION__ inside the lambda would give the name of
  // the lambda's call operator.
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, NoInputs,
                        [function = __FUNCTION__, pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          // Until a transport is set the caller's record stays untouched;
                          // afterwards it comes back zeroed, and both traced values are 0.
                          if (handle.bTransportSet == 0) {
                            LVX_TRACE_API_AS(function, kTraceError, "need SetSendParam first!");
                            return LVX_V_ERR_PREREQUISITE;
                          }
                          // Nothing fills the send record: the packet callback is the transport.
                          memset(pstParams, 0, sizeof *pstParams);
                          Trace::ParamOutput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "bEnableIPV6",
                                             pstParams->bEnableIPV6, "iTos", pstParams->iTos);
                          return 0;
                        });
}

int LVX_V_Encoder_SetSrtpParams(LVX_V_HANDLE, int, const _LVX_V_SRTP_PARAMS *)
{
  return RefuseSrtp(__FUNCTION__);
}

int LVX_V_Encoder_SetSrtcpParams(LVX_V_HANDLE, int, const _LVX_V_SRTP_PARAMS *)
{
  return RefuseSrtp(__FUNCTION__);
}

int LVX_V_Encoder_GetSrtpParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                _LVX_V_SRTP_PARAMS *pstParams)
{
  // SRTP covers the media stream, which an RTCP-only channel does not carry, so that type is the
  // refused one.
  return GetSrtpDisabled(hEncHandle, pbEnable, pstParams, __FUNCTION__, LVX_V_DATATYPE_ONLY_RTCP);
}

int LVX_V_Encoder_GetSrtcpParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                 _LVX_V_SRTP_PARAMS *pstParams)
{
  // The reverse of the SRTP reader: a channel that carries media only has no RTCP to protect.
  return GetSrtpDisabled(hEncHandle, pbEnable, pstParams, __FUNCTION__, LVX_V_DATATYPE_ONLY_RTP);
}

int LVX_V_Encoder_SetAssignedTMMBR(LVX_V_HANDLE, uint32_t)
{
  return 0;
}

// The output value is not written although 0 comes back, so a caller should set it beforehand.
int LVX_V_Encoder_GetAssignedTMMBR(LVX_V_HANDLE, uint32_t *)
{
  return 0;
}

// Link type and record are only validated; the socket is the one argument that reaches SetLinked.
int LVX_V_Encoder_SetLinkedParam(LVX_V_HANDLE hEncHandle, unsigned int eLinkType,
                                 const _LVX_V_LINK_PARAMS *pstParams, uint64_t ullSocket)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  // Both bounds are allowed: 1, 2 and 3 pass, while 0 and 4 are refused before the handle is
  // looked up.
  if (eLinkType < kFirstLinkType || eLinkType > kLastLinkType) {
    LVX_TRACE_API(kTraceError, "eLinkType(%d) is not in range [%d, %d]!",
                  static_cast<int>(eLinkType), static_cast<int>(kFirstLinkType),
                  static_cast<int>(kLastLinkType));
    return LVX_V_ERR_PARAM;
  }
  // The link record itself is not read.
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, NoInputs,
      [ullSocket](STRU_ENCODER_CHANNEL_HANDLE &handle) { return SetLinked(handle, ullSocket); });
}
