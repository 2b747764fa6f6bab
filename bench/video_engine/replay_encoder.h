// An external encoder that answers every picture with the next frame of a
// stream encoded beforehand, on the caller's thread: the road around the
// encoder without the encoder's cost.
#pragma once

#include <stdint.h>

#include <vector>

#include "bare_encoder.h"

namespace lvx_bench {

class ReplayEncoder : public lvx_engine::BareEncoder {
 public:
  // frames: Annex B, the first a key frame.
  explicit ReplayEncoder(std::vector<std::vector<uint8_t>> frames) : frames_(std::move(frames)) {}

  int32_t RegisterEncodeCompleteCallback(lvx_engine::EncodedImageCallback *callback) override
  {
    callback_ = callback;
    return 0;
  }
  int32_t Encode(const lvx_engine::RawImage &picture, const lvx_engine::CodecSpecificInfo *,
                 lvx_engine::VideoFrameType &frameType, int32_t) override
  {
    // The key frame once, then the delta frames over and over.
    const size_t index = next_ == 0 ? 0 : 1 + (next_ - 1) % (frames_.size() - 1);
    ++next_;
    std::vector<uint8_t> &frame = frames_[index];
    lvx_engine::EncodedImage image;
    // As our encoder reports it: the height first.
    image.encodedWidth = picture.height;
    image.encodedHeight = picture.width;
    image.timeStamp = static_cast<uint32_t>(picture.timeStamp);
    image.frameType = index == 0 ? lvx_engine::kKeyFrame : lvx_engine::kDeltaFrame;
    image.buffer = frame.data();
    image.length = static_cast<uint32_t>(frame.size());
    image.size = image.length;
    frameType = image.frameType;
    return callback_ == nullptr ? -1 : callback_->Encoded(image, nullptr, nullptr);
  }

 private:
  std::vector<std::vector<uint8_t>> frames_;
  size_t next_ = 0;
  lvx_engine::EncodedImageCallback *callback_ = nullptr;
};

}  // namespace lvx_bench
