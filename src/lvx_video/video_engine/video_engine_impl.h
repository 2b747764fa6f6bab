// The engine object: one object that is every interface of the engine at
// once, over the single shared data they all derive from virtually.
#pragma once

#include "video_engine.h"
#include "vie_base_impl.h"
#include "vie_capture_impl.h"
#include "vie_codec_impl.h"
#include "vie_encryption_impl.h"
#include "vie_network_impl.h"
#include "vie_rtp_rtcp_impl.h"

namespace lvx_engine {

// Bases in the order the engine builds them (and destroys them in reverse):
// the codec implementation comes between the base and capture ones, the
// network and RTP/RTCP ones after the encryption one, each with its
// GetInterface and its row of held interfaces in video_engine_impl.cpp. The
// handle comes last: it has no members and lets the casts be static ones.
class VideoEngineImpl : public ViEBaseImpl,
                        public ViECodecImpl,
                        public ViECaptureImpl,
                        public ViEEncryptionImpl,
                        public ViENetworkImpl,
                        public ViERTP_RTCPImpl,
                        public VideoEngine {
 public:
  VideoEngineImpl() {}
  ~VideoEngineImpl() override {}
};

}  // namespace lvx_engine
