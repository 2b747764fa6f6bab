// What a packetizer knows of one codec's frame structure.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VideoCodecInformation {
 public:
  virtual void Reset() = 0;
  // The RtpVideoCodecTypes value this information describes.
  virtual int32_t Type() = 0;
  virtual ~VideoCodecInformation() {}
};

}  // namespace lvx_engine
