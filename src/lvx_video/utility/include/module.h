// A component with periodic work, driven by the engine's process thread.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class Module {
 public:
  // Milliseconds until the next Process call; 0 or less means due now.
  virtual int32_t TimeUntilNextProcess() = 0;
  // The result is not used by the process thread.
  virtual int32_t Process() = 0;
  virtual ~Module() {}
};

}  // namespace lvx_engine
