// A valid 720p H.264 encoder record; tests and fuzz targets change the fields
// they are about.
#pragma once

#include "lvx_v_engine_api.h"

namespace lvx_capi {

inline _LVX_V_ENC_PARAMS ValidEncParams()
{
  _LVX_V_ENC_PARAMS p{};
  p.eCodecType = LVX_V_ENCODER_H264_SW;
  p.uiPayloadType = 96;
  p.uiKeyInterval = 300;
  p.uiWidth = 1280;
  p.uiHeight = 720;
  p.fFrameRate = 30.0f;
  p.eRCType = LVX_V_RC_VBR;
  p.uiBitRate = 2000;
  p.uiMaxBitRate = 3000;
  p.uiSendBitRate = 2000;
  p.uiMaxPktLen = 1200;
  return p;
}

}  // namespace lvx_capi
