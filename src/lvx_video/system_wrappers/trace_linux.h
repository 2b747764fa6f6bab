// The trace as instantiated on Linux and Android: the platform record formats.
#pragma once

#include <time.h>

#include "trace_impl.h"

namespace lvx_engine {

class TraceLinux : public TraceImpl {
 public:
  TraceLinux();
  ~TraceLinux() override;

  int AddThreadId(char *traceMessage) const override;
  int AddTime(char *traceMessage, TraceLevel level) override;
  int AddBuildInfo(char *traceMessage) const override;
  int AddDateTimeInfo(char *traceMessage) const override;

 private:
  time_t prevApiTickCount_;  // last debug-level call
  time_t prevTickCount_;     // last call of any other level
};

}  // namespace lvx_engine
