// The coding module's send codec and the factory of its encoder: the built-in
// codec rows, the checks on a registered codec, the choice between the
// software and the hardware H.264 encoder, and an outside encoder for one
// payload type. The facade holds one and calls it under its own locks.
#pragma once

#include <stdint.h>

#include "generic_encoder.h"
#include "video_codec_interface.h"

namespace lvx_engine {

// The largest H.264 picture any encoder is made for.
constexpr uint16_t kH264MaxWidth = 4096;
constexpr uint16_t kH264MaxHeight = 2160;

class VCMCodecDataBase {
 public:
  explicit VCMCodecDataBase(int32_t id);
  ~VCMCodecDataBase();
  VCMCodecDataBase(const VCMCodecDataBase &) = delete;
  VCMCodecDataBase &operator=(const VCMCodecDataBase &) = delete;

  int32_t Reset();
  int32_t ResetSender();
  void DeleteEncoder();
  VCMGenericEncoder *CreateEncoder(const VideoCodec &settings) const;

  // Bit mask of the hardware encoder paths of this device.
  static int32_t IsSupportHardCodec();
  static uint8_t NumberOfCodecs();
  // Built-in row listId (0 to 30), or the first of rows 0 to 5 of a type.
  static int32_t Codec(uint8_t listId, VideoCodec *settings);
  static int32_t Codec(VideoCodecType type, VideoCodec *settings);

  int32_t RegisterSendCodec(const VideoCodec *sendCodec, uint32_t numberOfCores,
                            uint32_t maxPayloadSize);
  int32_t SendCodec(VideoCodec *codec) const;
  VideoCodec *GetSendCodec();
  VideoCodecType SendCodec() const;

  int32_t RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                  int32_t internalSource);
  int32_t DeRegisterExternalEncoder(uint8_t payloadType, bool &wasSendCodec);
  // An outside encoder stands registered for this payload type.
  bool IsExternalPayloadType(uint8_t payloadType) const
  {
    return _externalEncoder != nullptr && _externalPayloadType == payloadType;
  }

  // Keeps, re-creates or creates the encoder for settings and initialises it;
  // the sizes it limits are written back into settings. Null on failure, with
  // no encoder left.
  VCMGenericEncoder *SetEncoder(VideoCodec *settings, VCMEncodedFrameCallback *callback);

  int32_t SetEncInitBitrate(int32_t rate);
  // SPS then PPS for a picture size, profile and level (the software encoder's builder).
  int32_t Enc_CombineSpsInfo(int32_t width, int32_t height, int32_t profile, int32_t level,
                             uint8_t *buffer, int32_t *length);
  int32_t SetPeriodicKeyFrames(int32_t enable);
  int32_t SetResizeMode(VideoRenderDisplayMode mode);
  int32_t SetAndroidMediaCodecUseType(MediaCodecType type);
  int32_t StopEncoding();
  int32_t RegSpecialSource(SpecialSourceModule *source);

 private:
  // Limits settings' size to what its type allows; false for a type without limits table.
  bool LimitSize(VideoCodec &settings) const;

  VCMGenericEncoder *_ptrEncoder = nullptr;
  VideoCodec _sendCodec = {};
  int32_t _id;
  int32_t _numberOfCores = 0;
  uint32_t _maxPayloadSize;
  int32_t _periodicKeyFrames = 0;
  VideoCodecType _encoderCodecType = kVideoCodecUnknown;
  uint16_t _encoderWidth = 0;
  uint16_t _encoderHeight = 0;
  uint8_t _externalPayloadType = 0;
  VideoEncoder *_externalEncoder = nullptr;
  int32_t _externalInternalSource = 0;
  int32_t _currentEncoderIsExternal = 0;
  MediaCodecType _mediaCodecUseType = static_cast<MediaCodecType>(0);
  int32_t _deregistering = 0;
  VideoRenderDisplayMode _resizeMode = static_cast<VideoRenderDisplayMode>(0);
  SpecialSourceModule *_specialSource = nullptr;

  // Named by nothing in the engine; cleared when the encoder it names goes.
  static VCMGenericEncoder *_ptrHardwareEncoderOfExynos5_42;
};

}  // namespace lvx_engine
