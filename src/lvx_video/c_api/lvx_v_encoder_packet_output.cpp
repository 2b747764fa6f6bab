// Where an external-send encoder channel's packets go: the caller's packet
// function behind the channel's send transport, with the caller's unsent
// count riding on it; and the key-frame request.
#include <new>

#include "lvx_v_encoder_call.h"
#include "lvx_v_globals.h"
#include "lvx_v_transport_impl.h"
#include "vie_base.h"
#include "vie_codec.h"
#include "vie_network.h"

using lvx_capi::HandleInput;
using lvx_capi::RunOnEncHandle;

namespace {

// The transport takes the function and its user id; the channel's packets
// then reach the caller.
int InstallPacketCallback(STRU_ENCODER_CHANNEL_HANDLE *h, uint64_t userId,
                          LVX_V_PKT_CALLBACK callback)
{
  // An existing transport is given the new function in place and not replaced. The engine may
  // still hold this pointer from an earlier registration, and a new object here would leave it
  // pointing at the old one.
  if (h->pTransport != nullptr) {
    h->pTransport->SetSendPacketCB(userId, h, callback);
  } else {
    // The nothrow form turns a failed allocation into a null pointer, so the C caller gets
    // LVX_V_ERR_ALLOC and no exception crosses the API.
    h->pTransport = new (std::nothrow) TransportImpl(userId, h, callback);
    if (h->pTransport == nullptr) {
      LVX_TRACE_API(kTraceError, "%s new TransportImpl failed!", kLvxEncFailed);
      return LVX_V_ERR_ALLOC;
    }
  }
  // The engine takes one transport per channel: a registered one already
  // carries the new function.
  if (h->bTransportSet == 1) {
    return 0;
  }
  STRU_VIDEO_ENGINE &ctx = *h->pstVideoEngineCtx;
  // If registration fails, the transport stays on the handle with bTransportSet unchanged. The
  // next call then reuses the object through SetSendPacketCB and tries to register it again.
  const int ret = ctx.pViENetwork->RegisterSendTransport(h->iChannelId, h->pTransport);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s RegisterSendTransport(ChannelId[%d], ...) failed!",
                  kLvxEncFailed, h->iChannelId);
    return ret;
  }
  // With NetATE on, an RTCP-only channel starts sending as soon as its transport is registered,
  // which is why this comes after RegisterSendTransport. From then on bStarted makes
  // LVX_V_Encoder_SetPktCallBack refuse the channel until the flag is cleared.
  if (g_bEnableNetATE == 1 && h->eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    (void)ctx.pViEBase->StartSend(h->iChannelId, LVX_V_DATATYPE_ONLY_RTCP);
    h->bStarted = 1;
  }
  // Raised only after the engine has accepted the transport, because the early return above relies
  // on it.
  h->bTransportSet = 1;
  return 0;
}

// Without a transport the channel has nowhere to send: it may not start
// again until a new function is set.
int RemovePacketCallback(STRU_ENCODER_CHANNEL_HANDLE *h)
{
  // Removing a function that was never set, or removing it twice, succeeds and changes nothing.
  if (h->pTransport == nullptr) {
    return 0;
  }
  // The caller's function is dropped before the engine is asked to let go. If deregistration then
  // fails, the transport object stays alive for the engine but no longer holds the caller's
  // function.
  h->pTransport->SetSendPacketCB(0, h, nullptr);
  const int ret = h->pstVideoEngineCtx->pViENetwork->DeregisterSendTransport(h->iChannelId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s DeregisterSendTransport(ChannelId[%d]) failed!", kLvxEncFailed,
                  h->iChannelId);
    return ret;
  }
  // The delete has to wait for a successful deregistration, since the engine holds this pointer
  // until then. The unsent-count function was set on the same object and goes with it, so the
  // caller must set it again after installing a new packet function.
  delete h->pTransport;
  h->pTransport = nullptr;
  h->bTransportSet = 0;
  return 0;
}

}  // namespace

// A non-null function installs or replaces the packet callback, and a null one removes it and
// frees the transport. Both need an external-send channel that is not started.
extern "C" LVX_API int LVX_V_Encoder_SetPktCallBack(LVX_V_HANDLE hEncHandle, uint64_t uiUserID,
                                                    LVX_V_PKT_CALLBACK fxnPktCallback)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [uiUserID, fxnPktCallback]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%llu\r\n                %-37s%p", "uiUserID",
                                      static_cast<unsigned long long>(uiUserID), "fxnPktCallback",
                                      reinterpret_cast<void *>(fxnPktCallback));
        return std::nullopt;
      },
      [function = __FUNCTION__, hEncHandle, uiUserID,
       fxnPktCallback](STRU_ENCODER_CHANNEL_HANDLE &h) {
        // The engine's sending threads read the function unlocked: it changes
        // only while nothing is sent.
        if (h.bStarted != 0) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "%s Enc channel(%p) has started before Encoder_SetPktCallBack!",
                           kLvxEncRefused, hEncHandle);
          return LVX_V_ERR_HANDLE;
        }
        // The test covers removal as well as setting: a channel without external send is refused
        // even when the function is null.
        if (h.bExternalSend == 0) {
          LVX_TRACE_API_AS(function, kTraceError, "%s hEncHandle is not external encode handle",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        return fxnPktCallback != nullptr ? InstallPacketCallback(&h, uiUserID, fxnPktCallback)
                                         : RemovePacketCallback(&h);
      });
}

// The unsent count is reported through the transport that LVX_V_Encoder_SetPktCallBack creates, so
// that call must come first with a non-null function.
extern "C" LVX_API int LVX_V_Encoder_SetUnsentPktCallBack(
    LVX_V_HANDLE hEncHandle, uint64_t uiUserID,
    LVX_V_UNSENT_PKT_CALLBACK fxnSetUnsentPktCountCallback)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [uiUserID, fxnSetUnsentPktCountCallback]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%llu\r\n                %-37s%p", "uiUserID",
                                      static_cast<unsigned long long>(uiUserID),
                                      "fxnSetUnsentPktCountCallback",
                                      reinterpret_cast<void *>(fxnSetUnsentPktCountCallback));
        return std::nullopt;
      },
      [function = __FUNCTION__, uiUserID,
       fxnSetUnsentPktCountCallback](STRU_ENCODER_CHANNEL_HANDLE &h) {
        // Both conditions give the same trace text and code, so this line in a log can also mean
        // that no packet function is installed yet.
        if (h.bExternalSend == 0 || h.pTransport == nullptr) {
          LVX_TRACE_API_AS(function, kTraceError, "%s hEncHandle is not external encode handle",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        // A null function is passed on as it is; unlike the packet callback, it does not remove
        // the transport.
        h.pTransport->SetUnsentPktCallBack(uiUserID, &h, fxnSetUnsentPktCountCallback);
        return 0;
      });
}

// Asks the engine for a key frame on a channel whose parameters are set and that carries more than
// RTCP. A refusal by the engine is traced and its code returned unchanged.
extern "C" LVX_API int LVX_V_Encoder_ForceKeyFrame(LVX_V_HANDLE hEncHandle)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [function = __FUNCTION__, hEncHandle](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        if (h.bParamsSet == 0) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "%s Enc channel(%p) has not configed some prerequisite params!",
                           kLvxEncRefused, hEncHandle);
          return LVX_V_ERR_PREREQUISITE;
        }
        // An RTCP-only channel carries no pictures, so there is nothing to make a key frame of.
        if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          LVX_TRACE_API_AS(function, kTraceError, "%s eChannelType is LVX_V_DATATYPE_ONLY_RTCP!",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        const int ret = h.pstVideoEngineCtx->pViECodec->SendKeyFrame(h.iChannelId);
        if (ret != 0) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "%s Enc channel(%p) SendKeyFrame(channelId:%d) failed!", kLvxEncFailed,
                           hEncHandle, h.iChannelId);
        }
        return ret;
      });
}

// The engine has one kind of key frame.
extern "C" LVX_API int LVX_V_Encoder_ForceHQKeyFrame(LVX_V_HANDLE hEncHandle)
{
  return LVX_V_Encoder_ForceKeyFrame(hEncHandle);
}
