// What the engine's sink does with a record: line end in place, then the
// interface's log writer, so a test reads the lines in the five log files.
#pragma once

#include "lvx_v_frame.h"

class ToLogWriter : public lvx_engine::TraceCallback {
 public:
  void Print(int traceClass, lvx_engine::TraceLevel level, char *text, int length,
             int buffered) override
  {
    text[length] = '\n';
    text[length + 1] = '\0';
    LVX_Video_Trace(nullptr, 0, nullptr, traceClass, level, buffered, text);
  }
};
