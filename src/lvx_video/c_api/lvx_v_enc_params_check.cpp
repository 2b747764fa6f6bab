/*
 * Decides whether an encoder record can run on a channel, and corrects in place what can be
 * corrected. CheckEncParams leads: the codec, stream fields and picture size are judged as given,
 * then both sides are rounded where the codec needs it, then rates and controls are tested, the
 * bit rate is capped and the ladder is walked. The order matters, since later steps count on a
 * known codec and on the rounded size. The first refusal ends the check, and nothing is kept
 * between calls.
 */
#include "lvx_v_enc_params_check.h"

#include <stdlib.h>
#include <sys/system_properties.h>

#include "checked_string.h"
#include "lvx_v_board.h"
#include "lvx_v_enc_ladder_rules.h"

namespace lvx_capi {
namespace {

constexpr const char *kRefused = "Dfx_0_Bs_Enc";
constexpr uint32_t kAlign = 16;
constexpr uint32_t kMaxWidth = 3840;
constexpr uint32_t kMaxHeightH264 = 2160;
constexpr uint32_t kMaxHeight = 4320;
constexpr uint32_t kMinHwWidth = 176;
constexpr uint32_t kMinHwHeight = 144;
constexpr uint32_t kMaxH265Width = 7680;
constexpr uint32_t kMaxH265Height = 4320;
constexpr uint32_t kMaxH265Side = kMaxH265Width;  // either way round
constexpr uint32_t kMinRate = 12;
constexpr uint32_t kMaxRate = 30000;
constexpr uint32_t kMinPktLen = 400;
constexpr uint32_t kMaxPktLen = 2000;
constexpr uint32_t kMaxLevel = 7;
// Hardware encoder kinds with which the hardware codec takes any size.
constexpr uint32_t kUnalignedHardKinds = 0x4 | 0x8 | 0x200 | 0x400;

bool IsKnownCodec(int32_t codec)
{
  return codec == LVX_V_ENCODER_H264_SW || codec == LVX_V_ENCODER_H264_HW ||
         codec == LVX_V_ENCODER_SVC_SW || codec == LVX_V_ENCODER_H265_SW ||
         codec == LVX_V_ENCODER_H265_HW;
}

bool IsKnownProtection(int32_t mode)
{
  // The modes come in groups with gaps between them, so a plain upper bound would not do: 12 and
  // 20 are known, 13 to 19 are not.
  return mode == 0 || (mode >= 10 && mode <= 12) || (mode >= 20 && mode <= 23) ||
         (mode >= 30 && mode <= 34);
}

bool InRange(uint32_t value, uint32_t low, uint32_t high)
{
  return value >= low && value <= high;
}

bool IsSdk24Or25()
{
  // PROP_VALUE_MAX is the size the property call requires. A missing property leaves an empty
  // string, which strtol reads as 0, so the answer is then false.
  char sdk[PROP_VALUE_MAX] = {};
  __system_property_get("ro.build.version.sdk", sdk);
  const long level = strtol(sdk, nullptr, 10);
  return level == 24 || level == 25;
}

// Meant for values that are not multiples of 16: 1080 becomes 1088, but 1088 would become 1104.
// Callers must return early on aligned sides, as AlignSide and AlignRungSide do.
uint32_t AlignUp(uint32_t value)
{
  return (value + kAlign) & ~(kAlign - 1);
}

// Height limit of a picture of this codec; the software H.264 encoder stops at 2160 lines.
uint32_t MaxHeightOf(int32_t codec)
{
  return codec == LVX_V_ENCODER_H264_SW ? kMaxHeightH264 : kMaxHeight;
}

bool PictureSizeValid(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  switch (p.eCodecType) {
    case LVX_V_ENCODER_H264_HW:
      // The hardware codec has a higher floor than the shared 90, so it is tested first: 160x120
      // would pass SidesInRange but is refused here.
      if (p.uiWidth < kMinHwWidth || p.uiHeight < kMinHwHeight) {
        EncParamsLine(env, EncLine::kError,
                      "%s resolution(%u, %u) is invalid ! HWCodec at least(%u, %u)", kRefused,
                      p.uiWidth, p.uiHeight, kMinHwWidth, kMinHwHeight);
        return false;
      }
      return SidesInRange(env, kRefused, p.uiWidth, p.uiHeight, kMaxWidth, kMaxHeight);
    case LVX_V_ENCODER_H264_SW:
      return SidesInRange(env, kRefused, p.uiWidth, p.uiHeight, kMaxWidth, kMaxHeightH264);
    case LVX_V_ENCODER_H265_HW:
      return SidesInRange(env, kRefused, p.uiWidth, p.uiHeight, kMaxWidth, kMaxHeight);
    case LVX_V_ENCODER_H265_SW: {
      // The area alone would let one side past the codec's 16-bit sizes.
      const uint64_t area = static_cast<uint64_t>(p.uiWidth) * p.uiHeight;
      // The area may run from 8100 to 33177600 and is held in 64 bits, so two huge sides cannot
      // wrap back into range. 4320x7680 passes like 7680x4320; 8000x100 has a fitting area but
      // fails on its width.
      if (area < kMinSide * kMinSide || area > kMaxH265Width * kMaxH265Height ||
          p.uiWidth > kMaxH265Side || p.uiHeight > kMaxH265Side) {
        EncParamsLine(env, EncLine::kError,
                      "input width(%d) or height(%d) is invalid! Range[%d*%d, %d*%d]",
                      static_cast<int>(p.uiWidth), static_cast<int>(p.uiHeight), kMinSide, kMinSide,
                      kMaxH265Width, kMaxH265Height);
        return false;
      }
      return true;
    }
    // KindValid has already refused unknown codecs, so only LVX_V_ENCODER_SVC_SW arrives here, and
    // this function sets no limit on its size.
    default:
      return true;
  }
}

// The two lines of one corrected side, each a format of fixed arguments.
struct AlignLines {
  const char *notAligned;
  const char *changed;
};
constexpr AlignLines kWidthAlign = {"Input width(%d) is not align(%d), change it to align (%d)!",
                                    "Input width change to (%d)!"};
constexpr AlignLines kHeightAlign = {"Input height(%d) is not align(%d), change it to align (%d)!",
                                     "Input height change to (%d)!"};
// The rung formats take the rung index as their first argument, so they belong to AlignRungSide;
// given to AlignSide, their arguments would no longer match.
constexpr AlignLines kRungWidthAlign = {
    "stResolutionArch[%u].uiWidth(%u) is not align(%d), change it to align (%d)!",
    "stResolutionArch[%u].uiWidth change to (%d)!"};
constexpr AlignLines kRungHeightAlign = {
    "stResolutionArch[%u].uiHeight(%u) is not align(%d), change it to align (%d)!",
    "stResolutionArch[%u].uiHeight change to (%d)!"};

void AlignSide(const EncParamsEnv &env, uint32_t *side, const AlignLines &lines)
{
  // Besides saving the two warnings, this return keeps AlignUp from adding 16 to a side that is
  // already aligned.
  if (*side % kAlign == 0) {
    return;
  }
  const uint32_t aligned = AlignUp(*side);
  EncParamsLine(env, EncLine::kWarning, lines.notAligned, static_cast<int>(*side),
                static_cast<int>(kAlign), static_cast<int>(aligned));
  *side = aligned;
  EncParamsLine(env, EncLine::kWarning, lines.changed, static_cast<int>(aligned));
}

void AlignRungSide(const EncParamsEnv &env, uint32_t rung, uint32_t *side, const AlignLines &lines)
{
  if (*side % kAlign == 0) {
    return;
  }
  const uint32_t aligned = AlignUp(*side);
  EncParamsLine(env, EncLine::kWarning, lines.notAligned, rung, *side, static_cast<int>(kAlign),
                static_cast<int>(aligned));
  *side = aligned;
  EncParamsLine(env, EncLine::kWarning, lines.changed, rung, static_cast<int>(aligned));
}

bool RatesValid(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  // The three formats take the same arguments in the same order, which lets one loop print any of
  // them. A new row must keep to that.
  const struct {
    uint32_t value;
    const char *line;
  } rates[] = {{p.uiSendBitRate, "%s uiSendBitRate(%d) is invalid !Range[%u, %u]"},
               {p.uiBitRate, "%s uiBitRate(%d) is invalid !Range[%u, %u]"},
               {p.uiMaxBitRate, "%s uiMaxBitRate(%d) is invalid !Range[%u, %u]"}};
  for (const auto &rate : rates) {
    if (!InRange(rate.value, kMinRate, kMaxRate)) {
      EncParamsLine(env, EncLine::kError, rate.line, kRefused, static_cast<int>(rate.value),
                    kMinRate, kMaxRate);
      return false;
    }
  }
  return true;
}

// The bit rate may not promise less than 5:1 compression of 24-bit pictures.
void LimitCompression(const EncParamsEnv &env, _LVX_V_ENC_PARAMS *p)
{
  const uint32_t kbitPerPicture = (p->uiWidth * p->uiHeight * 24u) / 2000u;
  const auto limit =
      static_cast<uint32_t>(p->fFrameRate * static_cast<float>(kbitPerPicture) / 5.0f);
  // Only ever lowers the rate, and leaves the maximum and send rates alone. For 640x360 at 15
  // frames the limit comes to 8292: a rate of 10000 is cut to 8292, a rate of 4000 stays.
  if (limit < p->uiBitRate) {
    EncParamsLine(env, EncLine::kWarning,
                  "Compression ratio is smaller than 5:1, set uiBitrate (%d) to (%d)!",
                  static_cast<int>(p->uiBitRate), static_cast<int>(limit));
    p->uiBitRate = limit;
  }
}

// Judges one rung and may rewrite its sides. It reads the rung before it as already corrected, so
// rungs must be passed in rising index order.
bool RungValid(const EncParamsEnv &env, const char *head, _LVX_V_ENC_PARAMS *p, uint32_t i,
               bool align)
{
  _LVX_V_RESOLUTION &rung = p->stResolutionArch[i];
  if (!SidesInRange(env, kRefused, rung.uiWidth, rung.uiHeight, kMaxWidth,
                    MaxHeightOf(p->eCodecType))) {
    return false;
  }
  // Rounding has to come before the order test. With two rungs 1080 high, the first has already
  // become 1088, and the second would be refused as smaller if it were still 1080.
  if (align) {
    AlignRungSide(env, i, &rung.uiWidth, kRungWidthAlign);
    AlignRungSide(env, i, &rung.uiHeight, kRungHeightAlign);
  }
  // The first rung has no predecessor; without the index test, i - 1 would wrap to a huge index.
  if (i > 0 && !RungOrderValid(env, head, i, p->stResolutionArch[i - 1], rung)) {
    return false;
  }
  return RungRatesValid(env, head, rung);
}

bool LadderValid(const EncParamsEnv &env, _LVX_V_ENC_PARAMS *p, bool align)
{
  if (env.vtConversation) {
    return true;  // the conversation ladder has its own check after the send codec
  }
  // The level is the number of rungs and drives the loop below, so it is bounded first. 0 means no
  // rungs and passes.
  if (p->uiResolutionLevel > kMaxLevel) {
    EncParamsLine(env, EncLine::kError, "%s Enc channel(%p) uiResolutionLevel(%u) is invalid!",
                  kRefused, env.channel, p->uiResolutionLevel);
    return false;
  }
  // Built once for the whole ladder, so the order and rate lines of each rung name the channel.
  char head[64];
  (void)snprintf_s(head, sizeof head, sizeof head - 1, "%s Enc channel(%p) ", kRefused,
                   env.channel);
  for (uint32_t i = 0; i < p->uiResolutionLevel; ++i) {
    if (!RungValid(env, head, p, i, align)) {
      return false;
    }
  }
  return true;
}

// Rows up to the picture size: what the engine cannot run at all.
bool KindValid(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  if (env.channelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    EncParamsLine(env, EncLine::kError, "%s Enc Channel(%d) is Rtcp Status Channel", kRefused,
                  env.channelId);
    return false;
  }
  // Unlike the other rows this one only warns and goes on, so an odd channel mode does not refuse
  // the record. The cast makes negative modes count as too large.
  if (static_cast<uint32_t>(p.eChannelMode) > 3) {
    EncParamsLine(env, EncLine::kWarning, "%s Enc Channel(%d) input params is invaild:%d", kRefused,
                  env.channelId, p.eChannelMode);
  }
  if (!IsKnownCodec(p.eCodecType)) {
    EncParamsLine(env, EncLine::kError, "%s CodecType(%d) is invalid !", kRefused, p.eCodecType);
    return false;
  }
  // The SVC encoder depends on the same software switch as plain H.264; hardware codecs are not
  // tested for availability here.
  const bool h264Family =
      p.eCodecType == LVX_V_ENCODER_H264_SW || p.eCodecType == LVX_V_ENCODER_SVC_SW;
  if (h264Family && !env.h264SoftwareAvailable) {
    EncParamsLine(env, EncLine::kError,
                  "LVX_V_ENCODER_H264_SW and LVX_V_ENCODER_SVC_SW is not support !");
    return false;
  }
  if (p.eCodecType == LVX_V_ENCODER_H265_SW && !env.h265SoftwareAvailable) {
    EncParamsLine(env, EncLine::kError, "LVX_V_ENCODER_H265_SW is not support !");
    return false;
  }
  // 127 is the largest number that fits the seven-bit payload type of an RTP header; 0 is refused
  // as well.
  if (!InRange(p.uiPayloadType, 1, 127)) {
    EncParamsLine(env, EncLine::kError, "%s PayloadType(%d) is invalid !Range[%d, %d]", kRefused,
                  static_cast<int>(p.uiPayloadType), 1, 127);
    return false;
  }
  if (p.eCodecType == LVX_V_ENCODER_H264_HW && p.eRCType == LVX_V_RC_ABR) {
    EncParamsLine(env, EncLine::kError, "%s Hardware,Android do not surpport LVX_V_RC_ABR!",
                  kRefused);
    return false;
  }
  if (static_cast<uint32_t>(p.eChannelPriority) > 2) {
    EncParamsLine(env, EncLine::kError, "%s eChannelPriority[%d]  is invalid", kRefused,
                  p.eChannelPriority);
    return false;
  }
  return true;
}

bool StreamValid(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  if (!InRange(p.uiMaxPktLen, kMinPktLen, kMaxPktLen)) {
    EncParamsLine(env, EncLine::kError, "%s uiMaxPktLen[%d] size is invalid!Range[%d, %d]",
                  kRefused, static_cast<int>(p.uiMaxPktLen), static_cast<int>(kMinPktLen),
                  static_cast<int>(kMaxPktLen));
    return false;
  }
  // Written as a range test so that a NaN rate is refused too.
  if (!(p.fFrameRate >= kMinFps && p.fFrameRate <= kMaxFps)) {
    EncParamsLine(env, EncLine::kError, "%s fFrameRate(%f) is invalid !Range[%u, %u]", kRefused,
                  static_cast<double>(p.fFrameRate), kMinFps, kMaxFps);
    return false;
  }
  // Equal rates pass. Only their relation is tested here; RatesValid later holds each of them to
  // 12 to 30000.
  if (p.uiBitRate > p.uiMaxBitRate) {
    EncParamsLine(env, EncLine::kError, "%s uiBitRate(%d) is larger than uiMaxBitRate(%d)",
                  kRefused, static_cast<int>(p.uiBitRate), static_cast<int>(p.uiMaxBitRate));
    return false;
  }
  return true;
}

bool ControlValid(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  if (p.uiEncQuality > 2) {
    EncParamsLine(env, EncLine::kError,
                  "%s H264 enc params uiEncQuality(%d) is invalid !Range[%d, %d]", kRefused,
                  static_cast<int>(p.uiEncQuality), 0, 2);
    return false;
  }
  if (static_cast<uint32_t>(p.eRCType) > 2) {
    EncParamsLine(env, EncLine::kError, "%s eRCType(%d) is invalid !Range[%u, %u]", kRefused,
                  p.eRCType, 0u, 2u);
    return false;
  }
  // Only hardware H.264 is exempt: with bDataChannel set, every other codec, H.265 hardware
  // included, must use VBR.
  if (p.eCodecType != LVX_V_ENCODER_H264_HW && p.eRCType != LVX_V_RC_VBR && p.bDataChannel != 0) {
    EncParamsLine(env, EncLine::kError,
                  "%s DataChannel is only support VBR,current eRCType is [%u]", kRefused,
                  static_cast<uint32_t>(p.eRCType));
    return false;
  }
  if (!IsKnownProtection(p.eAntiPktLoss)) {
    EncParamsLine(env, EncLine::kError, "%s eAntiPktLossn[%d]  is invalid", kRefused,
                  p.eAntiPktLoss);
    return false;
  }
  // The mode is known to be valid by now, so this concerns 30 to 34 only, which need the NetATE
  // switch.
  if (p.eAntiPktLoss >= 30 && !env.netAteEnabled) {
    EncParamsLine(env, EncLine::kError, "%s eAntiPktLossn[%d] g_bEnableNetATE:%d is invalid",
                  kRefused, p.eAntiPktLoss, env.netAteEnabled ? 1 : 0);
    return false;
  }
  if (static_cast<uint32_t>(p.eEffectPriority) > 2) {
    EncParamsLine(env, EncLine::kError,
                  "%s Enc channle(%p) eEffectPriority(%d)  is not in the Range[%d,%d]!", kRefused,
                  env.channel, p.eEffectPriority, 0, 2);
    return false;
  }
  return true;
}

}  // namespace

// Tells whether sides must be multiples of 16 for this codec. Software codecs never need it, and
// hardware H.265 always does.
bool CheckNeedResample(int32_t codecType, uint32_t hardCodecKinds)
{
  switch (codecType) {
    case LVX_V_ENCODER_H265_HW:
      return true;
    case LVX_V_ENCODER_H264_HW:
      // One matching bit is enough to skip rounding: kinds 0x5 contain 0x4, kinds 0x1 contain none
      // of the four. On a maker board with SDK 24 or 25 the sides are rounded whatever the bits
      // say, and those two lookups run only when the bits alone would allow any size.
      return (hardCodecKinds & kUnalignedHardKinds) == 0 || (IsMakerBoard() && IsSdk24Or25());
    default:
      return false;
  }
}

void AdaptForH264SoftEncoder(_LVX_V_ENC_PARAMS *) {}

// Works directly on the caller's record. A refusal by a late step leaves earlier corrections in
// place, for example a width already rounded, so the record should be used only when 0 comes back.
int CheckEncParams(const EncParamsEnv &env, _LVX_V_ENC_PARAMS *params)
{
  _LVX_V_ENC_PARAMS &p = *params;
  // KindValid must stay first, because the size test picks its limits by codec type.
  if (!KindValid(env, p) || !StreamValid(env, p) || !PictureSizeValid(env, p)) {
    return LVX_V_ERR_PARAM;
  }
  // Without a query the kinds are 0, which makes CheckNeedResample ask for rounding of hardware
  // H.264.
  const uint32_t kinds = env.hardCodecKinds ? env.hardCodecKinds() : 0;
  const bool align = CheckNeedResample(p.eCodecType, kinds);
  // The size limits of the hardware codecs are multiples of 16 themselves, so rounding an accepted
  // side cannot push it past them: 3839 becomes 3840.
  if (align) {
    AlignSide(env, &p.uiWidth, kWidthAlign);
    AlignSide(env, &p.uiHeight, kHeightAlign);
  }
  if (!RatesValid(env, p) || !ControlValid(env, p)) {
    return LVX_V_ERR_PARAM;
  }
  // Follows the rounding because the limit is computed from the final picture size.
  LimitCompression(env, params);
  // The ladder gets the same align decision as the picture, so rungs and picture follow one rule.
  return LadderValid(env, params, align) ? 0 : LVX_V_ERR_PARAM;
}

}  // namespace lvx_capi
