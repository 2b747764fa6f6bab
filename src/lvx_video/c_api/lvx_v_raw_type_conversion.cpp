// The engine's raw types as the interface's picture formats, until the
// interface's conversion tables land beside the public header.
#include "lvx_v_adapter_types.h"
#include "vie_trace.h"

int LVX_Video_RawVideoTypeConversionFrom(uint32_t rawType, _LVX_V_IMAGE_FORMAT *format)
{
  static const int kFormats[] = {100, 101, 102, 103, 100, 200, 201, 202, 204, 205, 300, 104, 105};
  if (rawType < sizeof(kFormats) / sizeof(kFormats[0])) {
    *format = static_cast<_LVX_V_IMAGE_FORMAT>(kFormats[rawType]);
    return 0;
  }
  if (rawType != 99) {
    VIE_TRACE(kTraceError, -1, "RawVideoType[%d] is unknown!", static_cast<int>(rawType));
  }
  *format = LVX_V_IMAGE_UNKNOWN;
  return 0;
}
