// Trace records of the H.264 adapter: trace id -1.
#pragma once

#include "trace.h"

#define H264_TRACE(level, ...)                                                                  \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, -1, __VA_ARGS__)
