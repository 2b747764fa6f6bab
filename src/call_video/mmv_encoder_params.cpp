// The encoder parameter builders: the one place where an instance's settings
// become the engine's encoder records, and the exports that change one of
// those settings and run a builder again.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "include/mmv_api.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace mmv {
namespace {

// LadderRungs applies this limit to the caller's rung count, and the loops over astResolution run
// no further, so the indices stay within 0 to 3.
constexpr uint32_t kMaxLadderRungs = 4;
// This bounds the maximum rate for codecs 0, 3 and 4. It is higher than kBitRateCap, so a record
// may carry a maximum of 30000 while its uiBitRate is cut to 10000 just before sending.
constexpr uint32_t kRateCeiling = 30000;
constexpr uint32_t kRateFloor = 12;
constexpr uint32_t kBitRateCap = 10000;
constexpr uint32_t kArsRateFloor = 32;
constexpr uint32_t kDefaultMtu = 1200;
// Loss rates closer together than this count as equal, so float rounding alone does not cause
// another call into the engine.
constexpr float kLossRateEpsilon = 0.00001f;

bool InGroup(int32_t codNo, std::initializer_list<int32_t> group)
{
  return std::find(group.begin(), group.end(), codNo) != group.end();
}

// Codec 4 gets the hardware type unconditionally and codecs other than 0 and 4 get 0. Codec 0 gets
// hardware only when the instance flag, the global flag, profile 100 and the size all agree:
// 320x240 stays in software, 640x360 may use hardware. Both sides must pass their own limit, so
// 640x240 is software as well.
int32_t CodecType(const MMV_INSTANCE &mmv, uint32_t width, uint32_t height)
{
  if (mmv.iEncCodNo == 4) {
    return LVX_V_ENCODER_H264_HW;
  }
  if (mmv.iEncCodNo != 0) {
    return 0;
  }
  const bool hardware = mmv.bHDEncoder != 0 && g_bH264HwEncoder == 1 && mmv.uiProfile == 100 &&
                        width >= 321 && height >= 241;
  return hardware ? LVX_V_ENCODER_H264_HW : LVX_V_ENCODER_H264_SW;
}

uint32_t MinFrameRateOrOne(const MMV_INSTANCE &mmv)
{
  return mmv.uiMinFramerate != 0 ? mmv.uiMinFramerate : 1;
}

// The rung copies the size from params, so uiWidth and uiHeight must be final before this runs.
// EncoderSetBasicParams therefore applies the smaller data capture size before it calls
// BuildLadder.
void OneRung(_LVX_V_ENC_PARAMS &params, uint32_t minFrameRate, uint32_t maxFrameRate)
{
  params.uiResolutionLevel = 1;
  params.stResolutionArch[0].uiWidth = params.uiWidth;
  params.stResolutionArch[0].uiHeight = params.uiHeight;
  params.stResolutionArch[0].uiMinFrameRate = minFrameRate;
  params.stResolutionArch[0].uiMaxFrameRate = maxFrameRate;
}

// The table holds 16-bit rates: a larger rate is kept at the top of the range,
// where the engine refuses it, instead of wrapping to a small rate it would take.
uint16_t QmRate(uint32_t uiRate)
{
  return static_cast<uint16_t>(std::min<uint32_t>(uiRate, 0xFFFF));
}

// Rung i goes to position n-1-i: the engine reads its ladder smallest first.
void FillQualityRates(const MMV_INSTANCE &mmv, uint32_t n, _LVX_V_QM_PARAMS &qm)
{
  // Clearing the whole table first leaves the positions from n upwards at zero, whatever an
  // earlier fill put there.
  qm = {};
  qm.uiResolutionLevel = static_cast<uint16_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    qm.qmRateArch[n - 1 - i].uiMinQmRate = QmRate(mmv.astResolution[i].uiMinBitRate);
    qm.qmRateArch[n - 1 - i].uiMaxQmRate = QmRate(mmv.astResolution[i].uiMaxBitRate);
  }
}

// Step 5 of the basic build. Returns false when the engine refused the
// quality-mode table; *ladderMin is set when the ladder was applied.
bool BuildLadder(MMV_INSTANCE *pstMmv, _LVX_V_ENC_PARAMS &params, bool *ladderRan,
                 uint32_t *ladderMin)
{
  MMV_INSTANCE &mmv = *pstMmv;
  const uint32_t rungs = LadderRungs(mmv);
  _LVX_V_QM_PARAMS qm = {};
  // This selects the minimum frame rate of the single rung used when no ladder applies. The two
  // "no ars" paths keep the initial value.
  enum { kOneRungEncoder, kOneRungMinimum } fallback = kOneRungEncoder;

  if (mmv.bEnableArs == 0) {
    MMV_LOGI("EncoderSetBasicParams", "no ars");
  } else {
    // Data capture gets its rate table even when bArsCtrlFrameSize is 0, so the rate bounds reach
    // the engine without a resolution ladder. If frame size control is on too, the same table is
    // sent a second time below.
    if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA && mmv.bIsVirtual == 0 && rungs != 0) {
      const uint32_t n = mmv.bEnableTmmbr != 0 ? rungs : 1;
      FillQualityRates(mmv, n, qm);
      const int ret = LVX_V_Encoder_SetQulityModeParams(mmv.hEncChannel, 1, &qm);
      if (ret != 0) {
        MMV_LOGE("EncoderSetBasicParams", "err>data LVX_V_Encoder_SetQulityModeParams:ret(%d)",
                 ret);
        // Returning false makes EncoderSetBasicParams stop with 1 before LVX_V_Encoder_SetParams,
        // so the engine never receives the half-built record.
        return false;
      }
      MMV_LOGI("EncoderSetBasicParams", "data LVX_V_Encoder_SetQulityModeParams ok");
    }
    if (mmv.bArsCtrlFrameSize == 0) {
      MMV_LOGI("EncoderSetBasicParams", "no ars");
    } else if (rungs == 0) {
      MMV_LOGI("EncoderSetBasicParams", "user not set, use 1 range");
      fallback = kOneRungMinimum;
    } else {
      const bool realSource = mmv.enCaptureType == MMV_CAPTURE_TYPE_CAMERA ||
                              mmv.enCaptureType == MMV_CAPTURE_TYPE_PICTURE ||
                              mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA;
      // Without bEnableTmmbr a camera, picture or data source is held to the first rung of the
      // list. Other capture types take the full ladder either way.
      const uint32_t n = (realSource && mmv.bEnableTmmbr == 0) ? 1 : rungs;
      params.uiResolutionLevel = n;
      FillQualityRates(mmv, n, qm);
      uint32_t lowest = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const MMV_RESOLUTION &rung = mmv.astResolution[i];
        MMV_LOGI("EncoderSetBasicParams", "i:%u, maxbr:%u, minbr:%u, %ux%u, maxfr:%u, minfr:%u", i,
                 rung.uiMaxBitRate, rung.uiMinBitRate, rung.uiWidth, rung.uiHeight,
                 rung.uiMaxFrameRate, rung.uiMinFrameRate);
        // The index is mirrored just as in FillQualityRates, so position k of both tables
        // describes the same rung. With three rungs, rung 0 lands in slot 2, rung 1 in slot 1 and
        // rung 2 in slot 0. Changing one side alone would pair sizes with the wrong rates.
        _LVX_V_RESOLUTION &slot = params.stResolutionArch[n - 1 - i];
        slot.uiWidth = rung.uiWidth;
        slot.uiHeight = rung.uiHeight;
        slot.uiMinFrameRate = rung.uiMinFrameRate;
        slot.uiMaxFrameRate = rung.uiMaxFrameRate;
        // The first rung seeds the minimum, because starting from the initial 0 would always give
        // 0. Rates of 300, 200 and 500 end at 200. A rung with rate 0 does give 0, which the
        // caller treats as no usable minimum.
        lowest = (i == 0) ? rung.uiMinBitRate : std::min(lowest, rung.uiMinBitRate);
      }
      MMV_LOGI("EncoderSetBasicParams", "ars uiMinBitRate:%u, uiMaxBitRate:%u", lowest,
               mmv.uiEncMaxBitrate);
      MMV_LOGI("EncoderSetBasicParams", "LVX_V_Encoder_SetQulityModeParams:");
      const int ret = LVX_V_Encoder_SetQulityModeParams(mmv.hEncChannel, 1, &qm);
      if (ret != 0) {
        MMV_LOGE("EncoderSetBasicParams", "err>LVX_V_Encoder_SetQulityModeParams:ret(%d)", ret);
        return false;
      }
      MMV_LOGI("EncoderSetBasicParams", "LVX_V_Encoder_SetQulityModeParams ok");
      *ladderRan = true;
      *ladderMin = lowest;
      return true;
    }
  }
  if (fallback == kOneRungMinimum) {
    // This path does not look at the capture type, so air-aux also gets the configured minimum
    // here.
    OneRung(params, MinFrameRateOrOne(mmv), mmv.uiEncFrameRate);
  } else {
    // Air-aux uses the encode frame rate as both minimum and maximum, which leaves the rung no
    // range to vary in.
    const uint32_t minimum =
        mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX ? mmv.uiEncFrameRate : MinFrameRateOrOne(mmv);
    OneRung(params, minimum, mmv.uiEncFrameRate);
  }
  return true;
}

// The steps run in order and later ones may replace earlier results. The FEC type picks 10, 11, 12
// or 0, ARQ then turns 12 into 33 and 0 into 20 but leaves 10 and 11 alone, and NACK with codec 0
// overrides everything with 30. For FEC type 4, codec 0 and ARQ the result is 33, or 30 once NACK
// is supported.
int32_t AntiPacketLoss(const MMV_INSTANCE &mmv)
{
  int32_t mode = 0;
  if (mmv.uiSendFecType == 1) {
    mode = 10;
  } else if (mmv.uiSendFecType == 3 && mmv.iEncCodNo == 0) {
    mode = 11;
  } else if (mmv.uiSendFecType == 4 && InGroup(mmv.iEncCodNo, {0, 2, 3, 4})) {
    mode = 12;
  }
  if (mmv.bIsEnableARQ != 0) {
    if (mode == 12) {
      mode = 33;
    } else if (mode == 0) {
      mode = 20;
    }
  }
  if (mmv.bSupportNack != 0 && mmv.iEncCodNo == 0) {
    mode = 30;
  }
  return mode;
}

// The factor is kept in the instance as well as sent to the engine. A refusal is only logged, and
// the basic build goes on.
void InitDataOverAdjRate(MMV_INSTANCE *pstMmv, uint32_t maxBitRate)
{
  pstMmv->fDataOverAdjRate = DataOverAdjRate(maxBitRate);
  MMV_LOGI("InitDataOverAdjRate", "MaxBitRate(%d) fOverAdjRate(%f)", static_cast<int>(maxBitRate),
           static_cast<double>(pstMmv->fDataOverAdjRate));
  float rate = pstMmv->fDataOverAdjRate;
  const int ret =
      LVX_V_Encoder_SetHighExtAttribute(pstMmv->hEncChannel, LVX_V_ENCODER_OVERADJ_RATE, &rate);
  if (ret != 0) {
    MMV_LOGE("InitDataOverAdjRate",
             "err>LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_OVERADJ_RATE):ret(%d)", ret);
  }
}

// FEC types 0 and 6 send nothing. For the others the loss rate is sent only if it differs from the
// channel's current one, which spares the engine a repeated setting.
void EncoderSetFecParams(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  if (mmv.uiSendFecType == 0 || mmv.uiSendFecType == 6) {
    return;
  }
  _LVX_V_FEC_PARAMS current = {};
  const int got = LVX_V_Encoder_GetFecParams(mmv.hEncChannel, &current);
  // Without the channel's current rate the caller's rate is sent: a setting
  // that cannot be compared is not dropped.
  if (got != 0) {
    MMV_LOGE("EncoderSetFecParams", "err>LVX_V_Encoder_GetFecParams:ret(%d)", got);
  }
  if (got != 0 || fabsf(mmv.fFecLossRate - current.fLossRate) >= kLossRateEpsilon) {
    MMV_LOGI("EncoderSetFecParams", "LVX_V_Encoder_SetFecParams hEncChannel:%p", mmv.hEncChannel);
    _LVX_V_FEC_PARAMS fec = {};
    fec.fLossRate = mmv.fFecLossRate;
    // The flag needs more than 5 frames per second: a rate of 5 gives 0, a rate of 6 gives 1.
    fec.bMultiFrm = mmv.uiEncFrameRate > 5 ? 1 : 0;
    const int ret = LVX_V_Encoder_SetFecParams(mmv.hEncChannel, &fec);
    if (ret != 0) {
      MMV_LOGE("EncoderSetFecParams", "err>LVX_V_Encoder_SetFecParams:ret(%d)", ret);
    }
  }
  if (mmv.uiSendFecType == 1) {
    // Type 1 sends its two payload types on each call, even if the loss rate was unchanged,
    // because the comparison above does not cover them.
    MmvPrivateFecParams privateFec = {mmv.uiFecPayloadType1, mmv.uiFecPayloadType2};
    const int ret = LVX_V_Encoder_SetPrivateFecParams(mmv.hEncChannel, &privateFec);
    MMV_LOGI("EncoderSetFecParams", "LVX_V_Encoder_SetPrivateFecParams ret(%d)", ret);
  }
}

}  // namespace

// Code that indexes astResolution must use this count and not uiResolutionAdjNum, which may be
// larger: a setting of 7 yields 4.
uint32_t LadderRungs(const MMV_INSTANCE &mmv)
{
  return std::min(mmv.uiResolutionAdjNum, kMaxLadderRungs);
}

// The result is the smallest of the instance minimum and the rung minimums, raised to 32 and
// finally held to uiMaxBitRate. An instance minimum of 100 with rungs of 64 and 20 gives 20, then
// 32. The upper bound is applied last so that the minimum can never exceed the maximum passed in.
uint32_t ArsMinBitRate(const MMV_INSTANCE &mmv, uint32_t uiMaxBitRate)
{
  uint32_t lowest = mmv.uiEncMinBitrate;
  for (uint32_t i = 0; i < LadderRungs(mmv); ++i) {
    lowest = std::min(lowest, mmv.astResolution[i].uiMinBitRate);
  }
  return std::min(std::max(lowest, kArsRateFloor), uiMaxBitRate);
}

// Lower maximum rates get a larger factor. The bounds belong to the upper step: 385 gives 1.2 but
// 384 gives 1.5, 256 gives 1.5 but 255 gives 2.0, and 191 gives 3.0.
float DataOverAdjRate(uint32_t uiMaxBitRate)
{
  if (uiMaxBitRate >= 385) {
    return 1.2f;
  }
  if (uiMaxBitRate >= 256) {
    return 1.5f;
  }
  if (uiMaxBitRate >= 192) {
    return 2.0f;
  }
  return 3.0f;
}

// Builds the record from zero on each run, so any changed setting means sending the full set
// again. It returns 4 for a null instance, 1 when the engine refuses the rate table or the record,
// and 0 otherwise. It also writes to the instance: uiMtu, uiEncMinBitrate and fDataOverAdjRate may
// differ afterwards, and later builds read the new values.
uint32_t EncoderSetBasicParams(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("EncoderSetBasicParams", "pstMmv is null!");
    return 4;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  _LVX_V_ENC_PARAMS params = {};

  params.eChannelPriority = 2;
  params.bDataChannel = mmv.enCaptureType == MMV_CAPTURE_TYPE_PICTURE ? 0 : 1;
  params.uiWidth = mmv.uiEncWidth;
  params.uiHeight = mmv.uiEncHeight;
  MMV_LOGI("EncoderSetBasicParams", "sndpt=%u,codno=%u,profile=%u", mmv.uiPayloadType,
           static_cast<unsigned>(mmv.iEncCodNo), mmv.uiProfile);

  // The codec type is chosen from the configured encode size, before a smaller data capture size
  // may replace it below.
  params.eCodecType = CodecType(mmv, params.uiWidth, params.uiHeight);
  params.uiPayloadType = mmv.uiPayloadType;
  params.uiEncQuality = mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX ? mmv.uiAirAuxEncQuality : 2;
  MMV_LOGI("EncoderSetBasicParams", "%s", CaptureTypeText(mmv.enCaptureType));
  MMV_LOGI("EncoderSetBasicParams", "bEnableArs:%u, uiResolutionAdjNum:%u, bArsCtrlFrameSize:%u",
           mmv.bEnableArs, mmv.uiResolutionAdjNum, mmv.bArsCtrlFrameSize);

  // A capture size with a zero side is ignored, and only a smaller area replaces the configured
  // size. The products are taken in 64 bits because two 32-bit sides could overflow.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA && mmv.uiCaptureWidth != 0 &&
      mmv.uiCaptureHeight != 0 &&
      static_cast<uint64_t>(mmv.uiCaptureWidth) * mmv.uiCaptureHeight <
          static_cast<uint64_t>(params.uiWidth) * params.uiHeight) {
    MMV_LOGI("EncoderSetBasicParams", "data capture size:%u x %u", mmv.uiCaptureWidth,
             mmv.uiCaptureHeight);
    // The longer side becomes the width. A 720x1280 capture against a configured 1920x1080 has the
    // smaller area and is encoded as 1280x720.
    params.uiWidth = std::max(mmv.uiCaptureWidth, mmv.uiCaptureHeight);
    params.uiHeight = std::min(mmv.uiCaptureWidth, mmv.uiCaptureHeight);
  }
  MMV_LOGI("EncoderSetBasicParams", "encode=%u, type=%u", static_cast<unsigned>(mmv.iEncCodNo),
           static_cast<unsigned>(params.eCodecType));

  bool ladderRan = false;
  uint32_t ladderMin = 0;
  // Codecs outside this group skip the ladder and keep a resolution level of 0 from the cleared
  // record.
  if (InGroup(mmv.iEncCodNo, {0, 2, 3, 4}) &&
      !BuildLadder(pstMmv, params, &ladderRan, &ladderMin)) {
    return 1;
  }

  params.uiKeyInterval =
      mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX ? 0xFFFFFFFFu : mmv.uiKeyFrameInterval;
  params.fFrameRate = static_cast<float>(mmv.uiEncFrameRate);
  params.eRCType = (mmv.enCaptureType == MMV_CAPTURE_TYPE_CAMERA ||
                    mmv.enCaptureType == MMV_CAPTURE_TYPE_PICTURE)
                       ? 0
                       : 1;
  params.eEffectPriority = 1;
  // The default is stored in the instance, so a zero MTU reads as 1200 from the first build on.
  if (mmv.uiMtu == 0) {
    mmv.uiMtu = kDefaultMtu;
  }
  params.uiMaxPktLen = mmv.uiMtu;

  const bool limited = InGroup(mmv.iEncCodNo, {0, 3, 4});
  params.uiMaxBitRate = limited ? std::min(mmv.uiEncMaxBitrate, kRateCeiling) : mmv.uiEncMaxBitrate;
  // The requested rate is held to the maximum first and then, for the limited codecs, to 12
  // through 30000. With a maximum of 2000, a request of 3000 becomes 2000 and a request of 5
  // becomes 12.
  params.uiBitRate = std::min(mmv.uiBitRate, params.uiMaxBitRate);
  if (limited) {
    params.uiBitRate = std::clamp(params.uiBitRate, kRateFloor, kRateCeiling);
  }
  // The send rate must be copied before the data capture step raises uiBitRate. A data instance
  // asking for 500 with a maximum of 2000 sends uiSendBitRate 500 and uiBitRate 2000.
  params.uiSendBitRate = params.uiBitRate;
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA) {
    params.uiBitRate = params.uiMaxBitRate;
  }
  MMV_LOGI("EncoderSetBasicParams", "uiSendFecType is %u uiMaxPktLen(MTU) is %u enctype=%d",
           mmv.uiSendFecType, params.uiMaxPktLen, mmv.iEncCodNo);
  // After an applied ladder, codec 0 gets the configured maximum back without the 30000 ceiling.
  // The ladder's lowest rate is kept in the instance, where ArsMinBitRate starts from it. The bit
  // rates worked out above are not recalculated.
  if (mmv.iEncCodNo == 0 && ladderRan && mmv.uiEncMaxBitrate != 0 && ladderMin != 0) {
    MMV_LOGI("EncoderSetBasicParams", "ars uiMinBitRate:%u, uiMaxBitRate:%u", ladderMin,
             mmv.uiEncMaxBitrate);
    params.uiMaxBitRate = mmv.uiEncMaxBitrate;
    mmv.uiEncMinBitrate = ladderMin;
  }

  params.eAntiPktLoss = AntiPacketLoss(mmv);

  // Ids outside 1 to 14 leave the header extension off. The range also means that the cast to
  // uint8_t loses nothing.
  if (mmv.uiRtpHdrExtId >= 1 && mmv.uiRtpHdrExtId <= 14 && mmv.iEncCodNo == 0) {
    params.bRtpExtHeader = 1;
    uint8_t harqId = static_cast<uint8_t>(mmv.uiRtpHdrExtId);
    const int ret = LVX_V_Encoder_SetHighExtAttribute(mmv.hEncChannel,
                                                      LVX_V_ENCODER_RTPHEADEXT_HARQ_ID, &harqId);
    if (ret == 0) {
      MMV_LOGI("EncoderSetBasicParams",
               "LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_RTPHEADEXT_HARQ_ID) ok "
               "uiHarqId(%d)",
               static_cast<int>(harqId));
    } else {
      MMV_LOGE("EncoderSetBasicParams",
               "err>LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_RTPHEADEXT_HARQ_ID) ret(%d)",
               ret);
    }
  }

  // This runs after the ladder step because the factor depends on the final maximum rate.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA && mmv.bArsDataShaping != 0 &&
      mmv.bIsVirtual == 0) {
    InitDataOverAdjRate(pstMmv, params.uiMaxBitRate);
  }

  MMV_LOGI("EncoderSetBasicParams",
           "LVX_V_Encoder_SetParams hEncChannel:%p uiPayloadType(%u)eAntiPktLoss(%d)fFrameRate(%f)"
           "uiBitRate(%u)EffectPriority(%d)",
           mmv.hEncChannel, params.uiPayloadType, params.eAntiPktLoss,
           static_cast<double>(params.fFrameRate), params.uiBitRate, params.eEffectPriority);
  // The cut comes after the log line above, which therefore shows the uncut rate. A rate of 12000
  // is sent as 10000, while uiSendBitRate and uiMaxBitRate stay as they are.
  if (params.uiBitRate > kBitRateCap) {
    MMV_LOGI("EncoderSetBasicParams", "uiBitRate reaches max limit");
    params.uiBitRate = kBitRateCap;
  }
  params.isInConf = static_cast<int32_t>(g_uiConfState);

  const int ret = LVX_V_Encoder_SetParams(mmv.hEncChannel, &params);
  if (ret != 0) {
    MMV_LOGE("EncoderSetBasicParams", "err>LVX_V_Encoder_SetParams:ret(%d)", ret);
    return 1;
  }
  MMV_LOGI("EncoderSetBasicParams", "LVX_V_Encoder_SetParams ok");

  // These values follow only after the engine has accepted the main record. A refusal here is
  // logged and the build still counts as successful.
  const LVX_V_ENC_CHR_PARAMS chr = {33, 5, 18};
  const int chrRet = LVX_V_Encoder_SetChrParams(mmv.hEncChannel, &chr);
  if (chrRet != 0) {
    MMV_LOGE("EncoderSetBasicParams", "err>LVX_V_Encoder_SetChrParams:ret(%d)", chrRet);
  }
  return 0;
}

// The FEC settings are sent whatever the basic build returned, and that result goes only to the
// log. A caller that needs to know about a refusal has to call EncoderSetBasicParams itself.
uint32_t EncoderSetParams(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("EncoderSetParams", "pstMmv is null!");
    return 4;
  }
  const uint32_t basic = EncoderSetBasicParams(pstMmv);
  MMV_LOGI("EncoderSetParams", "EncoderSetBasicParams result:%u", basic);
  EncoderSetFecParams(pstMmv);
  MMV_LOGI("EncoderSetFecParams", "EncoderSetFecParams result:%u", 0u);
  return 0;
}

uint32_t EncoderSetArsParams(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("EncoderSetArsParams", "pstMmv is null!");
    return 4;
  }
  const MMV_INSTANCE &mmv = *pstMmv;
  LVX_V_ARS_PARAMS ars = {};
  ars.bCtrlResolution = mmv.bArsCtrlFrameSize != 0 ? 1 : 0;
  ars.bMotiondetect = 0;
  ars.bCtrlFrameRate = mmv.bArsCtrlFrameRate != 0 ? 1 : 0;
  // FEC types 0 and 6 are excluded here just as in EncoderSetFecParams, so the engine is not told
  // to control FEC that was never set up.
  ars.bCtrlFec = (mmv.uiSendFecType != 0 && mmv.uiSendFecType != 6 && mmv.bArsCtrlFec != 0) ? 1 : 0;
  ars.bDateTrafficShaping = mmv.bArsDataShaping != 0 ? 1 : 0;
  // The maximum is forced into 32 to 10000: 0 becomes 32 and 20000 becomes 10000. It has to be
  // settled before the next line, which uses it as the upper bound of the minimum.
  ars.uiMaxBitRate = std::clamp(mmv.uiEncMaxBitrate, kArsRateFloor, kBitRateCap);
  ars.uiMinBitRate = ArsMinBitRate(mmv, ars.uiMaxBitRate);
  ars.uiMaxFrameRate = mmv.uiEncFrameRate;
  // A minimum above the encode frame rate is pulled down to it: a minimum of 15 with an encode
  // rate of 10 gives 10.
  ars.uiMinFrameRate = std::min(mmv.uiEncFrameRate, MinFrameRateOrOne(mmv));
  const bool virtualData = mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA && mmv.bIsVirtual != 0;
  // A virtual data instance has ARS switched off even if the setting is on. The filled record is
  // still passed to the engine along with the 0.
  const int enable = (mmv.bEnableArs != 0 && !virtualData) ? 1 : 0;

  const int ret = LVX_V_Encoder_SetArsParams(mmv.hEncChannel, enable, &ars);
  if (ret != 0) {
    MMV_LOGE("EncoderSetArsParams", "err>LVX_V_Encoder_SetArsParams:ret(%d)", ret);
    return 1;
  }
  MMV_LOGI("EncoderSetArsParams", "LVX_V_Encoder_SetArsParams ok");
  return 0;
}

// Later steps override earlier ones: packet mode, then profile 100, then air-aux, then the CABAC
// settings. Moving a block changes which setting wins.
uint32_t EncoderSetH264Params(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("EncoderSetH264Params", "pstMmv is null!");
    return 4;
  }
  const MMV_INSTANCE &mmv = *pstMmv;
  _LVX_V_H264_PARAMS h264 = {};
  // An unknown packet mode is logged and leaves eRtpType at 0 from the cleared record, and the
  // build continues.
  if (mmv.ucPacketMode <= 2) {
    h264.eRtpType = mmv.ucPacketMode;
  } else {
    MMV_LOGE("EncoderSetH264Params", "err>ucPacketMode is unknown");
  }
  if (mmv.uiProfile == 100) {
    h264.eRtpType = 1;
    h264.bCabac = 2;
  }
  h264.eProfile = static_cast<int32_t>(mmv.uiProfile);
  h264.uiPeakRatio = mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX ? 4 : 3;
  h264.uiShortTermRefFrmCnt = 1;
  // Air-aux replaces the RTP type chosen above. Profile 66 gets type 0 with 1200-byte slices, and
  // any other profile gets type 1 with uiSliceBytes 0.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX) {
    if (mmv.uiProfile == 66) {
      h264.eRtpType = 0;
      h264.uiSliceBytes = 1200;
    } else {
      h264.eRtpType = 1;
      h264.bCabac = 1;
      h264.uiSliceBytes = 0;
    }
    h264.bEnableEmptyFrame = static_cast<int32_t>(mmv.bEnableEmptyFrame);
  }
  // The value 255 stands for no choice by the instance, and only then does the global shutdown
  // flag count. An instance value of 1 keeps CABAC at 1 even while g_bShutDownCabac is set.
  if (mmv.uiCabac != 255) {
    h264.bCabac = static_cast<int32_t>(mmv.uiCabac);
  } else if (g_bShutDownCabac != 0) {
    MMV_LOGI("EncoderSetH264Params", "bCabac is set to 0");
    h264.bCabac = 0;
  }
  MMV_LOGI("EncoderSetH264Params",
           "LVX_V_Encoder_SetH264Params hEncChannel:%p pkt-mode:%d profile:%d uiSliceBytes:%d "
           "bEnableEmptyFrame:%d",
           mmv.hEncChannel, h264.eRtpType, h264.eProfile, static_cast<int>(h264.uiSliceBytes),
           h264.bEnableEmptyFrame);
  const int ret = LVX_V_Encoder_SetH264Params(mmv.hEncChannel, &h264);
  if (ret != 0) {
    MMV_LOGE("EncoderSetH264Params", "err>LVX_V_Encoder_SetH264Params:ret(%d)", ret);
    return 1;
  }
  MMV_LOGI("EncoderSetH264Params", "LVX_V_Encoder_SetH264Params ok");
  return 0;
}

}  // namespace mmv
