// Trace records of the RTP/RTCP module: verbosity class 4, the module id as id.
#pragma once

#include "trace.h"

#define RTP_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)
