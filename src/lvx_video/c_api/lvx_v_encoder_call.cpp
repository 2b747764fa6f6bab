/*
 * Gives encoder exports their shared refusals, a null pointer or a channel of an unsupported data
 * type, each pairing one error line with the code to return.
 */
#include "lvx_v_encoder_call.h"

namespace lvx_capi {

int RefuseNull(const char *line)
{
  LVX_TRACE_API(kTraceError, "%s", line);
  return LVX_V_ERR_PARAM;
}

int RefuseDataType(const STRU_ENCODER_CHANNEL_HANDLE &handle, uint32_t refusedType)
{
  if (handle.eChannelDataType != refusedType) {
    return 0;
  }
  // Any type other than LVX_V_DATATYPE_ONLY_RTP is printed as RTCP only, so callers should pass
  // just those two.
  LVX_TRACE_API(kTraceError, "eChannelType is %s!",
                refusedType == LVX_V_DATATYPE_ONLY_RTP ? "LVX_V_DATATYPE_ONLY_RTP"
                                                       : "LVX_V_DATATYPE_ONLY_RTCP");
  return LVX_V_ERR_HANDLE;
}

}  // namespace lvx_capi
