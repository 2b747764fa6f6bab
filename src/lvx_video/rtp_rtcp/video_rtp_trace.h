// Trace records of the video packetizer, its scanner and its FEC coders:
// verbosity class 4, the level given as a number (0 error ... 3 debug).
#pragma once

#include "trace.h"

#define VIDEO_RTP_TRACE(level, id, ...)                                                           \
  ::lvx_engine::Trace::AddEx(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                             (level), (id), __VA_ARGS__)
