// An open record of a virtual source that the engine takes: H.264 at one size and
// rate, loopback addresses, no decoder. Tests set the device, rates and callbacks.
#pragma once

#include <stdio.h>
#include <string.h>

#include "mmv_api.h"

namespace mmv_test {

inline MMV_OPEN_PARAMS VirtualSourceRecord(uint32_t uiWidth, uint32_t uiHeight, uint16_t usFps)
{
  MMV_OPEN_PARAMS p;
  memset(&p, 0, sizeof(p));
  snprintf(p.acEncName, sizeof(p.acEncName), "H264");
  p.uiPayloadType = 106;
  p.uiWidth = uiWidth;
  p.uiHeight = uiHeight;
  p.uiMinWidth = uiWidth;
  p.uiMinHeight = uiHeight;
  p.usFrameRate = usFps;
  p.uiMinFrameRate = 5;
  p.usKeyInterval = 30;
  p.usProfile = 66;
  p.bIsVirtual = 1;
  p.uiMtu = 1200;
  snprintf(p.acLocalIp, sizeof(p.acLocalIp), "127.0.0.1");
  snprintf(p.acRemoteIp, sizeof(p.acRemoteIp), "127.0.0.2");
  p.usLocalPort = 40000;
  p.usRemotePort = 40002;
  p.bNoDecoder = 1;
  return p;
}

}  // namespace mmv_test
