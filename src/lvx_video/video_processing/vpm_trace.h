// Trace records of the video processing module: verbosity class 4.
#pragma once

#include "trace.h"

#define VPM_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)
