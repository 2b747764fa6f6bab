#include "lvx_v_encoder_call.h"

namespace lvx_capi {

int RefuseNull(const char *line)
{
  LVX_V_ERROR("%s", line);
  return LVX_V_ERR_PARAM;
}

int RefuseDataType(const STRU_ENCODER_CHANNEL_HANDLE &handle, uint32_t refusedType)
{
  if (handle.eChannelDataType != refusedType) {
    return 0;
  }
  LVX_V_ERROR("eChannelType is %s!", refusedType == LVX_V_DATATYPE_ONLY_RTP
                                         ? "LVX_V_DATATYPE_ONLY_RTP"
                                         : "LVX_V_DATATYPE_ONLY_RTCP");
  return LVX_V_ERR_HANDLE;
}

}  // namespace lvx_capi
