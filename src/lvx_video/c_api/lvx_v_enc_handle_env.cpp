/*
 * Turns a live encoder handle into the plain inputs that the record checks and engine calls work
 * on. A caller gets the handle from FoundEncHandle, can turn away one data type with
 * RefuseDataType, and then builds an env or a set of interfaces from it. Both borrow pointers that
 * belong to the handle, so neither may outlive it.
 */
#include "lvx_v_enc_handle_env.h"

#include "lvx_v_enc_export.h"

#include "lvx_v_globals.h"
#include "vie_codec.h"

namespace lvx_capi {
namespace {

lvx_engine::TraceLevel LevelOf(EncLine line)
{
  switch (line) {
    case EncLine::kError:
      return lvx_engine::kTraceError;
    case EncLine::kWarning:
      return lvx_engine::kTraceWarning;
    case EncLine::kInfo:
      // Leaves the switch for the shared return, which also gives a value outside the enum a
      // level.
      break;
  }
  return lvx_engine::kTraceInfo;
}

}  // namespace

int RefuseNull(const char *line)
{
  LVX_V_ERROR("%s", line);
  return LVX_V_ERR_PARAM;
}

STRU_ENCODER_CHANNEL_HANDLE *FoundEncHandle(LVX_V_HANDLE hEncHandle, int *ret)
{
  *ret = FindEncbDeletedInVideoEngine(hEncHandle);
  // The cast waits for a lookup result of 0, so a handle that was not found is never handed on as
  // a usable pointer.
  return *ret == 0 ? static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle) : nullptr;
}

int RefuseDataType(const STRU_ENCODER_CHANNEL_HANDLE &handle, uint32_t refusedType)
{
  if (handle.eChannelDataType != refusedType) {
    return 0;
  }
  // The text knows two types only: any refusedType other than LVX_V_DATATYPE_ONLY_RTP is printed
  // as RTCP only.
  LVX_V_ERROR("eChannelType is %s!", refusedType == LVX_V_DATATYPE_ONLY_RTP
                                         ? "LVX_V_DATATYPE_ONLY_RTP"
                                         : "LVX_V_DATATYPE_ONLY_RTCP");
  return LVX_V_ERR_HANDLE;
}

EncParamsEnv EncParamsEnvOf(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  EncParamsEnv env;
  env.channelId = handle.iChannelId;
  env.channelDataType = handle.eChannelDataType;
  env.channel = &handle;
  env.h264SoftwareAvailable = gstGlobalInfo.uiH264SwEnabled != 0;
  env.h265SoftwareAvailable = gstGlobalInfo.uiH265SwEnabled != 0;
  env.netAteEnabled = g_bEnableNetATE != 0;
  env.vtConversation = g_bIsVTConversation != 0;
  lvx_engine::ViECodec *codec = handle.pstVideoEngineCtx->pViECodec;
  // The engine is asked when a check calls this, not while the env is built, so a record refused
  // early costs no query.
  env.hardCodecKinds = [codec]() { return static_cast<uint32_t>(codec->IsSupportHardCodec()); };
  env.line = [](EncLine line, const char *text) {
    lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, lvx_engine::kTraceClassApi,
                           LevelOf(line), 0, "%s", text);
  };
  return env;
}

EncChannelInterfaces EncChannelInterfacesOf(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  EncChannelInterfaces interfaces;
  interfaces.channelId = handle.iChannelId;
  interfaces.codec = handle.pstVideoEngineCtx->pViECodec;
  interfaces.rtpRtcp = handle.pstVideoEngineCtx->pViERtpRtcp;
  interfaces.network = handle.pstVideoEngineCtx->pViENetwork;
  return interfaces;
}

int EncoderChannel_ApplyComplexityControl(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  const _LVX_V_ENC_PARAMS &params = handle.stEncParams.params;
  // All conditions must hold before the engine is called. Any other channel gets 0, the same as
  // success, so a caller need not test the codec first.
  if (params.eCodecType != LVX_V_ENCODER_H264_SW || params.bDataChannel != 1 ||
      params.eRCType != LVX_V_RC_VBR || !handle.stEncParams.h264.set) {
    return 0;
  }
  const int ret = handle.pstVideoEngineCtx->pViECodec->EnableH264ComplexityControlQP(
      handle.iChannelId, static_cast<int>(handle.uiComplexityControl));
  if (ret != 0) {
    LVX_V_ERROR("EnableH264ComplexityControlQP ERR");
  }
  return ret;
}

}  // namespace lvx_capi
