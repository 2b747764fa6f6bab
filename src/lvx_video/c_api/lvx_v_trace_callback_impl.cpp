#include "lvx_v_trace_callback_impl.h"

TraceCallbackImpl::TraceCallbackImpl(LvxVideoTraceWriter writer) : writer_(writer) {}

// The engine leaves room for the line end and terminator after the text.
void TraceCallbackImpl::Print(int traceClass, lvx_engine::TraceLevel level, char *traceString,
                              int length, int buffered)
{
  traceString[length] = '\n';
  traceString[length + 1] = '\0';
  if (writer_ != nullptr) {
    writer_(nullptr, 0, nullptr, traceClass, level, buffered, traceString);
  }
}
