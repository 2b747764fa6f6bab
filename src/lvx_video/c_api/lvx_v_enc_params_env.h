// What the encoder-parameter check and conversion need of the handle, the
// engine and the process switches, gathered by the export under the API mutex
// so the two stay plain functions of their inputs.
#pragma once

#include <stdint.h>

#include <functional>

#include "lvx_v_engine_api.h"

namespace lvx_capi {

enum class EncLine { kError, kWarning, kInfo };

struct EncParamsEnv {
  int32_t channelId = -1;
  uint32_t channelDataType = 0;
  const void *channel = nullptr;  // printed in the ladder lines
  bool h264SoftwareAvailable = true;
  bool h265SoftwareAvailable = true;
  bool netAteEnabled = false;
  bool vtConversation = false;
  std::function<uint32_t()> hardCodecKinds;  // the engine's IsSupportHardCodec
  std::function<void(EncLine, const char *)> line;
};

// Formats one line for the env's sink; a line that does not fit is cut.
void EncParamsLine(const EncParamsEnv &env, EncLine level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace lvx_capi
