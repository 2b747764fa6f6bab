// Trace records of the capture modules: verbosity class 4 unless given.
#pragma once

#include "trace.h"

// Wraps Trace::Add so that file, line and function are those of the place using the macro. Write
// level bare, because ::lvx_engine:: is pasted in front of it.
#define CAP_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)
#define CAP_TRACE_CLASS(traceClass, level, id, ...)                                             \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, (traceClass), ::lvx_engine::level, \
                           (id), __VA_ARGS__)
