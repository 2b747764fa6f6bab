// What an encoder channel reports: the periodic statistics and the quality
// report, each gathered from the engine's records and printed in the
// statistics form.
#include "clock.h"
#include "lvx_v_encoder_call.h"
#include "vie_codec.h"
#include "vie_rtp_rtcp.h"

extern "C" {
// Clock reading, in milliseconds, of the last print made by LVX_V_Encoder_GetStatistics; it starts
// at 0. TakePrintTurn tests and updates it through a pointer. It is one value for the whole
// process, so all encoder channels share the same turn.
LVX_API int64_t iGetEncStateTime = 0;
// The same kind of stamp for LVX_V_Encoder_GetChrStatistics, kept apart so that printing one
// report does not move the turn of the other.
LVX_API int64_t iGetEncChrStateTime = 0;
}

using lvx_capi::RunOnEncHandle;

namespace {

// Highest accepted status type, inclusive: LVX_V_Encoder_GetStatistics refuses only values above
// it or below 0, and does so before the int32_t is cast to the engine's enum.
constexpr int32_t kLastStatusType = lvx_engine::kVieStatusMax;
// The engine gives a redundancy as one byte, and this factor scales 0..255 to 0..100 percent. A
// raw 51 becomes 51 * 100 / 255 = 20 percent and 255 becomes 100. The float literals matter,
// because the integer division 100 / 255 would give 0.
constexpr float kPercentPerRedundancyStep = 100.0f / 255.0f;

// Pads the name to 37 columns, the width that the directly written first line of a report also
// uses, so the values line up in one column.
void PrintU32(const char *name, uint32_t value)
{
  lvx_engine::Trace::ChrParamOutput(0, "%-37s%u", name, value);
}
void PrintU64(const char *name, uint64_t value)
{
  // uint64_t is unsigned long on 64-bit Android while %llu expects unsigned long long, so the cast
  // keeps format and argument in step on both 32-bit and 64-bit builds.
  lvx_engine::Trace::ChrParamOutput(0, "%-37s%llu", name, static_cast<unsigned long long>(value));
}
void PrintRate(const char *name, float value)
{
  lvx_engine::Trace::ChrParamOutput(0, "%-37s%f", name, static_cast<double>(value));
}

// Prints at most once per stamp; a stamp ahead of the wall clock (the clock
// was set back) holds the print back.
bool TakePrintTurn(int64_t *stamp)
{
  // With a stamp of 1000, a reading of 1000 or 1500 prints and becomes the new stamp, while a
  // reading of 900 is refused. A stamp of 0 lets the call through whatever the clock says.
  const int64_t now = lvx_engine::Clock::Get().RealTimeMs();
  if (*stamp != 0 && *stamp > now) {
    lvx_engine::Trace::ChrParamOutput(1, " not to print time");
    // The stamp stays as it was, so printing resumes only when the clock has caught up with it
    // again.
    return false;
  }
  *stamp = now;
  return true;
}

void PrintStatistics(const _LVX_V_ENC_STATISTICS &s)
{
  // The opening line passes 1 as its first argument where the Print helpers pass 0, so it is
  // written out here instead of going through PrintU32. PrintChrStatistics opens the same way.
  lvx_engine::Trace::ChrParamOutput(1, "%-37s%u", "uiStatInterval", s.uiStatInterval);
  PrintU32("uiImageWidth", s.uiImageWidth);
  PrintU32("uiImageHeight", s.uiImageHeight);
  PrintU32("uiEncFrameRate", s.uiEncFrameRate);
  PrintU32("uiEncBitRate", s.uiEncBitRate);
  PrintU32("uiPktRate", s.uiPktRate);
  PrintU32("uiSendBitRate", s.uiSendBitRate);
  PrintRate("fKeyRedundanceRate", s.fKeyRedundanceRate);
  PrintRate("fRefRedundanceRate", s.fRefRedundanceRate);
  PrintRate("fNoRefRedundanceRate", s.fNoRefRedundanceRate);
  PrintU32("uiBufferData", s.uiBufferData);
}

// The sender's redundancy of each frame kind, in percent; 0 outside the FEC modes.
int GetRedundancy(lvx_engine::ViERTP_RTCP &rtp, int channel, int32_t mode,
                  lvx_engine::VieStatusType type, _LVX_V_ENC_STATISTICS *s)
{
  // Cleared before the mode test, so the caller reads 0 and no stale value both when the mode has
  // no redundancy and when GetFECRate fails.
  s->fKeyRedundanceRate = s->fRefRedundanceRate = s->fNoRefRedundanceRate = 0.0f;
  // The range test counts on the enum keeping the redundancy modes contiguous from FEC to RS. A
  // mode outside that range is a success, not an error, so GatherStatistics carries on with the
  // packet rate.
  if (mode < LVX_V_ANTI_PACKET_LOSS_FEC || mode > LVX_V_ANTI_PACKET_LOSS_RS) {
    return 0;
  }
  unsigned char key = 0;
  unsigned char ref = 0;
  unsigned char noRef = 0;
  const int ret = rtp.GetFECRate(channel, type, key, ref, noRef);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError,
                  "%s ChannelId[%d], uiKeyRedundanceRate[%f], uiRefRedundanceRate[%f]) failed!",
                  kLvxEncFailed, channel, static_cast<double>(s->fKeyRedundanceRate),
                  static_cast<double>(s->fRefRedundanceRate));
    return ret;
  }
  s->fKeyRedundanceRate = key * kPercentPerRedundancyStep;
  s->fRefRedundanceRate = ref * kPercentPerRedundancyStep;
  s->fNoRefRedundanceRate = noRef * kPercentPerRedundancyStep;
  return 0;
}

// Fills the record step by step: codec figures, send bitrate, redundancy, packet rate, net status.
// A failure in any step but the last ends the work and hands the engine's code back unchanged, so
// after a nonzero result the record is only partly filled. Both interfaces are dereferenced
// without a test, so the handle must belong to an engine that is already built.
int GatherStatistics(const STRU_ENCODER_CHANNEL_HANDLE &h, lvx_engine::VieStatusType type,
                     _LVX_V_ENC_STATISTICS *s)
{
  lvx_engine::ViECodec &codec = *h.pstVideoEngineCtx->pViECodec;
  lvx_engine::ViERTP_RTCP &rtp = *h.pstVideoEngineCtx->pViERtpRtcp;
  const int channel = h.iChannelId;
  int ret =
      codec.GetCurEncStatus(channel, type, s->uiImageWidth, s->uiImageHeight, s->uiEncFrameRate,
                            s->uiEncBitRate, s->uiStatInterval, s->uiBufferData);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s ChannelId[%d], failed!", kLvxEncFailed, channel);
    return ret;
  }
  // Integer division drops the remainder: 5000 becomes 5 and 999 becomes 0. It follows the status
  // check because GetCurEncStatus is what fills the field.
  s->uiStatInterval /= 1000;
  if ((ret = rtp.GetSendBitrate(channel, s->uiSendBitRate, type)) != 0) {
    // Zeroed so that a failed query leaves no leftover rate in the record; the log line below
    // therefore shows 0.
    s->uiSendBitRate = 0;
    LVX_TRACE_API(kTraceError, "%s (ChannelId[%d], SendBitrate[%d]) failed!", kLvxEncFailed,
                  channel, s->uiSendBitRate);
    return ret;
  }
  // Scaled on the success path only, for example 1250000 to 1250. uiEncBitRate gets no such step
  // and is passed on as the codec gave it.
  s->uiSendBitRate /= 1000;
  if ((ret = GetRedundancy(rtp, channel, h.stEncParams.params.eAntiPktLoss, type, s)) != 0) {
    return ret;
  }
  // GetRTPStatistics delivers two more figures along with the packet rate; these locals exist only
  // to receive them.
  unsigned int unusedBytes = 0;
  unsigned int unusedPackets = 0;
  if ((ret = rtp.GetRTPStatistics(channel, type, s->uiPktRate, unusedBytes, unusedPackets)) != 0) {
    LVX_TRACE_API(kTraceError, "%s GetRtpStatistics(ChannelId[%d]failed!", kLvxEncFailed, channel);
    return ret;
  }
  (void)rtp.GetSendNetStatus(channel, type, s);
  // The net status query above is best effort: its result is dropped, so a failure there still
  // reports success with the earlier figures in place.
  return 0;
}

// Takes over the encoder's part of the report. It and CopySenderFigures write different members,
// so neither undoes the other's work. A new engine figure reaches the caller only when it is
// copied in one of the two, and the log only when PrintChrStatistics lists it as well.
void CopyEncoderFigures(const LVX_V_ENC_CHR_ENCODE_STATISTICS &e, LVX_V_ENC_CHR_STATISTICS *s)
{
  s->uiImageWidth = e.uiImageWidth;
  s->uiImageHeight = e.uiImageHeight;
  s->uiEncMaxBitRateSet = e.uiEncMaxBitRateSet;
  s->uiEncMinBitRateSet = e.uiEncMinBitRateSet;
  s->uiEncCurrentBitRateSet = e.uiEncCurrentBitRateSet;
  s->uiMaxEncodeDelay = e.uiMaxEncodeDelay;
  s->uiMinEncodeDelay = e.uiMinEncodeDelay;
  s->uiMeanEncodeDelay = e.uiMeanEncodeDelay;
  s->uiCurrentEncodeDelay = e.uiCurrentEncodeDelay;
  s->uiBufferData = e.uiBufferData;
  s->uiSndFirFrameCount = e.uiSndFirFrameCount;
  s->uiEncFrameCounts = e.uiEncFrameCounts;
  s->uiEncOverTimeCnt = e.uiEncOverTimeCnt;
  s->uiEncDelayOverTimeCnt = e.uiEncDelayOverTimeCnt;
  s->uiBeforePreProcessFrmCnt = e.uiBeforePreProcessFrmCnt;
  s->uiAfterPreProcessFrmCnt = e.uiAfterPreProcessFrmCnt;
}

void CopySenderFigures(const LVX_V_ENC_CHR_RTPRTCP_STATISTICS &r, LVX_V_ENC_CHR_STATISTICS *s)
{
  // The sender's own picture size goes to the uiActual members, beside the encoder's uiImageWidth
  // and uiImageHeight, so the report carries both views of the picture.
  s->uiActualImageWidth = r.uiActualImageWidth;
  s->uiActualImageHeight = r.uiActualImageHeight;
  s->uiActualImageFrameRate = r.uiActualImageFrameRate;
  s->uiFirstSendSeq = r.uiFirstSendSeq;
  s->fKeyRedundanceRate = r.fKeyRedundanceRate;
  s->fRefRedundanceRate = r.fRefRedundanceRate;
  s->fNoRefRedundanceRate = r.fNoRefRedundanceRate;
  // The cast narrows to 32 bits, so of a larger count only the low 32 bits would survive.
  s->uiSendFirRequestCount = static_cast<uint32_t>(r.uiSendFirRequestCount);
  s->uiMaxChannelEncodeDelay = r.uiMaxChannelEncodeDelay;
  s->uiMinChannelEncodeDelay = r.uiMinChannelEncodeDelay;
  s->uiMeanChannelEncodeDelay = r.uiMeanChannelEncodeDelay;
  s->uiCurrentChannelEncodeDelay = r.uiCurrentChannelEncodeDelay;
  s->uiSendFrameCounts = r.uiSendFrameCounts;
  s->uiEncBytesOut = r.uiEncBytesOut;
  s->uiBytesSent = r.uiBytesSent;
  s->uiPacketsSent = r.uiPacketsSent;
  s->uiEstimateBitrate = r.uiEstimateBitrate;
  s->uiRedBytesOut = r.uiRedBytesOut;
  s->uiNackBytesOut = r.uiNackBytesOut;
  s->uiChannelEncodeOverTimeCnt = r.uiChannelEncodeOverTimeCnt;
}

void PrintChrStatistics(const LVX_V_ENC_CHR_STATISTICS &s)
{
  lvx_engine::Trace::ChrParamOutput(1, "%-37s%u", "uiImageWidth", s.uiImageWidth);
  // Members that fit in 32 bits go through this table. Brace initialisation does not allow
  // narrowing, so a member later widened to 64 bits or turned into a float is flagged by the
  // compiler here instead of being printed cut short.
  const struct {
    const char *name;
    uint32_t value;
  } words[] = {{"uiImageHeight", s.uiImageHeight},
               {"uiActualImageWidth", s.uiActualImageWidth},
               {"uiActualImageHeight", s.uiActualImageHeight},
               {"uiActualImageFrameRate", s.uiActualImageFrameRate},
               {"uiFirstSendSeq", s.uiFirstSendSeq},
               {"fKeyRedundanceRate", s.fKeyRedundanceRate},
               {"fRefRedundanceRate", s.fRefRedundanceRate},
               {"fNoRefRedundanceRate", s.fNoRefRedundanceRate},
               {"uiEncMaxBitRateSet", s.uiEncMaxBitRateSet},
               {"uiEncMinBitRateSet", s.uiEncMinBitRateSet},
               {"uiEncCurrentBitRateSet", s.uiEncCurrentBitRateSet},
               {"uiMaxEncodeDelay", s.uiMaxEncodeDelay},
               {"uiMinEncodeDelay", s.uiMinEncodeDelay},
               {"uiMeanEncodeDelay", s.uiMeanEncodeDelay},
               {"uiCurrentEncodeDelay", s.uiCurrentEncodeDelay},
               {"uiBufferData", s.uiBufferData},
               {"uiSendFirRequestCount", s.uiSendFirRequestCount},
               {"uiSndFirFrameCount", s.uiSndFirFrameCount},
               {"uiMaxChannelEncodeDelay", s.uiMaxChannelEncodeDelay},
               {"uiMinChannelEncodeDelay", s.uiMinChannelEncodeDelay},
               {"uiMeanChannelEncodeDelay", s.uiMeanChannelEncodeDelay},
               {"uiCurrentChannelEncodeDelay", s.uiCurrentChannelEncodeDelay}};
  for (const auto &w : words) {
    PrintU32(w.name, w.value);
  }
  // The 64-bit counters have their own table because PrintU32 would cut them. A narrower member
  // may sit here too, since widening to uint64_t loses nothing.
  const struct {
    const char *name;
    uint64_t value;
  } counts[] = {{"uiEncFrameCounts", s.uiEncFrameCounts},
                {"uiSendFrameCounts", s.uiSendFrameCounts},
                {"uiEncBytesOut", s.uiEncBytesOut},
                {"uiBytesSent", s.uiBytesSent},
                {"uiPacketsSent", s.uiPacketsSent},
                {"uiEstimateBitrate", s.uiEstimateBitrate},
                {"uiRedBytesOut", s.uiRedBytesOut},
                {"uiNackBytesOut", s.uiNackBytesOut},
                {"uiEncOverTimeCnt", s.uiEncOverTimeCnt},
                {"uiEncDelayOverTimeCnt", s.uiEncDelayOverTimeCnt},
                {"uiChannelEncodeOverTimeCnt", s.uiChannelEncodeOverTimeCnt},
                {"uiBeforePreProcessFrmCnt", s.uiBeforePreProcessFrmCnt},
                {"uiAfterPreProcessFrmCnt", s.uiAfterPreProcessFrmCnt}};
  for (const auto &c : counts) {
    PrintU64(c.name, c.value);
  }
}

// Joins the engine's two records into the caller's, encoder figures first. The caller's record is
// cleared before the first query, so members not reached after a failure read as 0. When only the
// sender query fails, the encoder's part is already filled in although the result is nonzero.
int GatherChrStatistics(const STRU_ENCODER_CHANNEL_HANDLE &h, LVX_V_ENC_CHR_STATISTICS *s)
{
  // Both records start zeroed, so a member the engine leaves unset is copied as 0 and not as
  // whatever was on the stack.
  LVX_V_ENC_CHR_ENCODE_STATISTICS encoder = {};
  LVX_V_ENC_CHR_RTPRTCP_STATISTICS sender = {};
  *s = LVX_V_ENC_CHR_STATISTICS{};
  const int channel = h.iChannelId;
  int ret = h.pstVideoEngineCtx->pViECodec->GetChrEncoderStatistics(channel, &encoder);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s ChannelId[%d], failed!", kLvxEncFailed, channel);
    return ret;
  }
  CopyEncoderFigures(encoder, s);
  ret = h.pstVideoEngineCtx->pViERtpRtcp->GetChrSndRTPRTCPStatistics(channel, &sender);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s ChannelId[%d], failed!", kLvxEncFailed, channel);
    return ret;
  }
  CopySenderFigures(sender, s);
  return 0;
}

}  // namespace

// Refuses a null record or an unknown type before the handle is passed on, then gives
// RunOnEncHandle two lambdas: one logs the arguments, the other works on the channel. The figures
// go straight into pstStatistics, and printing them is a side effect that does not change the
// result.
extern "C" LVX_API int LVX_V_Encoder_GetStatistics(LVX_V_HANDLE hEncHandle, int32_t eType,
                                                   _LVX_V_ENC_STATISTICS *pstStatistics)
{
  if (pstStatistics == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstStatistics is NULL!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  if (eType < 0 || eType > kLastStatusType) {
    LVX_TRACE_API(kTraceError, "%s eType(%d) is not in range [%d, %d]!", kLvxEncRefused, eType, 0,
                  kLastStatusType);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [hEncHandle, eType, pstStatistics]() -> std::optional<int> {
        lvx_engine::Trace::ChrParamInput(
            1, "%-37s%p\r\n                %-37s%d\r\n                %-37s%p", "hEncHandle",
            hEncHandle, "eType", eType, "pstStatistics", static_cast<void *>(pstStatistics));
        return std::nullopt;
      },
      [function = __FUNCTION__, hEncHandle, eType,
       pstStatistics](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        // Tested before bStarted, so an RTCP-only channel is answered with LVX_V_ERR_HANDLE
        // whether it has started or not.
        if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          // Inside a lambda __FUNCTION__ names the lambda's call operator, so the API name is
          // captured outside and handed to the trace.
          LVX_TRACE_API_AS(function, kTraceError, "%s eChannelType is LVX_V_DATATYPE_ONLY_RTCP!",
                           kLvxEncRefused);
          return LVX_V_ERR_HANDLE;
        }
        if (h.bStarted == 0) {
          LVX_TRACE_API_AS(function, kTraceError, "%s Enc channel(%p) has not started!",
                           kLvxEncRefused, hEncHandle);
          return LVX_V_ERR_NOT_STARTED;
        }
        const int ret =
            GatherStatistics(h, static_cast<lvx_engine::VieStatusType>(eType), pstStatistics);
        if (ret != 0) {
          return ret;
        }
        // Reached only after a complete gather, so a failed call neither prints nor uses up the
        // turn.
        if (TakePrintTurn(&iGetEncStateTime)) {
          PrintStatistics(*pstStatistics);
        }
        return 0;
      },
      LvxApiScope::kChr);
}

// Hands the encoder's time limits for this channel to the codec. Unlike in the two getters, the
// work lambda does not test bStarted or the channel's data type.
extern "C" LVX_API int LVX_V_Encoder_SetChrParams(LVX_V_HANDLE hEncHandle,
                                                  const LVX_V_ENC_CHR_PARAMS *pstEncParams)
{
  if (pstEncParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s  pstEncParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [pstEncParams]() -> std::optional<int> {
        lvx_engine::Trace::ParamInput(
            1, "%-50s%u\r\n                %-50s%u\r\n                %-50s%u",
            "uiEncDelayOverTimeInterval", pstEncParams->uiEncDelayOverTimeInterval,
            "uiEncOverTimeInterval", pstEncParams->uiEncOverTimeInterval,
            "uiSecPackOverTimeInterval", pstEncParams->uiSecPackOverTimeInterval);
        return std::nullopt;
      },
      [function = __FUNCTION__, pstEncParams](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        // The initialisers are positional and must follow the member order of
        // LVX_V_ENC_VCM_CHR_PARAMS. That order differs from the log above, which names the delay
        // interval first.
        LVX_V_ENC_VCM_CHR_PARAMS thresholds = {pstEncParams->uiEncOverTimeInterval,
                                               pstEncParams->uiEncDelayOverTimeInterval};
        const int ret =
            h.pstVideoEngineCtx->pViECodec->SetChrEncoderParams(h.iChannelId, &thresholds);
        if (ret != 0) {
          LVX_TRACE_API_AS(function, kTraceError, "%s SetChrEncoderParams failed!", kLvxEncFailed);
        }
        return ret;
      });
}

extern "C" LVX_API int LVX_V_Encoder_GetChrStatistics(LVX_V_HANDLE hEncHandle,
                                                      LVX_V_ENC_CHR_STATISTICS *pstStatistics)
{
  if (pstStatistics == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstStat is NULL", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  // A null handle is refused here with LVX_V_ERR_PARAM, before RunOnEncHandle gets to see it.
  if (hEncHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s hEncHandle is NULL", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle,
      [hEncHandle, pstStatistics]() -> std::optional<int> {
        lvx_engine::Trace::ChrParamInput(1, "%-37s%p\r\n                %-37s%p", "hEncHandle",
                                         hEncHandle, "pstStatistics",
                                         static_cast<void *>(pstStatistics));
        return std::nullopt;
      },
      [function = __FUNCTION__, pstStatistics](const STRU_ENCODER_CHANNEL_HANDLE &h) {
        // Both refusals in this lambda return LVX_V_ERR_PARAM, where LVX_V_Encoder_GetStatistics
        // answers the same states with LVX_V_ERR_NOT_STARTED and LVX_V_ERR_HANDLE. The log line is
        // what tells the two cases apart here.
        if (h.bStarted == 0) {
          LVX_TRACE_API_AS(function, kTraceError, "%s Encode is not start", kLvxEncRefused);
          return LVX_V_ERR_PARAM;
        }
        if (h.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          LVX_TRACE_API_AS(function, kTraceError, "%s Channel type is only_rtcp", kLvxEncRefused);
          return LVX_V_ERR_PARAM;
        }
        const int ret = GatherChrStatistics(h, pstStatistics);
        if (ret != 0) {
          return ret;
        }
        if (TakePrintTurn(&iGetEncChrStateTime)) {
          PrintChrStatistics(*pstStatistics);
        }
        return 0;
      },
      LvxApiScope::kChr);
}
