// The contract between the coding module and its encoders: the pictures that
// go in, the frames that come back and the operations every encoder offers.
#pragma once

#include <stdint.h>

#include "lvx_v_enc_chr.h"
#include "raw_image.h"
#include "video_codec_types.h"
#include "vie_types.h"

namespace lvx_engine {

class SpecialSourceModule;

// Numbers passed through 32-bit enums: a frame count of 0 to 300 and a quality
// level of 0 to 4; kRestore brings back the value in force before the first change.
enum keyFramePeriod : uint32_t { kKeyFramePeriodRestore = 0xFFFF };
enum codecQuality : uint32_t { kCodecQualityRestore = 0xFFFF };

// The raw type of a frame request to a camera with its own encoder.
constexpr uint32_t kRawTypeCameraStream = 99;

// One encoded frame; the encoder lends the buffer for the duration of Encoded.
struct EncodedImage {
  uint32_t encodedWidth = 0;
  uint32_t encodedHeight = 0;
  uint32_t timeStamp = 0;
  VideoFrameType frameType = kDeltaFrame;
  uint8_t *buffer = nullptr;  // Annex-B stream
  uint32_t length = 0;        // bytes of stream data
  uint32_t size = 0;          // capacity of buffer, 0 when unknown
  int32_t completeFrame = 0;  // left 0 by the encoders; the receive side's flag
  int32_t referenceFlag = 0;  // 1: encoded against the requested long-term reference
  uint16_t rotation = 0;
  uint8_t camera = 0;
  uint8_t flip = 0;
};

// Where an encoder returns its output.
class EncodedImageCallback {
 public:
  virtual ~EncodedImageCallback() {}
  // A negative result is a failure that the encoder logs.
  virtual int32_t Encoded(EncodedImage &image, const CodecSpecificInfo *codecSpecificInfo,
                          const RTPFragmentationHeader *fragmentation) = 0;
  // The raw picture of a frame just encoded, for the recording stream.
  virtual int32_t TranmistRawImage(const RawImage &image) = 0;
  // Non-zero when the recording stream needs a key frame.
  virtual int32_t IsRecordNeedIDR() = 0;
};

// Every encoder of the engine. Results: 0 success, negative failure.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() {}
  virtual int32_t InitEncode(const VideoCodec *codecSettings, int32_t numberOfCores,
                             uint32_t maxPayloadSize, int32_t longTermRefEnable) = 0;
  // frameType carries the requested kind in and may carry a key-frame report out.
  virtual int32_t Encode(const RawImage &inputImage, const CodecSpecificInfo *codecSpecificInfo,
                         VideoFrameType &frameType, int32_t skipHint) = 0;
  virtual void GetiMotionState(double *intraShare, double *motion);
  virtual int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) = 0;
  virtual int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics);
  virtual int32_t Release() = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t SetPacketLoss(uint32_t packetLoss) = 0;
  virtual int32_t SetNextFrameRef(int16_t reference) = 0;
  virtual int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) = 0;
  virtual int32_t SetCabac(int32_t cabac) = 0;
  virtual int32_t SetKeyFramePeriod(keyFramePeriod period);
  virtual int32_t SetCodecQuality(codecQuality quality);
  // Integer division by scale; -4 for scale 0, the outputs untouched.
  virtual int32_t GetResizeResolution(uint32_t width, uint32_t height, uint8_t scale,
                                      uint32_t &outWidth, uint32_t &outHeight);
  virtual int32_t SetPeriodicKeyFrames(int32_t enable);
  virtual int32_t SetChrSoftEncParams(LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS *params);
  virtual int32_t CodecConfigParameters(uint8_t *buffer, int32_t size);
  virtual int32_t EnableH264ComplexityControlQP(int32_t enable);
  virtual int32_t EnableH264FaseMode(int32_t enable);
  virtual int32_t SetH264ThreadNumber(int32_t threads);
  virtual int32_t SetResizeMode(VideoRenderDisplayMode mode);
  virtual int32_t RegSpecialSource(SpecialSourceModule *source);
};

}  // namespace lvx_engine
