// The engine's raw types as the interface's picture formats, until the
// frame's conversion tables are built beside it.
#include "lvx_v_frame.h"
#include "vie_trace.h"

int LVX_Video_RawVideoTypeConversionFrom(int rawType, _LVX_V_IMAGE_FORMAT *format)
{
  static const int kFormats[] = {100, 101, 102, 103, 100, 200, 201, 202, 204, 205, 300, 104, 105};
  if (rawType >= 0 && rawType < static_cast<int>(sizeof(kFormats) / sizeof(kFormats[0]))) {
    *format = static_cast<_LVX_V_IMAGE_FORMAT>(kFormats[rawType]);
    return 0;
  }
  if (rawType != 99) {
    VIE_TRACE(kTraceError, -1, "RawVideoType[%d] is unknown!", rawType);
  }
  *format = LVX_V_IMAGE_UNKNOWN;
  return 0;
}
