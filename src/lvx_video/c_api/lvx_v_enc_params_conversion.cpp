/*
 * Builds the engine's VideoCodec from a checked encoder record. EncParamsConversion zeroes the
 * codec, maps the codec type, and FillCommon copies the settings that do not depend on H.264. Only
 * H.264 goes further: its options come from EncH264State through FillH264Options when the set flag
 * is on, or else from FillH264Defaults, and FillH264Block adds what both cases share. The zeroing
 * matters because the helpers leave some fields unwritten and count on them being 0.
 */
#include "lvx_v_enc_params_conversion.h"

#include <algorithm>

#include "checked_string.h"
#include "lvx_v_frame.h"

namespace lvx_capi {
namespace {

constexpr uint32_t kMinBitrate = 12;      // kbit/s
constexpr uint32_t kSliceHeadroom = 156;  // RTP, protection and tunnel headers in a packet
constexpr uint32_t kHighProfile = LVX_V_H264_HP;
constexpr uint32_t kUsableHardKinds = 0x147C;

constexpr _LVX_V_H264_PARAMS kH264Defaults = {
    LVX_V_H264_PACKET_SINGLE, 0, LVX_V_H264_BP, 0, 0, 2, 0, 0, 1, 0, 0};

void FillCommon(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p, lvx_engine::VideoCodec *c)
{
  c->plType = static_cast<uint8_t>(p.uiPayloadType);
  c->keyFrameIntervalSec = p.uiKeyInterval;
  c->width = static_cast<uint16_t>(p.uiWidth);
  c->height = static_cast<uint16_t>(p.uiHeight);
  c->startBitrate = p.uiBitRate;
  c->maxBitrate = p.uiMaxBitRate;
  c->minBitrate = kMinBitrate;
  // The fraction is dropped: 29.97 becomes 29. A rate has to stay below 256 to fit the byte.
  c->maxFramerate = static_cast<uint8_t>(p.fFrameRate);
  c->targetBitrate = p.uiSendBitRate;
  c->effectPriority = static_cast<uint32_t>(p.eEffectPriority);
  c->conferenceState = static_cast<uint32_t>(p.isInConf);
  EncParamsLine(env, EncLine::kInfo, "Deliver conf state to encoder, isInConf: %d.", p.isInConf);
}

// The caller's options where set; the hardware encoder keeps one reference
// frame and no scaled P frames whatever was asked.
uint32_t FillH264Options(const _LVX_V_ENC_PARAMS &p, const EncH264State &h264,
                         lvx_engine::VideoCodec *c)
{
  lvx_engine::VideoCodecH264 &h = c->codecSpecific.H264;
  const bool software = p.eCodecType == LVX_V_ENCODER_H264_SW;
  const _LVX_V_H264_PARAMS &o = h264.params;
  int packetization = 0;
  if (LVX_Video_ERtpTypeConvert(o.eRtpType, &packetization) != 0) {
    return LVX_V_ERR_PARAM;
  }
  c->h264Packetization = static_cast<lvx_engine::H264Packetization>(packetization);
  h.profile = static_cast<uint32_t>(o.eProfile);
  h.peakRatio = static_cast<float>(o.uiPeakRatio);
  // In packetization 1 a slice has to fit into one packet beside the headers, so a uiMaxPktLen of
  // 1500 gives 1500 - 156 = 1344 bytes. Otherwise the caller's slice size is used.
  h.sliceSizeLimit = c->h264Packetization == 1
                         ? static_cast<int32_t>(p.uiMaxPktLen - kSliceHeadroom)
                         : static_cast<int32_t>(o.uiSliceBytes);
  const bool high = h.profile == kHighProfile;
  // CABAC needs both the software encoder and the high profile; the 8x8 transform follows the
  // profile alone, so a hardware high-profile stream has transform8x8 1 and cabac 0.
  h.cabac = software && high ? 1 : 0;
  h.transform8x8 = high ? 1 : 0;
  h.temporalLayerMode = software ? o.uiScalePNum : 0;
  h.numShortTermRefs = software ? o.uiShortTermRefFrmCnt : 1;
  h.numLongTermRefs = software ? o.uiLongTermRefFrmCnt : 0;
  h.longTermRefInterval = software ? o.uiLongTermRefFrmInterval : 0;
  return 0;
}

void FillH264Defaults(const _LVX_V_ENC_PARAMS &p, EncH264State *h264, lvx_engine::VideoCodec *c)
{
  lvx_engine::VideoCodecH264 &h = c->codecSpecific.H264;
  const bool software = p.eCodecType == LVX_V_ENCODER_H264_SW;
  c->h264Packetization = static_cast<lvx_engine::H264Packetization>(software ? 1 : 2);
  h.profile = LVX_V_H264_BP;
  h.peakRatio = 2.0f;
  h.sliceSizeLimit = static_cast<int32_t>(p.uiMaxPktLen - kSliceHeadroom);
  h.numShortTermRefs = 1;
  if (software) {
    // The set flag stays false, so the next conversion comes through here again and stores the
    // same values.
    h264->params = kH264Defaults;
  }
}

void FillH264Block(const _LVX_V_ENC_PARAMS &p, lvx_engine::VideoCodec *c)
{
  lvx_engine::VideoCodecH264 &h = c->codecSpecific.H264;
  // The largest int32 value; the caller's key-frame interval travels in keyFrameIntervalSec
  // instead, filled by FillCommon.
  h.keyFrameInterval = 2147483647;
  h.qualityLevel = static_cast<uint8_t>(p.uiEncQuality);
  h.numRefFrames = 1;
  h.numLayers = 2;
  h.rateControlType = static_cast<uint32_t>(p.eRCType);
  h.desktopShare = p.bDataChannel == 1 ? 1 : 0;
  uint32_t maxWidth = p.uiWidth;
  uint32_t maxHeight = p.uiHeight;
  // The last rung in use can raise the maximum, each side on its own: 640x360 with a last rung of
  // 1280x720 gives 1280x720. A level of 0 or above the array size leaves the picture size as the
  // maximum and keeps the index inside the array.
  if (p.uiResolutionLevel > 0 && p.uiResolutionLevel <= LVX_V_MAX_RESOLUTION_LEVEL) {
    const _LVX_V_RESOLUTION &top = p.stResolutionArch[p.uiResolutionLevel - 1];
    maxWidth = std::max(maxWidth, top.uiWidth);
    maxHeight = std::max(maxHeight, top.uiHeight);
  }
  h.maxWidth = static_cast<uint16_t>(maxWidth);
  h.maxHeight = static_cast<uint16_t>(maxHeight);
}

}  // namespace

int EncParamsConversion(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &params,
                        EncH264State *h264, lvx_engine::VideoCodec *codec)
{
  (void)memset_s(codec, sizeof *codec, 0, sizeof *codec);
  int codecType = lvx_engine::kVideoCodecUnknown;
  const int converted = LVX_Video_CodecTypeConversionTo(params.eCodecType, &codecType);
  codec->codecType = static_cast<lvx_engine::VideoCodecType>(codecType);
  if (converted != 0) {
    return LVX_V_ERR_PARAM;
  }
  FillCommon(env, params, codec);
  if (params.eCodecType != LVX_V_ENCODER_H264_SW && params.eCodecType != LVX_V_ENCODER_H264_HW) {
    return 0;
  }
  if (params.eCodecType == LVX_V_ENCODER_H264_HW) {
    const uint32_t kinds = env.hardCodecKinds ? env.hardCodecKinds() : 0;
    // An empty callback counts as no hardware kinds. The mask keeps the usable bits, so kinds of
    // 0x3 gives 0 and 0x4 passes. This only warns: the conversion goes on either way.
    if ((kinds & kUsableHardKinds) == 0) {
      EncParamsLine(env, EncLine::kWarning,
                    "Hardware acceleration can not work because some reasons!");
    }
  }
  (void)strcpy_s(codec->plName, sizeof codec->plName, "H264");
  if (h264->set) {
    if (FillH264Options(params, *h264, codec) != 0) {
      return LVX_V_ERR_PARAM;
    }
  } else {
    FillH264Defaults(params, h264, codec);
  }
  FillH264Block(params, codec);
  return 0;
}

}  // namespace lvx_capi
