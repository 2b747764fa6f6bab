// An encoder channel's links and modes: the decoder link this platform never
// makes, the connect mode, the conference state and the retransmission
// channel that only VT has.
#include "lvx_v_encoder_call.h"
#include "vie_codec.h"

using lvx_capi::HandleInput;
using lvx_capi::RunOnEncHandle;

namespace {

const char kTwoHandles[] = "%-37s%p\r\n                %-37s%p";

}  // namespace

// Nothing is linked and neither handle is read: no decoder handle reaches here.
int LVX_V_Encoder_Connect(LVX_V_HANDLE hEncHandle, LVX_V_HANDLE hDecHandle)
{
  LvxApiScope scope(
      __FUNCTION__, __LINE__,
      LvxMirror(LvxMirror::kEnterEncDec, LvxMirror::kLeaveResult, hEncHandle, hDecHandle));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, kTwoHandles, "hEncHandle", hEncHandle, "hDecHandle", hDecHandle);
  return scope.Leave(0);
}

int LVX_V_Encoder_Disconnect(LVX_V_HANDLE hEncHandle)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [function = __FUNCTION__](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        LVX_TRACE_API_AS(function, kTraceWarning, "enc channel(%p) has not connect!",
                         static_cast<void *>(&handle));
        return 0;
      },
      LvxApiScope::kApi, FindEncbDeletedInVideoEngine, LvxMirror::Enc(hEncHandle));
}

// The mode is checked, not kept.
int LVX_V_Encoder_SetConnectMode(LVX_V_HANDLE hEncHandle, uint32_t eConnectMode)
{
  if (eConnectMode > 1) {
    LVX_TRACE_API(kTraceError, "eConnectMode is invalid, failed!");
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
                        [eConnectMode](STRU_ENCODER_CHANNEL_HANDLE &) {
                          lvx_engine::Trace::ParamInput(0, "%-37s%u", "eConnectMode", eConnectMode);
                          return 0;
                        });
}

// The engine hears the caller's state; its answer is not the caller's concern.
int LvxvEncoderSetConferenceStatus(LVX_V_HANDLE hEncHandle, uint32_t isInConf)
{
  if (isInConf > 1) {
    LVX_TRACE_API(kTraceError, "isInConf is wrong, failed!");
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
                        [function = __FUNCTION__, isInConf](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          lvx_engine::Trace::ParamInput(0, "%-37s%u", "isInConf", isInConf);
                          LVX_TRACE_API_AS(function, kTraceInfo, "isInConf:%d",
                                           static_cast<int>(isInConf));
                          handle.pstVideoEngineCtx->pViECodec->SetConferenceStatus(
                              handle.iChannelId, static_cast<int>(isInConf));
                          return 0;
                        });
}

int LVX_V_Encoder_AssociateRtxChannel(LVX_V_HANDLE phRtxChannel, LVX_V_HANDLE phOriEncHandle)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, kTwoHandles, "phRtxChannel", phRtxChannel, "phOriEncHandle",
                                phOriEncHandle);
  LVX_TRACE_API(kTraceError, "only VT");
  return scope.Leave(LVX_V_ERR_NOT_SUPPORTED);
}
