// The packet record of the send road: one encoded frame on its way from the
// coding module through the engine core to the RTP sender.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

// The encoder lends the stream bytes for the duration of the call and the
// record travels by reference; the engine core copies the record alone, to
// hand on the length its output hook leaves (the hook works in place). The
// bytes are copied on purpose only where they must outlive the call:
// - the engine core's key-frame snapshot, written to its file;
// - the packetiser, which cuts the frame into RTP packets in its own buffer;
// - the retransmission store, which keeps each sent packet for resends.
struct OutgoingData {
  FrameType frameType = kFrameEmpty;
  uint8_t payloadType = 0;
  uint32_t timeStamp = 0;  // RTP time, 90 kHz
  const uint8_t *payloadData = nullptr;
  uint32_t payloadSize = 0;  // bytes of stream data
  uint32_t bufferSize = 0;   // capacity around payloadData, 0 when unknown
  const RTPFragmentationHeader *fragmentation = nullptr;
  const RTPVideoTypeHeader *rtpTypeHdr = nullptr;
  uint32_t resolutionClass = 0;  // the size class the packetiser writes
  // The video-orientation extension's values.
  uint16_t rotation = 0;
  uint8_t camera = 0;
  uint8_t flip = 0;
  // Carried from the encoder, not read on the way out.
  int32_t referenceFlag = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace lvx_engine
