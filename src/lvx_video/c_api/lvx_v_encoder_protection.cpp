// Loss protection of an encoder channel: Reed-Solomon redundancy with its
// loss-rate input, forced redundancy, and NACK retransmission with its packet
// store time. The mode itself comes with the encoder record.
#include "lvx_v_encoder_call.h"
#include "vie_rtp_rtcp.h"

using lvx_capi::HandleInput;
using lvx_capi::RunOnEncHandle;

namespace {

constexpr float kMaxLossRate = 100.0f;  // percent
// A longer store time is lowered to this value by LVX_V_Encoder_SetArqParams, not refused.
constexpr uint32_t kMaxPktStoreTimeMs = 1000;
// StartArq tests only this lower bound, so modes 30 to 34 pass there too, while
// LVX_V_Encoder_GetArqParams tests both ends and answers for 20 to 22 only.
constexpr int32_t kFirstRetransmitMode = 20;
constexpr int32_t kLastRetransmitMode = 22;
constexpr int32_t kFirstNetAteMode = 30;
constexpr int32_t kLastNetAteMode = 34;

// Tells whether a mode may take FEC parameters: the three named modes, or the NetATE range with
// both ends included. Mode 30 or 34 passes by range, while 29 and 35 fall outside it.
bool IsFecMode(int32_t mode)
{
  return mode == LVX_V_ANTI_PACKET_LOSS_FEC || mode == LVX_V_ANTI_PACKET_LOSS_STND ||
         mode == LVX_V_ANTI_PACKET_LOSS_RS || (mode >= kFirstNetAteMode && mode <= kLastNetAteMode);
}

// Decides whether the channel can take these parameters, without changing the handle or the
// engine. The order of the tests sets which code the caller sees when several conditions fail at
// once.
int CheckFecParams(const STRU_ENCODER_CHANNEL_HANDLE &h, const _LVX_V_FEC_PARAMS &p)
{
  const int32_t mode = h.stEncParams.params.eAntiPktLoss;
  if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    LVX_TRACE_API(kTraceError, "%s eChannelType is LVX_V_DATATYPE_ONLY_RTCP!", kLvxEncRefused);
    return LVX_V_ERR_HANDLE;
  }
  // The mode tested next, and the bit rate and frame rate that ApplyFecParams divides, come from
  // the stored encoder record, so that record must have been set.
  if (h.bParamsSet == 0) {
    LVX_TRACE_API(kTraceError, "%s need LVX_V_Encoder_SetParams first", kLvxEncRefused);
    return LVX_V_ERR_PREREQUISITE;
  }
  if (!IsFecMode(mode)) {
    LVX_TRACE_API(kTraceError,
                  "%s eAntiPktLoss(%d) is not LVX_V_ANTI_PACKET_LOSS_RS, or "
                  "LVX_V_ANTI_PACKET_LOSS_STND, or LVX_V_ANTI_PACKET_LOSS_FEC",
                  kLvxEncRefused, mode);
    return LVX_V_ERR_PARAM;
  }
  // The limit itself is allowed: 100.0 passes and 100.5 is refused.
  if (p.fLossRate > kMaxLossRate) {
    LVX_TRACE_API(kTraceError, "%s pstParams->uiLossRate(%f) > (%d)", kLvxEncRefused,
                  static_cast<double>(p.fLossRate), static_cast<int>(kMaxLossRate));
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

// Hands checked parameters to the engine and leaves the handle alone; the caller stores them only
// when this returns 0. It counts on CheckFecParams having passed, since it divides by the stored
// frame rate.
int ApplyFecParams(const STRU_ENCODER_CHANNEL_HANDLE &h, const _LVX_V_FEC_PARAMS &p)
{
  lvx_engine::ViERTP_RTCP &rtp = *h.pstVideoEngineCtx->pViERtpRtcp;
  const _LVX_V_ENC_PARAMS &stored = h.stEncParams.params;
  const int channel = h.iChannelId;
  int ret = 0;
  // Only the RS mode switches SEC on here, with the multi-frame choice. The other modes that pass
  // the check go straight to the loss rate.
  if (stored.eAntiPktLoss == LVX_V_ANTI_PACKET_LOSS_RS) {
    ret =
        rtp.SetSECStatus(channel, 1, lvx_engine::kViEFecSecRs, static_cast<unsigned>(p.bMultiFrm));
    if (ret != 0) {
      LVX_TRACE_API(kTraceError,
                    "%s SetSECStatus true (ChannelId[%d])failed!eAntiPktLoss[%d] bMultiFrm[%d]",
                    kLvxEncFailed, channel, stored.eAntiPktLoss, p.bMultiFrm);
      return ret;
    }
  }
  // The average frame size in kbit: what one frame carries at the set rate.
  const auto frameSize = static_cast<uint16_t>(
      static_cast<unsigned>(static_cast<float>(stored.uiBitRate) / stored.fFrameRate));
  // The frame size passed here has lost its fraction: a uiBitRate of 1000 at an fFrameRate of 30
  // gives 33.3, which becomes 33.
  ret = rtp.SetFECLossRate(channel, lvx_engine::kViEFecSecRs, p.fLossRate, frameSize);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError,
                  "%s SetFECLossRate failed, (ChannelId[%d])failed!eAntiPktLoss[%d] bMultiFrm[%d]",
                  kLvxEncFailed, channel, stored.eAntiPktLoss, p.bMultiFrm);
  }
  return ret;
}

// Retransmission replaces FEC on a channel that has RTCP and a mode that
// retransmits.
int StartArq(const char *function, STRU_ENCODER_CHANNEL_HANDLE &h, unsigned int uiPktStoreTime)
{
  const int channel = h.iChannelId;
  const int32_t mode = h.stEncParams.params.eAntiPktLoss;
  // NACK requests travel in RTCP feedback, so without RTCP the channel would never hear which
  // packets to send again.
  if (h.bRtcpSet == 0) {
    LVX_TRACE_API_AS(function, kTraceError,
                     "%s StartNack function (ChannelId[%d]) failed!must enable RTCP firstly.",
                     kLvxEncRefused, channel);
    return LVX_V_ERR_PREREQUISITE;
  }
  // The mode comes from the stored encoder record: 19 is refused and 20 is the first to pass.
  if (mode < kFirstRetransmitMode) {
    LVX_TRACE_API_AS(
        function, kTraceError,
        "%s StartNack function (ChannelId[%d]) failed!eAntiPktLoss (%d) is not available",
        kLvxEncRefused, channel, mode);
    return LVX_V_ERR_PARAM;
  }
  lvx_engine::ViERTP_RTCP &rtp = *h.pstVideoEngineCtx->pViERtpRtcp;
  // RTP payload types are seven bits wide, so both fit an unsigned char. SetFECStatus takes them
  // even when it switches FEC off.
  const auto red = static_cast<unsigned char>(h.uiRedPayloadType);
  const auto fec = static_cast<unsigned char>(h.uiFecPayloadType);
  // FEC goes off before NACK goes on, so the two are not both enabled by this call. If switching
  // it off fails, the NACK state is left as it was.
  int ret = rtp.SetFECStatus(channel, 0, red, fec);
  if (ret != 0) {
    LVX_TRACE_API_AS(
        function, kTraceError,
        "%s SetFECStatus false (ChannelId[%d], ucRedPktPT[%d], ucFecPktPT[%d]) failed!",
        kLvxEncFailed, channel, red, fec);
    return ret;
  }
  // The narrowing cast loses nothing, because LVX_V_Encoder_SetArqParams has already limited the
  // time to 1000. If this step fails, FEC is already off and the stored time keeps its old value.
  if ((ret = rtp.SetNACKStatus(channel, 1, static_cast<unsigned short>(uiPktStoreTime))) != 0) {
    LVX_TRACE_API_AS(function, kTraceError, "%s SetNACKStatus true (ChannelId[%d])failed!",
                     kLvxEncFailed, channel);
    return ret;
  }
  // Kept only once the engine has accepted it; this is the value LVX_V_Encoder_GetArqParams
  // returns.
  h.uiArqStoreTimeMs = uiPktStoreTime;
  return 0;
}

}  // namespace

extern "C" LVX_API int LVX_V_Encoder_SetFecParams(LVX_V_HANDLE hEncHandle,
                                                  const _LVX_V_FEC_PARAMS *pstParams)
{
  // This test must come before RunOnEncHandle, because the input step below already reads through
  // the pointer to trace it.
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [pstParams]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%d\r\n                %-37s%.4f", "bMultiFrm",
                                      pstParams->bMultiFrm, "fLossRate",
                                      static_cast<double>(pstParams->fLossRate));
        return std::nullopt;
      },
      [pstParams](STRU_ENCODER_CHANNEL_HANDLE &h) {
        int ret = 0;
        // The engine is reached only if the check returns 0, and whichever step fails leaves its
        // code in ret.
        if ((ret = CheckFecParams(h, *pstParams)) != 0 ||
            (ret = ApplyFecParams(h, *pstParams)) != 0) {
          return ret;
        }
        // The handle changes only after the engine has taken the values, so a refused call leaves
        // the record that LVX_V_Encoder_GetFecParams reads as it was.
        h.stFecParams = *pstParams;
        // These two are kept in stEncParams, the structure SetVideoEncParams receives when the
        // encoder parameters are set again.
        h.stEncParams.fecSet = true;
        h.stEncParams.multiFrame = static_cast<uint32_t>(pstParams->bMultiFrm);
        return 0;
      });
}

// Reads back the handle's own copy and does not ask the engine. What it returns is the record of
// the last LVX_V_Encoder_SetFecParams that succeeded, if there was one.
extern "C" LVX_API int LVX_V_Encoder_GetFecParams(LVX_V_HANDLE hEncHandle,
                                                  _LVX_V_FEC_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [function = __FUNCTION__, pstParams](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          LVX_TRACE_API_AS(function, kTraceError, "%s eChannelType is LVX_V_DATATYPE_ONLY_RTCP!",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        *pstParams = h.stFecParams;
        lvx_engine::Trace::ParamOutput(1, "%-37s%d\r\n                %-37s%.4f", "bMultiFrm",
                                       pstParams->bMultiFrm, "fLossRate",
                                       static_cast<double>(pstParams->fLossRate));
        return 0;
      });
}

// The payload-type form of FEC is not offered: its refusal needs no engine.
extern "C" LVX_API int LVX_V_Encoder_SetPrivateFecParams(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "%s Not supported", kLvxEncRefused);
  return LVX_V_ERR_PARAM;
}

// The reading side is refused in the same way: neither argument is used, so nothing is written
// through the caller's pointer.
extern "C" LVX_API int LVX_V_Encoder_GetPrivateFecParams(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "%s Not supported", kLvxEncRefused);
  return LVX_V_ERR_PARAM;
}

// Passes the caller's value straight to the engine's SEC factor. Nothing is kept on the handle, so
// the setting cannot be read back from there.
extern "C" LVX_API int LVX_V_Encoder_ForceRedundance(LVX_V_HANDLE hEncHandle, int bForceRedundance)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [bForceRedundance]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%d", "bForceRedundance", bForceRedundance);
        return std::nullopt;
      },
      [function = __FUNCTION__, bForceRedundance](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        const int ret =
            h.pstVideoEngineCtx->pViERtpRtcp->ChangeSECFactor(h.iChannelId, bForceRedundance);
        if (ret != 0) {
          LVX_TRACE_API_AS(function, kTraceError,
                           "%s SetSECStatus true (ChannelId[%d])failed!eAntiPktLoss[%d]",
                           kLvxEncFailed, h.iChannelId, h.stEncParams.params.eAntiPktLoss);
        }
        return ret;
      });
}

// Limits the store time, then has StartArq replace FEC with NACK on the channel.
extern "C" LVX_API int LVX_V_Encoder_SetArqParams(LVX_V_HANDLE hEncHandle,
                                                  unsigned int uiPktStoreTime)
{
  // Both functions capture uiPktStoreTime by reference: the limit is applied in the first and must
  // be seen by the second. A copy in the second would carry the caller's original value.
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [&uiPktStoreTime]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(1, "%-37s%u", "uiPktStoreTime", uiPktStoreTime);
        // For a caller's 1500, the input trace shows 1500, the value becomes 1000, and a second
        // line records the 1000 that is used. A value of exactly 1000 passes without the second
        // line.
        if (uiPktStoreTime > kMaxPktStoreTimeMs) {
          uiPktStoreTime = kMaxPktStoreTimeMs;
          lvx_engine::Trace::ParamConfig(1, "%-37s%u", "uiPktStoreTime", uiPktStoreTime);
        }
        return std::nullopt;
      },
      [function = __FUNCTION__, &uiPktStoreTime](STRU_ENCODER_CHANNEL_HANDLE &h) {
        return StartArq(function, h, uiPktStoreTime);
      });
}

// Returns the store time kept by StartArq, without asking the engine. On a refusal the caller's
// variable is left untouched.
extern "C" LVX_API int LVX_V_Encoder_GetArqParams(LVX_V_HANDLE hEncHandle,
                                                  unsigned int *puiPktStoreTime)
{
  if (puiPktStoreTime == nullptr) {
    LVX_TRACE_API(kTraceError, "%s puiPktStoreTime is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [function = __FUNCTION__, puiPktStoreTime](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        const int32_t mode = h.stEncParams.params.eAntiPktLoss;
        // Outside modes 20 to 22 the call is refused, even if a store time was kept earlier under
        // another mode.
        if (mode < kFirstRetransmitMode || mode > kLastRetransmitMode) {
          LVX_TRACE_API_AS(
              function, kTraceError,

              "%s StartNack function (ChannelId[%d]) failed!eAntiPktLoss (%d) is not available",
              kLvxEncRefused, h.iChannelId, mode);
          return LVX_V_ERR_PARAM;
        }
        *puiPktStoreTime = h.uiArqStoreTimeMs;
        lvx_engine::Trace::ParamOutput(1, "%-37s%u", "*puiPktStoreTime", *puiPktStoreTime);
        return 0;
      });
}
