#include "lvx_v_enc_params_trace.h"

namespace lvx_capi {

void TraceEncParams(const EncParamsEnv &env, const char *prefix, const _LVX_V_ENC_PARAMS &p)
{
  const char *n = prefix;
  EncParamsLine(env, EncLine::kInfo,
                "%seChannelPriority:%d, %seChannelMode:%d, %sbDataChannel:%d, %seCodecType:%d, "
                "%suiPayloadType:%u",
                n, p.eChannelPriority, n, p.eChannelMode, n, p.bDataChannel, n, p.eCodecType, n,
                p.uiPayloadType);
  EncParamsLine(
      env, EncLine::kInfo,
      "%suiEncQuality:%u, %seEffectPriority:%d, %suiResolutionLevel:%u, %suiKeyInterval:%u", n,
      p.uiEncQuality, n, p.eEffectPriority, n, p.uiResolutionLevel, n, p.uiKeyInterval);
  EncParamsLine(env, EncLine::kInfo,
                "%suiWidth:%u, %suiHeight:%u, %sfFrameRate:%.4f, %seRCType:%d, %suiBitRate:%u", n,
                p.uiWidth, n, p.uiHeight, n, static_cast<double>(p.fFrameRate), n, p.eRCType, n,
                p.uiBitRate);
  EncParamsLine(env, EncLine::kInfo,
                "%suiMaxBitRate:%u, %suiSendBitRate:%u, %suiMaxPktLen:%u, %sbRtpExtHeader:%d, "
                "%seAntiPktLoss:%d",
                n, p.uiMaxBitRate, n, p.uiSendBitRate, n, p.uiMaxPktLen, n, p.bRtpExtHeader, n,
                p.eAntiPktLoss);
}

void TraceEncRungs(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  const uint32_t count = p.uiResolutionLevel < LVX_V_MAX_RESOLUTION_LEVEL
                             ? p.uiResolutionLevel
                             : LVX_V_MAX_RESOLUTION_LEVEL;
  for (uint32_t i = 0; i < count; ++i) {
    const _LVX_V_RESOLUTION &r = p.stResolutionArch[i];
    EncParamsLine(env, EncLine::kInfo,
                  "g_bEnableNetATE:%d  stResolutionArch[%u]:  framesize[%u*%u] framerate[%u~%u]",
                  env.netAteEnabled ? 1 : 0, i, r.uiWidth, r.uiHeight, r.uiMinFrameRate,
                  r.uiMaxFrameRate);
  }
}

}  // namespace lvx_capi
