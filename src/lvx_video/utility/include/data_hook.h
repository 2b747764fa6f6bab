// The engine's one hook interface: lets the application look at (and trim)
// pictures and packets at fixed points of the media path.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct HookParams {
  uint32_t rawVideoType;  // 0 I420, 99 not a raw picture
  uint32_t codecType;     // 23 none
  uint32_t width;         // 0 for a packet
  uint32_t height;
  uint8_t *data;
  uint32_t bufferSize;
  uint32_t length;  // the hook may lower it
};

// Held, never owned, by the engine.
class DataHook {
 public:
  virtual void OutputHookData(HookParams *params) = 0;
  virtual ~DataHook() {}
};

}  // namespace lvx_engine
