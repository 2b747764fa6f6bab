/*
 * Tests an RTCP record against the channel before it is used, in a fixed order: channel type, then
 * mode, then name. The first failure writes its line and decides the code.
 */
#include "lvx_v_enc_rtcp_check.h"

#include <string.h>

namespace lvx_capi {

int EncoderChannel_CheckRtcpParams(const EncParamsEnv &env, const _LVX_V_RTCP_PARAMS &params)
{
  if (env.channelDataType == LVX_V_DATATYPE_ONLY_RTP) {
    EncParamsLine(env, EncLine::kError,
                  "Encoder Channel(%p) eChannelType is LVX_V_DATATYPE_ONLY_RTP!", env.channel);
    return LVX_V_ERR_HANDLE;
  }
  // The unsigned cast also refuses negative modes: -1 becomes 4294967295, above the last valid
  // value.
  if (static_cast<uint32_t>(params.eRtcpType) > LVX_V_RTCP_NOCOMPOUND) {
    EncParamsLine(env, EncLine::kError,
                  "eRtcpType(%d) is not LVX_V_RTCP_COMPOUND or LVX_V_RTCP_NOCOMPOUND, failed!",
                  params.eRtcpType);
    return LVX_V_ERR_PARAM;
  }
  // The engine reads the name up to its terminator.
  if (memchr(params.szRtcpCName, '\0', sizeof params.szRtcpCName) == nullptr) {
    EncParamsLine(env, EncLine::kError, "pszRtcpCName is not terminated within %zu bytes, failed!",
                  sizeof params.szRtcpCName);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

}  // namespace lvx_capi
