/*
 * Brings a checked record to the engine in four steps: protection, conversion, send codec, MTU.
 * SetVideoEncParams stops at the first failing step and returns its code. EncParamsStore is read
 * for the FEC and H.264 options and updated between the steps, so their order decides what it
 * holds after a failure.
 */
#include "lvx_v_enc_send_codec.h"

#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace lvx_capi {
namespace {

constexpr const char *kFailed = "Dfx_1_Bs_Enc";

int ApplyProtection(const EncParamsEnv &env, const EncChannelInterfaces &c,
                    const _LVX_V_ENC_PARAMS &params, const EncParamsStore &store)
{
  if (params.eAntiPktLoss != LVX_V_ANTI_PACKET_LOSS_RS) {
    return 0;
  }
  int ret = c.rtpRtcp->SetSECStatus(c.channelId, 1, lvx_engine::kViEFecSecRs,
                                    store.fecSet ? store.multiFrame : 0);
  if (ret != 0) {
    EncParamsLine(env, EncLine::kError,
                  "%s SetSECStatus true (ChannelId[%d])failed!eAntiPktLoss[%d]", kFailed,
                  c.channelId, params.eAntiPktLoss);
    return ret;
  }
  ret = c.codec->EnableProtectionType(c.channelId, 1);
  if (ret != 0) {
    EncParamsLine(env, EncLine::kError, "%s EnableProtectionType(ChannelId:%d) failed!", kFailed,
                  c.channelId);
  }
  return ret;
}

uint32_t CodecModeOf(int32_t channelMode)
{
  // Modes 1 and 2 pass through; other values, such as 3 or -1, become 0.
  return channelMode == 1 || channelMode == 2 ? channelMode : 0;
}

}  // namespace

int SetVideoEncParams(const EncParamsEnv &env, const EncChannelInterfaces &channel,
                      const _LVX_V_ENC_PARAMS &params, EncParamsStore *store)
{
  int ret = ApplyProtection(env, channel, params, *store);
  if (ret != 0) {
    return ret;
  }
  // Stored ahead of the full record: the protection step is done by now, and a failure in
  // conversion or SetSendCodec returns before the rest is copied.
  store->params.eAntiPktLoss = params.eAntiPktLoss;
  lvx_engine::VideoCodec codec;
  ret = EncParamsConversion(env, params, &store->h264, &codec);
  if (ret != 0) {
    return ret;
  }
  store->dataChannel = params.bDataChannel;
  codec.codecMode = CodecModeOf(params.eChannelMode);
  ret = channel.codec->SetSendCodec(channel.channelId, codec, params.bDataChannel != 0 ? 1 : 0, 0);
  if (ret != 0) {
    EncParamsLine(env, EncLine::kError, "%s SetSendCodec(iChannelId[%d], ...) failed!", kFailed,
                  channel.channelId);
    return ret;
  }
  // Kept once the engine has accepted the codec. A failure of SetMTU comes after this, so the new
  // record stays stored.
  store->params = params;
  ret = channel.network->SetMTU(channel.channelId, params.uiMaxPktLen);
  if (ret != 0) {
    EncParamsLine(env, EncLine::kError, "%s SetMTU(ChannelId:%d,uiMTU:%u!", kFailed,
                  channel.channelId, params.uiMaxPktLen);
  }
  return ret;
}

}  // namespace lvx_capi
