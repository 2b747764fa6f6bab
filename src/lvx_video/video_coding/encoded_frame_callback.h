// The coding module's receiver of encoded frames: hands each one to the
// engine core's packetiser and tells media optimisation about it.
#pragma once

#include <stdint.h>

#include <atomic>

#include "media_optimization.h"
#include "vcm_packetization_callback.h"
#include "video_codec_interface.h"

namespace lvx_engine {

class VCMEncodedFrameCallback : public EncodedImageCallback {
 public:
  explicit VCMEncodedFrameCallback(int32_t id = 0) : _id(id) {}

  // Runs on the encoder's output thread; no lock of the coding module is held.
  int32_t Encoded(EncodedImage &image, const CodecSpecificInfo *codecSpecificInfo,
                  const RTPFragmentationHeader *fragmentation) override;
  int32_t TranmistRawImage(const RawImage &image) override;
  int32_t IsRecordNeedIDR() override;

  int32_t SetTransportCallback(VCMPacketizationCallback *transport);
  void SetMediaOpt(VCMMediaOptimization *mediaOpt);
  uint32_t EncodedBytes() const
  {
    return _encodedBytes;
  }
  void SetPayloadType(uint8_t payloadType)
  {
    _payloadType = payloadType;
  }
  // Given by the generic encoder when it registers or initialises.
  void SetEncoderKind(VideoCodecType codecType, int32_t internalSource);
  // No codec-specific RTP header is produced.
  void CopyCodecSpecific(const CodecSpecificInfo &info, RTPVideoTypeHeader **rtp);

 private:
  VCMPacketizationCallback *_transportCallback = nullptr;
  VCMMediaOptimization *_mediaOptimization = nullptr;
  uint32_t _encodedBytes = 0;
  uint8_t _payloadType = 0;
  // Set again when the send codec changes while the output thread reads.
  std::atomic<VideoCodecType> _encoderCodecType{kVideoCodecH264};
  std::atomic<int32_t> _internalSource{0};
  int32_t _id;
};

// Size class of a picture towards the packetiser: 0 above 360 x 480, 2 for
// 144 wide, else 1.
uint32_t ResolutionClass(uint32_t width, uint32_t height);

}  // namespace lvx_engine
