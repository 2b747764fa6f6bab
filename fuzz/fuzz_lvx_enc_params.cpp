// Fuzzes the encoder-record check, the H.264 option check, the conversation
// ladder check and the conversion on raw record bytes: whatever the checks
// accept converts into a send codec that holds the record's sizes and rates
// unchanged. Bytes past the H.264 options are an RTCP record for its check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvane_platform.h"
#include "lvx_v_board.h"
#include "lvx_v_enc_h264_check.h"
#include "lvx_v_enc_params_check.h"
#include "lvx_v_enc_params_conversion.h"
#include "lvx_v_enc_rtcp_check.h"
#include "lvx_v_enc_vt_ladder.h"
#include "lvx_v_frame.h"

namespace {

// Switch byte, hardware kinds (4), encoder record (208), H.264 options (44).
constexpr size_t kInputSize = 1 + 4 + sizeof(_LVX_V_ENC_PARAMS) + sizeof(_LVX_V_H264_PARAMS);

void Require(bool condition)
{
  if (!condition) {
    std::abort();
  }
}

void ExpectAcceptedCodec(const _LVX_V_ENC_PARAMS &p, const lvx_engine::VideoCodec &codec)
{
  Require(p.uiPayloadType >= 1 && p.uiPayloadType <= 127);
  Require(p.uiMaxPktLen >= 400 && p.uiMaxPktLen <= 2000);
  Require(p.fFrameRate >= 1 && p.fFrameRate <= 60);
  Require(p.uiBitRate <= p.uiMaxBitRate && p.uiMaxBitRate <= 30000);
  if (p.eCodecType != LVX_V_ENCODER_SVC_SW) {
    // No side is cut by the codec's 16-bit sizes.
    Require(codec.width == p.uiWidth && codec.height == p.uiHeight);
  }
  Require(codec.startBitrate == p.uiBitRate && codec.plType == p.uiPayloadType);
}

// Options the check lets through are ones the packetisation table knows.
void ExpectAcceptedH264(const _LVX_V_H264_PARAMS &p)
{
  int packetization = 0;
  Require(LVX_Video_ERtpTypeConvert(p.eRtpType, &packetization) == 0);
}

// An accepted CNAME ends inside its field: the engine reads it to the terminator.
void FuzzRtcpRecord(const lvx_capi::EncParamsEnv &env, const uint8_t *data)
{
  _LVX_V_RTCP_PARAMS rtcp;
  std::memcpy(&rtcp, data, sizeof rtcp);
  if (lvx_capi::EncoderChannel_CheckRtcpParams(env, rtcp) == 0) {
    Require(std::memchr(rtcp.szRtcpCName, '\0', sizeof rtcp.szRtcpCName) != nullptr);
    Require(rtcp.eRtcpType == LVX_V_RTCP_COMPOUND || rtcp.eRtcpType == LVX_V_RTCP_NOCOMPOUND);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < kInputSize) {
    return 0;
  }
  const uint8_t switches = data[0];
  uint32_t kinds = 0;
  std::memcpy(&kinds, data + 1, sizeof kinds);
  _LVX_V_ENC_PARAMS params;
  std::memcpy(&params, data + 5, sizeof params);
  lvx_capi::EncH264State h264;
  std::memcpy(&h264.params, data + 5 + sizeof params, sizeof h264.params);

  lvx_capi::EncParamsEnv env;
  env.channelDataType = switches & 0x3;
  env.netAteEnabled = (switches & 0x4) != 0;
  env.vtConversation = (switches & 0x8) != 0;
  env.h265SoftwareAvailable = (switches & 0x10) == 0;
  env.hardCodecKinds = [kinds] { return kinds; };
  env.line = [](lvx_capi::EncLine, const char *text) { Require(text != nullptr); };
  lvx_capi::SetMakerBoardPrefix((switches & 0x40) != 0 ? "fuzzbd" : "");
  CorvanePlatform_SetProperty("ro.board.platform", "fuzzbd01");
  CorvanePlatform_SetProperty("ro.build.version.sdk", (switches & 0x80) != 0 ? "24" : "29");

  if (size >= kInputSize + sizeof(_LVX_V_RTCP_PARAMS)) {
    FuzzRtcpRecord(env, data + kInputSize);
  }
  if (lvx_capi::CheckEncParams(env, &params) != 0) {
    return 0;
  }
  // The options reach the conversion only as the option export stores them: checked
  // against the stored codec type.
  h264.set = (switches & 0x20) != 0 &&
             lvx_capi::EncoderChannel_CheckH264Params(env, params.eCodecType, h264.params) == 0;
  if (h264.set) {
    ExpectAcceptedH264(h264.params);
  }
  lvx_engine::VideoCodec codec;
  if (lvx_capi::EncParamsConversion(env, params, &h264, &codec) == 0) {
    ExpectAcceptedCodec(params, codec);
  }
  if (env.vtConversation) {
    (void)lvx_capi::CheckVtResolutionLadder(env, params);
  }
  return 0;
}
