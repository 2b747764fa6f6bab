// Adaptive rate and resolution of an encoder channel: the limits the engine
// may move bit rate, frame rate and picture size within.
#include "lvx_v_encoder_call.h"
#include "lvx_v_encoder_codec_reapply.h"
#include "vie_codec.h"

using lvx_capi::HandleInput;
using lvx_capi::RunOnEncHandle;

namespace {

// Bit rates are checked and stored in kbit/s. The enable multiplies them by 1000 for the engine,
// so the largest accepted value, 10240, becomes 10240000 and still fits 32 bits.
constexpr uint32_t kArsMinBitRate = 12;  // kbit/s
constexpr uint32_t kArsMaxBitRate = 10240;
constexpr uint32_t kArsMinFrameRate = 1;
constexpr uint32_t kArsMaxFrameRate = 60;
// Sizes the stack arrays in SetFramesizeRange, and with them the longest ladder that is handed to
// the engine.
constexpr uint32_t kArsMaxFramesizeRungs = 7;

// Runs before the handle lookup and the range checks, so refused values still reach the trace. The
// first call passes 1 and the continuing ones 0, as in TraceArsOutput.
void TraceArsInput(int bEnable, const LVX_V_ARS_PARAMS &p)
{
  lvx_engine::Trace::ParamInput(1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d",
                                "bEnable", bEnable, "bCtrlResolution", p.bCtrlResolution,
                                "bMotiondetect", p.bMotiondetect);
  lvx_engine::Trace::ParamInput(0, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d",
                                "bCtrlFrameRate", p.bCtrlFrameRate, "bCtrlFec", p.bCtrlFec,
                                "bDateTrafficShaping", p.bDateTrafficShaping);
  lvx_engine::Trace::ParamInput(0,
                                "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n "
                                "               %-37s%u",
                                "uiMaxBitRate", p.uiMaxBitRate, "uiMinBitRate", p.uiMinBitRate,
                                "uiMaxFrameRate", p.uiMaxFrameRate, "uiMinFrameRate",
                                p.uiMinFrameRate);
}

// The refusals of an enabling record, in order; 0 when it may be applied.
int CheckArsParams(const STRU_ENCODER_CHANNEL_HANDLE &h, const LVX_V_ARS_PARAMS &p)
{
  // The refusal here is LVX_V_ERR_PARAM, while LVX_V_Encoder_GetArsParams answers the same kind of
  // channel with LVX_V_ERR_HANDLE.
  if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    LVX_TRACE_API(kTraceError, "%s Enc Channel(%p) is LVX_V_DATATYPE_ONLY_RTCP", kLvxEncRefused,
                  static_cast<const void *>(&h));
    return LVX_V_ERR_PARAM;
  }
  // The maximum is checked first because the next test uses it as its upper bound. Both ends are
  // allowed: 12 and 10240 pass, 11 and 10241 are refused.
  if (p.uiMaxBitRate < kArsMinBitRate || p.uiMaxBitRate > kArsMaxBitRate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMaxBitRate(%u) is not in the Range[%d,%d]!",
                  kLvxEncRefused, static_cast<const void *>(&h), p.uiMaxBitRate, kArsMinBitRate,
                  kArsMaxBitRate);
    return LVX_V_ERR_PARAM;
  }
  // With the maximum already in range, this also keeps the minimum at or below 10240. Equal values
  // pass; a minimum of 600 under a maximum of 512 does not.
  if (p.uiMinBitRate < kArsMinBitRate || p.uiMinBitRate > p.uiMaxBitRate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMinBitRate(%u) is not in the Range[%d,%d]!",
                  kLvxEncRefused, static_cast<const void *>(&h), p.uiMinBitRate, kArsMinBitRate,
                  p.uiMaxBitRate);
    return LVX_V_ERR_PARAM;
  }
  // For the frame rate the minimum is checked first, the reverse of the bit rate order, and then
  // serves as the lower bound of the maximum. A minimum of 0 is refused.
  if (p.uiMinFrameRate < kArsMinFrameRate || p.uiMinFrameRate > kArsMaxFrameRate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMinFrameRate(%u)  is not in the Range[%d,%d]!",
                  kLvxEncRefused, static_cast<const void *>(&h), p.uiMinFrameRate, kArsMinFrameRate,
                  kArsMaxFrameRate);
    return LVX_V_ERR_PARAM;
  }
  // The minimum is at least 1 by now, so a maximum of 0 fails too. With a minimum of 15, maxima
  // from 15 to 60 pass and 10 is refused.
  if (p.uiMaxFrameRate > kArsMaxFrameRate || p.uiMaxFrameRate < p.uiMinFrameRate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMaxFrameRate(%u)  is not in the Range[%d,%d]!",
                  kLvxEncRefused, static_cast<const void *>(&h), p.uiMaxFrameRate, p.uiMinFrameRate,
                  kArsMaxFrameRate);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

// The rungs of the stored ladder the engine may step through.
int SetFramesizeRange(lvx_engine::ViECodec &codec, int channel, const _LVX_V_ENC_PARAMS &p)
{
  // A longer ladder would overrun the seven-element arrays below. It does not count as an error:
  // the engine call is skipped and 0 lets the enable complete.
  if (p.uiResolutionLevel > kArsMaxFramesizeRungs) {
    return 0;
  }
  // The engine takes the ladder as four parallel arrays, so index i must describe the same rung in
  // each. With three rungs, entries 3 to 6 stay 0 and the count passed is 3.
  unsigned widths[kArsMaxFramesizeRungs] = {};
  unsigned heights[kArsMaxFramesizeRungs] = {};
  unsigned minRates[kArsMaxFramesizeRungs] = {};
  unsigned maxRates[kArsMaxFramesizeRungs] = {};
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    widths[i] = p.stResolutionArch[i].uiWidth;
    heights[i] = p.stResolutionArch[i].uiHeight;
    minRates[i] = p.stResolutionArch[i].uiMinFrameRate;
    maxRates[i] = p.stResolutionArch[i].uiMaxFrameRate;
  }
  const int ret =
      codec.SetARSFramesizeRange(channel, p.uiResolutionLevel, widths, heights, minRates, maxRates);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s SetARSFramesizeRange(ChannelId[%d]]) failed!", kLvxEncFailed,
                  channel);
  }
  return ret;
}

// The engine steps of an enable, in order; a failure leaves the earlier ones applied.
int ApplyArs(STRU_ENCODER_CHANNEL_HANDLE *h, const LVX_V_ARS_PARAMS &p)
{
  lvx_engine::ViECodec &codec = *h->pstVideoEngineCtx->pViECodec;
  const int channel = h->iChannelId;
  const _LVX_V_ENC_PARAMS &stored = h->stEncParams.params;
  int ret = 0;
  // Taken only when the stored encoder record has bDataChannel set; otherwise ret stays 0 and the
  // sequence begins with the FEC control.
  if (stored.bDataChannel != 0 && (ret = codec.EnableComplementVideoARS(channel, 1)) != 0) {
    LVX_TRACE_API(kTraceError, "%s EnableComplementVideoARS(ChannelId[%d]) failed!", kLvxEncFailed,
                  channel);
    return ret;
  }
  if ((ret = codec.EnableARSCtrlFec(channel, p.bCtrlFec)) != 0) {
    LVX_TRACE_API(kTraceError, "%s EnableARSCtrlFec(ChannelId[%d], bCtrlFec[%d]) failed!",
                  kLvxEncFailed, channel, p.bCtrlFec);
    return ret;
  }
  if ((ret = codec.EnableARSCtrlSize(channel, p.bCtrlResolution)) != 0) {
    LVX_TRACE_API(kTraceError, "%s EnableARSCtrlSize(ChannelId[%d], bCtrlResolution[%d]) failed!",
                  kLvxEncFailed, channel, p.bCtrlResolution);
    return ret;
  }
  if ((ret = codec.EnableARSCtrlFps(channel, p.bCtrlFrameRate)) != 0) {
    LVX_TRACE_API(kTraceError, "%s bArsCtrlFrameRate(ChannelId[%d], bArsCtrlFrameRate) failed!",
                  kLvxEncFailed, channel);
    return ret;
  }
  // The first rate comes from the stored encoder record, not from the ARS record. The order is
  // stored rate, maximum, minimum: 800, 2000 and 100 kbit/s are passed as 800000, 2000000 and
  // 100000.
  ret = codec.SetARSBitrateRange(channel, stored.uiBitRate * 1000, p.uiMaxBitRate * 1000,
                                 p.uiMinBitRate * 1000);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError,
                  "%s EnableARSCtrlFec(ChannelId[%d], MaxBitrate[%d], MinBitrate[%d]) failed!",
                  kLvxEncFailed, channel, p.uiMaxBitRate, p.uiMinBitRate);
    return ret;
  }
  if ((ret = codec.SetARSFramerateRange(channel, p.uiMaxFrameRate, p.uiMinFrameRate)) != 0) {
    LVX_TRACE_API(
        kTraceError,
        "%s SetARSFramerateRange(ChannelId[%d], MaxFramerate[%d], uiMinFramerate[%d]) failed!",
        kLvxEncFailed, channel, p.uiMaxFrameRate, p.uiMinFrameRate);
    return ret;
  }
  // The ladder is read from the stored encoder record and is passed on whatever bCtrlResolution
  // says.
  if ((ret = SetFramesizeRange(codec, channel, stored)) != 0) {
    return ret;
  }
  // Reached only after the steps above returned 0. An enable that fails earlier leaves the
  // previous limits and flag in the handle, and LVX_V_Encoder_GetArsParams goes on reporting
  // those.
  h->stArsParams = p;
  h->bArsEnabled = 1;
  return 0;
}

// Switches ARS on the engine; on an enable the limits follow.
int SwitchArs(STRU_ENCODER_CHANNEL_HANDLE *h, int bEnable, const LVX_V_ARS_PARAMS &p)
{
  // Motion detection is set on a disable as well, so the caller's record is read in both cases.
  // Its result is discarded and does not stop the switch.
  lvx_engine::ViECodec &codec = *h->pstVideoEngineCtx->pViECodec;
  (void)codec.EnableMotionDetect(h->iChannelId, p.bMotiondetect);
  // The switch comes before the limits. If the engine refuses it, no limit is sent and the handle
  // keeps its flag and record.
  const int ret = codec.EnableARS(h->iChannelId, bEnable);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s EnableARS(ChannelId[%d]) failed!", kLvxEncFailed, h->iChannelId);
    return ret;
  }
  if (bEnable == 0) {
    // stArsParams is left alone, so the limits of the last enable can still be read while ARS is
    // off.
    h->bArsEnabled = 0;
    return 0;
  }
  return ApplyArs(h, p);
}

// A refused switch leaves the codec as it was; an enable rebuilds it once the
// encoder record is set.
int ApplyArs(STRU_ENCODER_CHANNEL_HANDLE *h, int bEnable, const LVX_V_ARS_PARAMS &p)
{
  int ret = 0;
  // A disable skips these checks, so its record may hold any rates.
  if (bEnable != 0 && (ret = CheckArsParams(*h, p)) != 0) {
    return ret;
  }
  if ((ret = SwitchArs(h, bEnable, p)) != 0) {
    return ret;
  }
  if (bEnable != 0) {
    // This return also passes over the complexity step at the end.
    if (h->stEncParams.params.eCodecType == 0) {
      return 0;
    }
    // ARS is already on and recorded in the handle at this point; a failing rebuild returns its
    // code without switching ARS off again.
    if ((ret = EncoderChannel_ReapplyEncParams(h)) != 0) {
      return ret;
    }
  }
  // A disable arrives here directly, while an enable has been through the rebuild first. The step
  // gives 0 without an engine call unless the stored record meets its conditions.
  return EncoderChannel_ComplexityControl(h);
}

void TraceArsOutput(int bEnable, const LVX_V_ARS_PARAMS &p)
{
  lvx_engine::Trace::ParamOutput(
      1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d",
      "*pbEnable", bEnable, "bCtrlResolution", p.bCtrlResolution, "bMotiondetect", p.bMotiondetect,
      "bCtrlFrameRate", p.bCtrlFrameRate);
  lvx_engine::Trace::ParamOutput(
      0, "%-37s%d\r\n                %-37s%d\r\n                %-37s%u\r\n                %-37s%u",
      "bCtrlFec", p.bCtrlFec, "bDateTrafficShaping", p.bDateTrafficShaping, "uiMaxBitRate",
      p.uiMaxBitRate, "uiMinBitRate", p.uiMinBitRate);
  lvx_engine::Trace::ParamOutput(0, "%-37s%u\r\n                %-37s%u", "uiMaxFrameRate",
                                 p.uiMaxFrameRate, "uiMinFrameRate", p.uiMinFrameRate);
}

}  // namespace

extern "C" LVX_API int LVX_V_Encoder_SetArsParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                                  LVX_V_ARS_PARAMS *pstParams)
{
  // The record is required for a disable too, since the trace and the motion detection step both
  // read it.
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [bEnable, pstParams]() -> std::optional<int> {
        // Traced before the next line rewrites a field, so the log shows the caller's own value.
        TraceArsInput(bEnable, *pstParams);
        // Writes into the caller's record: a non-zero value such as 5 becomes 1, and that is what
        // an enable stores. It happens before the handle lookup, so also when the handle is then
        // refused.
        pstParams->bDateTrafficShaping = pstParams->bDateTrafficShaping != 0 ? 1 : 0;
        return std::nullopt;
      },
      [bEnable, pstParams](STRU_ENCODER_CHANNEL_HANDLE &h) {
        return ApplyArs(&h, bEnable, *pstParams);
      });
}

extern "C" LVX_API int LVX_V_Encoder_GetArsParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                                  LVX_V_ARS_PARAMS *pstParams)
{
  // Both pointers are written in the work below without another check, so either one being null
  // ends the call here.
  if (pbEnable == nullptr || pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [function = __FUNCTION__, pbEnable, pstParams](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          // The export's name is captured from outside, because __FUNCTION__ inside a lambda names
          // the lambda's call operator.
          LVX_TRACE_API_AS(function, kTraceError, "%s eChannelType is LVX_V_DATATYPE_ONLY_RTCP!",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        *pstParams = h.stArsParams;
        *pbEnable = static_cast<int>(h.bArsEnabled);
        TraceArsOutput(*pbEnable, *pstParams);
        return 0;
      });
}

extern "C" LVX_API int LVX_V_Encoder_SetSendBitrateRange(LVX_V_HANDLE hEncHandle,
                                                         unsigned int uiMaxBitrate,
                                                         unsigned int uiMinBitrate)
{
  // The same limits as for an enable, tested before the handle is looked up: a bad range on a bad
  // handle gives LVX_V_ERR_PARAM.
  if (uiMaxBitrate < kArsMinBitRate || uiMaxBitrate > kArsMaxBitRate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMaxBitrate(%u) is not in the Range[%d,%d]!",
                  kLvxEncRefused, hEncHandle, uiMaxBitrate, kArsMinBitRate, kArsMaxBitRate);
    return LVX_V_ERR_PARAM;
  }
  if (uiMinBitrate < kArsMinBitRate || uiMinBitrate > uiMaxBitrate) {
    LVX_TRACE_API(kTraceError,
                  "%s Enc channel(%p) ARS uiMinBitrate(%u) is not in the Range[%d,%d]!",
                  kLvxEncRefused, hEncHandle, uiMinBitrate, kArsMinBitRate, uiMaxBitrate);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [uiMaxBitrate, uiMinBitrate]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%u\r\n                %-37s%u", "uiMaxBitrate",
                                      uiMaxBitrate, "uiMinBitrate", uiMinBitrate);
        return std::nullopt;
      },
      [function = __FUNCTION__](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        // The range is a check against a running ARS only; the engine keeps
        // the range of the last enable.
        if (h.bArsEnabled != 1) {
          LVX_TRACE_API_AS(function, kTraceError, "%s ARS is not enable", kLvxEncRefused);
          return LVX_V_ERR_PARAM;
        }
        return 0;
      });
}
