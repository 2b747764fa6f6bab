// Media optimisation as the encoded-frame callback reaches it. The encoder's
// output thread calls in while the facade may hold its send lock, so the
// object serialises its calls with a lock of its own.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "video_codec_types.h"

namespace lvx_engine {

class VCMMediaOptimization {
 public:
  VCMMediaOptimization();
  ~VCMMediaOptimization();
  VCMMediaOptimization(const VCMMediaOptimization &) = delete;
  VCMMediaOptimization &operator=(const VCMMediaOptimization &) = delete;

  // The packetiser asked to drop the next captured frame.
  void SetDropFrameNew(int32_t drop);
  int32_t GetDropFrameNew();
  void UpdateIncomingFrameRate();
  int32_t UpdateWithEncodedData(int32_t encodedLength, FrameType frameType);
  // True: the encoder is to skip its next picture.
  bool DropFrame();

 private:
  CriticalSectionWrapper *_lock;
  int32_t _dropFrameNew = 0;
};

}  // namespace lvx_engine
