// The encoder channel's codec options: H.264 settings, the quality-mode rate
// table, pre-processing and the extended attributes.
#include "checked_string.h"
#include "lvx_v_enc_h264_check.h"
#include "lvx_v_encoder_call.h"
#include "lvx_v_encoder_codec_reapply.h"
#include "lvx_v_encoder_params.h"
#include "lvx_v_param_lines.h"
#include "vie_base.h"
#include "vie_codec.h"

using lvx_capi::NoInputs;
using lvx_capi::RefuseNull;
using lvx_capi::RunOnEncHandle;
using lvx_engine::Trace;

namespace {

// Prefix of the two argument refusals in LVX_V_Encoder_SetHighExtAttribute.
constexpr const char *kRefused = "Dfx_0_Bs_Enc";
// Both rate limits are inclusive: a pair of 12 and 10240 passes CheckQmParams.
constexpr uint16_t kMinQmRate = 12;
constexpr uint16_t kMaxQmRate = 10240;
constexpr int32_t kMaxResizeMode = 5;
// The bounds are inclusive, so 100 and 106 are accepted while 99 and 107 are refused.
constexpr unsigned int kFirstExtAttribute = 100;
constexpr unsigned int kLastExtAttribute = 106;

// Serves both setter and getter: line selects the input or output trace, and names supplies the
// labels of the three reference fields, which the two calls spell differently. The first line of
// the block passes 1 and the following ones 0, as in the other multi-line traces.
void TraceH264Params(LvxParamLine line, const _LVX_V_H264_PARAMS &p, const char *const names[3])
{
  line(1,
       "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d",
       "eRtpType", p.eRtpType, "bSvcPasciNal", p.bSvcPasciNal, "eProfile", p.eProfile, "bCabac",
       p.bCabac);
  line(0,
       "%-37s%u" LVX_V_NEXT_PARAM "%-37s%u" LVX_V_NEXT_PARAM "%-37s%u" LVX_V_NEXT_PARAM "%-37s%d",
       "uiSliceBytes", p.uiSliceBytes, "uiPeakRatio", p.uiPeakRatio, "uiScalePNum", p.uiScalePNum,
       "bEnableEmptyFrame", p.bEnableEmptyFrame);
  line(0, "%-37s%u" LVX_V_NEXT_PARAM "%-37s%u" LVX_V_NEXT_PARAM "%-37s%u", names[0],
       p.uiShortTermRefFrmCnt, names[1], p.uiLongTermRefFrmCnt, names[2],
       p.uiLongTermRefFrmInterval);
}

void TracePreProcessParams(LvxParamLine line, const _LVX_V_PREPROCESS_PARAMS &p)
{
  line(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d" LVX_V_NEXT_PARAM "%-37s%d", "bColorEnhance",
       p.bColorEnhance, "bDenoise", p.bDenoise, "eResizeMode", p.eResizeMode);
}

// 0 when the level is in range and every pair in use lies within the ARS
// rates, low to high.
int CheckQmParams(const _LVX_V_QM_PARAMS &params)
{
  // Must come first, because the level is the loop's bound into qmRateArch. A level of 0 is
  // refused rather than taken as an empty table.
  if (params.uiResolutionLevel == 0 || params.uiResolutionLevel > LVX_V_MAX_QM_RATE_LEVEL) {
    LVX_TRACE_API(kTraceError, "uiResolutionLevel:%u is error!", params.uiResolutionLevel);
    return LVX_V_ERR_PARAM;
  }
  for (uint32_t i = 0; i < params.uiResolutionLevel; ++i) {
    const _LVX_V_QM_RATE &rate = params.qmRateArch[i];
    Trace::ParamInput(0, "qmRateArch[%u]:  uiMinQmRate-%u, uiMaxQmRate-%u", i, rate.uiMinQmRate,
                      rate.uiMaxQmRate);
    // With low-to-high order established here, testing the minimum against the lower limit and the
    // maximum against the upper one covers the whole pair. So 300 to 200 fails here, 11 to 500
    // fails the next test and 500 to 10241 the last. The first bad pair ends the check, and later
    // pairs are not traced.
    if (rate.uiMinQmRate > rate.uiMaxQmRate) {
      LVX_TRACE_API(kTraceError, "uiMinQmRate:%d is greater than uiMaxQmRate:%d!", rate.uiMinQmRate,
                    rate.uiMaxQmRate);
      return LVX_V_ERR_PARAM;
    }
    if (rate.uiMinQmRate < kMinQmRate) {
      LVX_TRACE_API(kTraceError, "uiMinQmRate:%d is less than MIN_ARS_BIT_RATE:%d",
                    rate.uiMinQmRate, kMinQmRate);
      return LVX_V_ERR_PARAM;
    }
    if (rate.uiMaxQmRate > kMaxQmRate) {
      LVX_TRACE_API(kTraceError, "uiMinQmRate:%d is greater than MAX_ARS_BIT_RATE:%d",
                    rate.uiMaxQmRate, kMaxQmRate);
      return LVX_V_ERR_PARAM;
    }
  }
  return 0;
}

int SetH264(STRU_ENCODER_CHANNEL_HANDLE &handle, const _LVX_V_H264_PARAMS &params)
{
  const lvx_capi::EncParamsEnv env = EncoderParamsEnv(handle);
  lvx_capi::EncParamsStore &store = handle.stEncParams;
  // Checked against the codec type already stored for the channel, before anything is changed, so
  // refused options leave the previous ones in place.
  int ret = lvx_capi::EncoderChannel_CheckH264Params(env, store.params.eCodecType, params);
  if (ret != 0) {
    return ret;
  }
  // Stored before the engine steps: a failure there still leaves the options
  // for the next send-codec change.
  store.h264.set = true;
  // store is a reference into the handle, so the reapply step below, which receives just the
  // handle, can find the new options there.
  store.h264.params = params;
  // The comparison with 1 relies on LVX_V_Encoder_SetH264Params having reduced the flag to 0 or 1.
  // With 0 the engine is not called at this step and the flag is simply stored.
  if (params.bEnableEmptyFrame == 1) {
    ret = handle.pstVideoEngineCtx->pViECodec->EnableEmptyFrame(handle.iChannelId, 1);
    if (ret != 0) {
      LVX_TRACE_API(kTraceError, "EnableEmptyFrame(ChannelId[%d], failed!", handle.iChannelId);
      return ret;
    }
  }
  // Runs after the store has been updated, and the complexity step follows only if it succeeds. An
  // error from either becomes the result of the whole call.
  ret = EncoderChannel_ReapplyEncParams(&handle);
  if (ret != 0) {
    return ret;
  }
  return EncoderChannel_ComplexityControl(&handle);
}

int SetPreProcess(STRU_ENCODER_CHANNEL_HANDLE &handle, const _LVX_V_PREPROCESS_PARAMS &params)
{
  int ret = lvx_capi::RefuseDataType(handle, LVX_V_DATATYPE_ONLY_RTCP);
  if (ret != 0) {
    return ret;
  }
  // The engine goes first here, the reverse of SetH264: if it refuses the mode, none of the three
  // handle fields change and LVX_V_Encoder_GetPreProcessParams keeps returning the earlier values.
  ret = handle.pstVideoEngineCtx->pViECodec->SetResizeMode(handle.iChannelId, params.eResizeMode);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "set failed!");
    return ret;
  }
  // Denoise and colour enhancement are kept for the caller only.
  handle.bDenoise = static_cast<uint32_t>(params.bDenoise);
  handle.bColorEnhance = static_cast<uint32_t>(params.bColorEnhance);
  handle.eResizeMode = params.eResizeMode;
  return 0;
}

}  // namespace

int LVX_V_Encoder_SetH264Params(LVX_V_HANDLE hEncHandle, _LVX_V_H264_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL!");
  }
  // A reference to the caller's own record, which is not const: the changes made in inputs are
  // visible to the caller afterwards and are what SetH264 checks and stores.
  _LVX_V_H264_PARAMS &p = *pstParams;
  // The function name is captured because __FUNCTION__ inside a lambda names the lambda's call
  // operator, and the error line should carry the API's name.
  const auto inputs = [function = __FUNCTION__, &p]() -> std::optional<int> {
    // The encoder keeps one short-term reference and no long-term ones.
    p.uiShortTermRefFrmCnt = 1;
    p.uiLongTermRefFrmCnt = 0;
    p.uiLongTermRefFrmInterval = 0;
    static const char *const kNames[3] = {"iShortTermRefFrmCnt", "iLongTermRefFrmCnt",
                                          "iLongTermRefFrmInterval"};
    // Traced after the reference counts were overwritten but before the empty-frame flag is
    // reduced, so the lines show the fixed counts and the flag as the caller gave it.
    TraceH264Params(Trace::ParamInput, p, kNames);
    // Any nonzero value becomes 1, so a flag of 7 is treated as enabled by the == 1 tests here and
    // in SetH264.
    p.bEnableEmptyFrame = p.bEnableEmptyFrame != 0 ? 1 : 0;
    // Empty frames and a nonzero uiScalePNum exclude each other. The pair is refused with -1
    // before SetH264 can store it.
    if (p.bEnableEmptyFrame == 1 && p.uiScalePNum != 0) {
      LVX_TRACE_API_AS(function, kTraceError,
                       "pstParams->bEnableEmptyFrame %d pstParams->uiScalePNum %d",
                       p.bEnableEmptyFrame, static_cast<int>(p.uiScalePNum));
      return -1;
    }
    return std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [&p](STRU_ENCODER_CHANNEL_HANDLE &handle) { return SetH264(handle, p); });
}

int LVX_V_Encoder_GetH264Params(LVX_V_HANDLE hEncHandle, _LVX_V_H264_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, NoInputs,
      [function = __FUNCTION__, pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        const int ret = lvx_capi::RefuseDataType(handle, LVX_V_DATATYPE_ONLY_RTCP);
        if (ret != 0) {
          return ret;
        }
        // The H.264 options have meaning just for the three codec types named below, so another
        // type is refused before the caller's record is written. The options come from the
        // handle's store, not from the engine.
        if (!lvx_capi::IsH264CodecType(handle.stEncParams.params.eCodecType)) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "eCodecType is not LVX_V_ENCODER_H264_SW or LVX_V_ENCODER_H264_HW or "
                           "LVX_V_ENCODER_SVC_SW!");
          return LVX_V_ERR_PARAM;
        }
        *pstParams = handle.stEncParams.h264.params;
        static const char *const kNames[3] = {"uiShortTermRefFrmCnt", "uiLongTermRefFrmCnt",
                                              "uiLongTermRefFrmInterval"};
        TraceH264Params(Trace::ParamOutput, *pstParams, kNames);
        return 0;
      });
}

int LVX_V_Encoder_SetQulityModeParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                      const _LVX_V_QM_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  // An empty optional lets the call go on to the handle, while a value ends it with that result.
  // So bEnable 0 returns 0 with the rates unchecked, though a null pstParams has already been
  // refused above.
  const auto inputs = [bEnable, pstParams]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%d" LVX_V_NEXT_PARAM "%-37s%u", "bEnable", bEnable,
                      "uiResolutionLevel", pstParams->uiResolutionLevel);
    // Switching the table off needs no handle.
    return bEnable == 0 ? std::optional<int>(0) : std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [pstParams](STRU_ENCODER_CHANNEL_HANDLE &) {
                          // The table is only checked; the engine keeps its own rates.
                          return CheckQmParams(*pstParams);
                        });
}

int LVX_V_Encoder_SetPreProcessParams(LVX_V_HANDLE hEncHandle,
                                      const _LVX_V_PREPROCESS_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL!");
  }
  // Tested before the handle is involved, so a mode of 6 gives LVX_V_ERR_PARAM whatever the handle
  // is. Both ends, 0 and 5, are accepted.
  if (pstParams->eResizeMode < 0 || pstParams->eResizeMode > kMaxResizeMode) {
    LVX_TRACE_API(kTraceError, "eResizeMode(%d) is not in range[%d , %d]", pstParams->eResizeMode,
                  0, kMaxResizeMode);
    return LVX_V_ERR_PARAM;
  }
  const auto inputs = [pstParams]() -> std::optional<int> {
    TracePreProcessParams(Trace::ParamInput, *pstParams);
    return std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          return SetPreProcess(handle, *pstParams);
                        });
}

int LVX_V_Encoder_GetPreProcessParams(LVX_V_HANDLE hEncHandle, _LVX_V_PREPROCESS_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    return RefuseNull("pstParams is NULL, failed!");
  }
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, NoInputs,
                        [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          const int ret =
                              lvx_capi::RefuseDataType(handle, LVX_V_DATATYPE_ONLY_RTCP);
                          if (ret != 0) {
                            return ret;
                          }
                          // Read from the handle fields that SetPreProcess wrote after its last
                          // success; the engine is not asked.
                          pstParams->bDenoise = static_cast<int32_t>(handle.bDenoise);
                          pstParams->bColorEnhance = static_cast<int32_t>(handle.bColorEnhance);
                          pstParams->eResizeMode = handle.eResizeMode;
                          TracePreProcessParams(Trace::ParamOutput, *pstParams);
                          return 0;
                        });
}

int LVX_V_Encoder_SetHighExtAttribute(LVX_V_HANDLE hEncHandle, unsigned int enType, void *pInParam)
{
  // The range is tested before the pointer, so a bad type with a null pointer is reported as a bad
  // type.
  if (enType < kFirstExtAttribute || enType > kLastExtAttribute) {
    LVX_TRACE_API(kTraceError, "%s enType is invalid, failed!", kRefused);
    return LVX_V_ERR_PARAM;
  }
  if (pInParam == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pInParam is NULL, failed!", kRefused);
    return LVX_V_ERR_PARAM;
  }
  const auto inputs = [enType]() -> std::optional<int> {
    Trace::ParamInput(1, "%-37s%u", "enType", enType);
    return std::nullopt;
  };
  return RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle, inputs,
                        [enType, pInParam](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                          // The other attributes are accepted and have no effect here.
                          if (enType == LVX_V_ENCODER_16BIT_CROP) {
                            // Just one byte is read, so the caller must pass at least that much
                            // for this attribute. It is signed, and any nonzero value switches the
                            // crop on: -1 is traced as -1 and passed to the engine as 1. The
                            // engine's result is discarded, so it does not affect the return
                            // value.
                            const signed char crop = *static_cast<const signed char *>(pInParam);
                            Trace::ParamInput(0, "%-37s%d", "pInParam", crop);
                            (void)handle.pstVideoEngineCtx->pViEBase->SetEnable16BitCrop(
                                handle.iChannelId, crop != 0 ? 1 : 0);
                          }
                          return 0;
                        });
}
