// The engine's trace sink: every record that passes the engine's filter goes
// to the interface's log writer.
#pragma once

#include "trace.h"

// The log writer's form: (file, line, function, kind, level, buffered flag, text).
typedef void (*LvxVideoTraceWriter)(const char *file, int line, const char *function,
                                    int traceClass, lvx_engine::TraceLevel level, int buffered,
                                    const char *text);

class TraceCallbackImpl : public lvx_engine::TraceCallback {
 public:
  explicit TraceCallbackImpl(LvxVideoTraceWriter writer);

  void Print(int traceClass, lvx_engine::TraceLevel level, char *traceString, int length,
             int buffered) override;

 private:
  LvxVideoTraceWriter writer_;
};
