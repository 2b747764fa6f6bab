// Trace lines the codec interface's operations share.
#pragma once

#include "vie_trace.h"

namespace lvx_engine {
namespace codec_trace {

constexpr char kNoChannel[] = "No channel %d";
constexpr char kNoEncoder[] = "No encoder for channel %d";

// The entry line of the operations that name only the channel.
inline void TraceEntry(int instanceId, int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(instanceId, videoChannel), "(videoChannel: %d)", videoChannel);
}

}  // namespace codec_trace
}  // namespace lvx_engine
