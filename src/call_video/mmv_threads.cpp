// The worker threads of a video call instance. They share only the instance
// record and the bitmap buffer with the rest of the library; every period and
// rate is measured on the monotonic clock, so a wall-clock step moves nothing.
#include "mmv_threads.h"

#include <pthread.h>
#include <string.h>

#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_events.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_report_names.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"
#include "checked_string.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_process.h"
#include "xpal_sem.h"
#include "xpal_thread.h"
#include "xpal_time.h"

namespace mmv {
namespace {

// SVC encoding is never switched on in this system.
constexpr uint32_t kSvc = 0;
constexpr uint64_t kStartedEncoder = 4;
constexpr uint64_t kStartedDecoder = 8;

// Used when no frame rate is set; 33 ms is about 30 pictures a second.
constexpr uint32_t kDefaultPeriodMs = 33;
// The limits below are multiples of 16 themselves (96 is 6 times, 1920 is 120 times, 1200 is 75
// times), so clamping never breaks the alignment.
constexpr uint32_t kPictureAlign = 16;
constexpr uint32_t kPictureMinSide = 96;
constexpr uint32_t kPictureMaxWidth = 1920;
constexpr uint32_t kPictureMaxHeight = 1200;
// 128 is the neutral chroma value, which carries no colour.
constexpr uint8_t kChromaBlack = 128;

// 100 sleeps of 10 ms make a round of about one second, so periods counted in rounds are roughly
// seconds and a stop is still noticed quickly.
constexpr uint32_t kInspectSleepMs = 10;
constexpr uint32_t kInspectSleepsPerRound = 100;
constexpr uint32_t kChrSampleEvery = 5;
constexpr uint32_t kIdrPollMs = 20;
// With the 20 ms poll, passing 249 takes 250 polls, about 5 seconds.
constexpr uint32_t kIdrPollsAfterFirst = 249;
// At 50 ms a tick, the first phase of 600 ticks lasts about 30 seconds and sends every 20 ticks,
// about once a second.
constexpr uint32_t kKeepAliveTickMs = 50;
constexpr uint64_t kKeepAliveFirstPhaseTicks = 600;
constexpr uint64_t kKeepAliveFirstPhaseEvery = 20;

// State of the CHR report that lives for one inspection thread.
struct ChrTracker {
  uint32_t uiRound;        // rounds with a period set
  uint32_t uiSinceReport;  // rounds since the last report
  // False until the first sample, which has no earlier totals to work out a rate from.
  bool bSampled;
  uint32_t uiLastSampleMs;
  bool bReported;
  uint32_t uiLastReportMs;
  uint64_t ullLastPackets;
  uint64_t ullLastBytes;
  // Highest and lowest rates among the samples since the last report.
  uint32_t uiMaxPktRate, uiMaxSendRate, uiMinPktRate, uiMinSendRate;
  // Kept from round to round: a field that a sample does not rewrite, such as the ratios while
  // nothing was sent, keeps its former value.
  MMV_CHR_INFO stRecord;
};

// Maxima start at the bottom and minima at the 16-bit top, so that the first rate of a period can
// replace both. The record is not touched.
void ResetPeriod(ChrTracker *t)
{
  t->uiMaxPktRate = 0;
  t->uiMaxSendRate = 0;
  t->uiMinPktRate = 0xFFFF;
  t->uiMinSendRate = 0xFFFF;
}

// Copies the engine's capture and encoder statistics into the report record and works out the
// rates since the previous sample. It raises no event; ChrReport sends what the latest sample
// left.
void ChrSample(MMV_INSTANCE *pstMmv, ChrTracker *t)
{
  LVX_V_CAP_VIE_CHR_STATISTICS stCap;
  LVX_V_ENC_CHR_STATISTICS stEnc;
  // Zeroed because the encoder part is still copied below when the encoder is not started and was
  // never asked; its fields then read 0.
  memset_s(&stCap, sizeof(stCap), 0, sizeof(stCap));
  memset_s(&stEnc, sizeof(stEnc), 0, sizeof(stEnc));
  if (LVX_V_Capture_GetChrStatistics(CaptureOf(pstMmv), &stCap) != 0) {
    MMV_LOGE("VideoInspectThread", "fail to get statistic for capture(%u)", pstMmv->uiId);
  }
  if ((StartedStatus(pstMmv) & kStartedEncoder) != 0) {
    int iRet = LVX_V_Encoder_GetChrStatistics(EncChannelOf(pstMmv), &stEnc);
    if (iRet != 0) {
      MMV_LOGE("VideoInspectThread", "err>LVX_V_Encoder_GetChrStatistics:ret(%d)", iRet);
    }
  } else {
    MMV_LOGI("VideoInspectThread", "encode channel has not started, svcindex:%u enCaptureType:%d",
             0u, static_cast<int>(pstMmv->enCaptureType));
  }
  MMV_CHR_INFO *r = &t->stRecord;
  r->bMainVideo = pstMmv->enMediaType == MMV_MEDIA_TYPE_VIDEO ? 1 : 0;
  r->bSvc = kSvc;
  r->uiRsv8 = 0;
  // The record's fields are narrower than the engine's counters, so the casts here and below keep
  // only the low bits.
  r->usCapWidth = static_cast<uint16_t>(stCap.uiCapWidth);
  r->usCapHeight = static_cast<uint16_t>(stCap.uiCapHeight);
  r->ucCapFrameRate = static_cast<uint8_t>(stCap.uiCapFrameRate);
  r->usOutWidth = static_cast<uint16_t>(stCap.uiOutWidth);
  r->usOutHeight = static_cast<uint16_t>(stCap.uiOutHeight);
  r->uiOutCapFrames = static_cast<uint32_t>(stCap.uiOutCapFrames);
  r->uiCapOvertimeCnt = static_cast<uint32_t>(stCap.uiCapOvertimeCnt);
  r->usImageWidth = static_cast<uint16_t>(stEnc.uiImageWidth);
  r->usImageHeight = static_cast<uint16_t>(stEnc.uiImageHeight);
  r->usActualImageWidth = static_cast<uint16_t>(stEnc.uiActualImageWidth);
  r->usActualImageHeight = static_cast<uint16_t>(stEnc.uiActualImageHeight);
  r->ucActualImageFrameRate = static_cast<uint8_t>(stEnc.uiActualImageFrameRate);
  r->usEncMaxBitRateSet = static_cast<uint16_t>(stEnc.uiEncMaxBitRateSet);
  r->usEncMinBitRateSet = static_cast<uint16_t>(stEnc.uiEncMinBitRateSet);
  r->usEncCurrentBitRateSet = static_cast<uint16_t>(stEnc.uiEncCurrentBitRateSet);
  r->usMeanEncodeDelay = static_cast<uint16_t>(stEnc.uiMeanEncodeDelay);
  r->uiEncOverTimeCnt = static_cast<uint32_t>(stEnc.uiEncOverTimeCnt);
  r->uiEncDelayOverTimeCnt = static_cast<uint32_t>(stEnc.uiEncDelayOverTimeCnt);
  r->usMeanChannelEncodeDelay = static_cast<uint16_t>(stEnc.uiMeanChannelEncodeDelay);
  r->ulEncBytesOut = stEnc.uiEncBytesOut;
  r->uiSendFirRequestCount = stEnc.uiSendFirRequestCount;
  r->uiSndFirFrameCount = stEnc.uiSndFirFrameCount;
  r->uiEncFrameCounts = static_cast<uint32_t>(stEnc.uiEncFrameCounts);
  r->uiSendFrameCounts = static_cast<uint32_t>(stEnc.uiSendFrameCounts);
  r->ucRmtDisplayType = static_cast<uint8_t>(pstMmv->uiRmtDisplayType);
  r->usRmtRotate = static_cast<uint16_t>(pstMmv->uiRmtRotate & 0xFF);
  // The masks are not shifted: a mirror value of 3 gives 2 here and 1 in the next field.
  r->ucRmtMirrorBit1 = static_cast<uint8_t>(pstMmv->uiRmtMirror & 2);
  r->ucRmtMirrorBit0 = static_cast<uint8_t>(pstMmv->uiRmtMirror & 1);
  r->ulBufferData = stEnc.uiBufferData;
  r->ulBytesSent = stEnc.uiBytesSent;
  r->ulPacketsSent = stEnc.uiPacketsSent;
  r->usEstimateBitrate = static_cast<uint16_t>(stEnc.uiEstimateBitrate);
  r->ulRedBytesOut = stEnc.uiRedBytesOut;
  r->ulNackBytesOut = stEnc.uiNackBytesOut;
  r->usChannelEncodeOverTimeCnt = static_cast<uint16_t>(stEnc.uiChannelEncodeOverTimeCnt);
  r->uiBeforePreProcessFrmCnt = static_cast<uint32_t>(stEnc.uiBeforePreProcessFrmCnt);
  r->uiAfterPreProcessFrmCnt = static_cast<uint32_t>(stEnc.uiAfterPreProcessFrmCnt);
  r->uiCurrentChannelEncodeDelay = stEnc.uiCurrentChannelEncodeDelay;
  r->usKeyRedundanceRate = static_cast<uint16_t>(stEnc.fKeyRedundanceRate);
  r->usRefRedundanceRate = static_cast<uint16_t>(stEnc.fRefRedundanceRate);
  r->usNoRefRedundanceRate = static_cast<uint16_t>(stEnc.fNoRefRedundanceRate);

  uint32_t uiNow = XPAL_GetSysRunTime();
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // is 32. The first sample, or two in the same millisecond, give 0, and the test below then skips
  // the divisions.
  uint32_t uiDt = t->bSampled ? uiNow - t->uiLastSampleMs : 0;
  if (uiDt != 0) {
    // Packets per second: 500 packets in 5000 ms give 100.
    uint32_t uiPktRate =
        static_cast<uint32_t>(stEnc.uiPacketsSent - t->ullLastPackets) * 1000u / uiDt;
    // Bytes times 8 over milliseconds is kilobits per second: 625000 bytes in 5000 ms give 1000.
    uint32_t uiSendRate = static_cast<uint32_t>(stEnc.uiBytesSent - t->ullLastBytes) * 8u / uiDt;
    t->uiMaxPktRate = uiPktRate > t->uiMaxPktRate ? uiPktRate : t->uiMaxPktRate;
    t->uiMaxSendRate = uiSendRate > t->uiMaxSendRate ? uiSendRate : t->uiMaxSendRate;
    t->uiMinPktRate = uiPktRate < t->uiMinPktRate ? uiPktRate : t->uiMinPktRate;
    t->uiMinSendRate = uiSendRate < t->uiMinSendRate ? uiSendRate : t->uiMinSendRate;
    r->usMaxPacketRate = static_cast<uint16_t>(t->uiMaxPktRate);
    r->usMaxSendRate = static_cast<uint16_t>(t->uiMaxSendRate);
    r->usMinPacketRate = static_cast<uint16_t>(t->uiMinPktRate);
    r->usMinSendRate = static_cast<uint16_t>(t->uiMinSendRate);
  }
  // Guards the division. Both ratios are percentages of the running totals: 1000 bytes sent, 50 of
  // them NACK and 150 redundancy, give 5 and 80.
  if (stEnc.uiBytesSent != 0) {
    r->ucNackRatio = static_cast<uint8_t>(stEnc.uiNackBytesOut * 100 / stEnc.uiBytesSent);
    r->ucPayloadRatio = static_cast<uint8_t>(
        (stEnc.uiBytesSent - stEnc.uiRedBytesOut - stEnc.uiNackBytesOut) * 100 / stEnc.uiBytesSent);
  }
  // These totals are the base of the next rate, so they are stored even when this sample gave
  // none.
  t->ullLastPackets = stEnc.uiPacketsSent;
  t->ullLastBytes = stEnc.uiBytesSent;
  t->uiLastSampleMs = uiNow;
  t->bSampled = true;
}

// Completes the record and raises it as an event. The period's extremes were copied into the
// record by ChrSample, so the tracker can be reset here before the event goes out.
void ChrReport(MMV_INSTANCE *pstMmv, ChrTracker *t)
{
  MMV_CHR_INFO *r = &t->stRecord;
  uint32_t uiNow = XPAL_GetSysRunTime();
  // The reserved counter groups hold no data here: their period rate is 0
  // once there is a period, and all ones in a thread's first report.
  bool bPeriod = t->bReported && uiNow != t->uiLastReportMs;
  r->aucPeriodRate[0] = 0;
  r->aucPeriodRate[1] = 0;
  r->aulPeriodRate[0] = bPeriod ? 0 : ~0ull;
  r->aulPeriodRate[1] = bPeriod ? 0 : ~0ull;
  t->bReported = true;
  t->uiLastReportMs = uiNow;
  ResetPeriod(t);
  r->usRsv360 = 0xFFFF;
  if (kSvc == 0) {
    r->ucRsv432 = 0xFF;
    r->usRsv434 = 0xFFFF;
  }
  r->ucRsv436 = 0xFF;
  RaiseEvent(pstMmv, MMV_CHR_REPORT, r, sizeof(*r));
}

// Runs once per inspection round while a period is set. With a period of 10, the first ten calls
// only count, the 11th reports, and later reports follow every 10 rounds. A period that is
// shortened below the current count reports in the next round.
void ChrRound(MMV_INSTANCE *pstMmv, ChrTracker *t, uint32_t uiPeriod)
{
  // Sampling comes before the report so that a round doing both sends fresh figures: with a period
  // of 10, the 11th call has uiRound 10 and samples first.
  if (t->uiRound % kChrSampleEvery == 0) {
    ChrSample(pstMmv, t);
  }
  t->uiRound++;
  if (t->uiSinceReport < uiPeriod) {
    t->uiSinceReport++;
    return;
  }
  ChrReport(pstMmv, t);
  // The reporting round counts as the first of the next period.
  t->uiSinceReport = 1;
}

// Raises the runtime event in every case: all zeros while the encoder is not started, and the
// profile name without size or rates when the statistics call fails.
void RuntimeRound(MMV_INSTANCE *pstMmv)
{
  MMV_RUNTIME_INFO stInfo;
  memset_s(&stInfo, sizeof(stInfo), 0, sizeof(stInfo));
  if ((StartedStatus(pstMmv) & kStartedEncoder) != 0) {
    _LVX_V_ENC_STATISTICS stStat;
    memset_s(&stStat, sizeof(stStat), 0, sizeof(stStat));
    int iRet = LVX_V_Encoder_GetStatistics(EncChannelOf(pstMmv), 0, &stStat);
    // Empty to begin with, so the copies below have terminated strings even if no name is filled
    // in.
    char acName[kMmvFrameSizeNameLen] = {0};
    char acProfile[kMmvProfileNameLen] = {0};
    if (iRet != 0) {
      MMV_LOGE("VideoInspectThread", "err>LVX_V_Encoder_GetStatistics:ret(%d)", iRet);
    } else {
      VideoGetFrameSize(static_cast<int32_t>(stStat.uiImageWidth),
                        static_cast<int32_t>(stStat.uiImageHeight), acName);
      stInfo.uiWidth = stStat.uiImageWidth;
      stInfo.uiHeight = stStat.uiImageHeight;
      stInfo.uiFrameRate = stStat.uiEncFrameRate;
      stInfo.uiSendBitRate = stStat.uiSendBitRate * 1000u;
    }
    MMVGetProfileStr(__atomic_load_n(&pstMmv->uiProfile, __ATOMIC_RELAXED), acProfile);
    // A failed first copy skips the second; the event is still raised.
    if (strcpy_s(stInfo.acResolution, sizeof(stInfo.acResolution), acName) != 0 ||
        strcpy_s(stInfo.acProfile, sizeof(stInfo.acProfile), acProfile) != 0) {
      MMV_LOGE("VideoSaveRtpInfo", "strcpy_s fail!");
    }
  } else {
    MMV_LOGI("VideoInspectThread", "encode channel has not started, svcindex:%u enCaptureType:%d",
             0u, static_cast<int>(pstMmv->enCaptureType));
  }
  RaiseEvent(pstMmv, MMV_RUNTIME_PARAMS, &stInfo, sizeof(stInfo));
}

// Sleeps up to one round, noticing a stop within one 10 ms step.
bool InspectWait(const uint32_t *pbExit)
{
  for (uint32_t i = 0; i < kInspectSleepsPerRound; i++) {
    if (MmvFlagGet(pbExit) != 0) {
      return false;
    }
    XPAL_SleepMs(kInspectSleepMs);
  }
  // Catches a stop raised during the last sleep, so that no further round is run.
  return MmvFlagGet(pbExit) == 0;
}

void SendEmptyPair(MMV_INSTANCE *pstMmv)
{
  // Loaded once, so the null test and the send use the same pointer even if another thread changes
  // the field in between.
  MMV_MEDIA_SOCKET *pstSock = __atomic_load_n(&pstMmv->pstMediaSocket, __ATOMIC_ACQUIRE);
  if (pstSock != nullptr) {
    MMVSendEmptyPacket(pstSock);
  }
}

// The bitmap source's picture as a frame record; the caller holds the lock.
void BitmapFrame(_LVX_V_FRAME *pstFrame)
{
  pstFrame->eFormat = LVX_V_IMAGE_RGB24;
  pstFrame->uiWidth = static_cast<uint32_t>(g_ulMdWidth);
  pstFrame->uiHeight = static_cast<uint32_t>(g_ulMdHeight);
  // Points into the shared buffer and copies nothing, so the frame's data may be used only while
  // the lock is held.
  pstFrame->pcData = g_pucMdBuffer;
  pstFrame->uiDataLen = static_cast<uint32_t>(g_ulMdDataLen);
}

}  // namespace

// Milliseconds between two passes of the capture thread. A rate of 15 gives 66, 2000 gives 1, and
// 0 or a type outside the range gives the default 33. The camera gets 0, as no thread feeds it.
uint32_t MmvCapturePeriodMs(uint32_t enCaptureType, uint32_t uiFrameRate)
{
  if (enCaptureType == MMV_CAPTURE_TYPE_CAMERA) {
    return 0;
  }
  if (enCaptureType >= 1 && enCaptureType <= MMV_CAPTURE_TYPE_AIRAUX && uiFrameRate != 0) {
    // A rate above 1000 must not leave the thread feeding the engine without a pause.
    return uiFrameRate > 1000u ? 1u : 1000u / uiFrameRate;
  }
  return kDefaultPeriodMs;
}

// Rounds each side up to a multiple of 16, then clamps it: 100 becomes 112, 0 becomes 96, and a
// width of 4000 becomes 1920.
void MmvBlackPictureSize(uint32_t uiWidth, uint32_t uiHeight, uint32_t *puiWidth,
                         uint32_t *puiHeight)
{
  auto side = [](uint32_t v, uint32_t uiMax) {
    // Done in 64 bits because adding 15 to a value near the 32-bit limit would wrap and turn a
    // huge side into the smallest one.
    uint64_t ullUp = (static_cast<uint64_t>(v) + kPictureAlign - 1) / kPictureAlign * kPictureAlign;
    if (ullUp < kPictureMinSide) {
      ullUp = kPictureMinSide;
    }
    return static_cast<uint32_t>(ullUp > uiMax ? uiMax : ullUp);
  };
  *puiWidth = side(uiWidth, kPictureMaxWidth);
  *puiHeight = side(uiHeight, kPictureMaxHeight);
}

// Converts the period to ticks: 10 seconds make 200. A period of 0 leaves only the first phase
// sending.
void MmvKeepAliveStart(MmvKeepAliveClock *pstClock, uint32_t uiPeriodSeconds)
{
  pstClock->ullTick = 0;
  pstClock->uiTicksPerPeriod = uiPeriodSeconds * 1000u / kKeepAliveTickMs;
  pstClock->bFirstPhase = true;
}

// Tells whether this tick sends. The first phase sends at ticks 0, 20 and so on up to 600, which
// is 31 times; after that it sends once per configured period.
bool MmvKeepAliveTick(MmvKeepAliveClock *pstClock)
{
  bool bSend = false;
  if (pstClock->bFirstPhase) {
    bSend = pstClock->ullTick % kKeepAliveFirstPhaseEvery == 0;
    if (pstClock->ullTick == kKeepAliveFirstPhaseTicks) {
      pstClock->bFirstPhase = false;
      // The increment below makes this 1 for the next call, so with 200 ticks per period the next
      // send comes exactly 200 ticks after the one at tick 600.
      pstClock->ullTick = 0;
    }
  } else {
    // The zero test must come first, since it keeps the modulus from dividing by zero.
    bSend = pstClock->uiTicksPerPeriod != 0 && pstClock->ullTick % pstClock->uiTicksPerPeriod == 0;
  }
  pstClock->ullTick++;
  return bSend;
}

// Does a round of reporting about once a second until its own stop flag is raised. Each round may
// handle the CHR report and the runtime event, which are independent of each other.
void VideoInspectThread(MMV_INSTANCE *pstMmv, const uint32_t *pbExit)
{
  XPAL_PthreadSetName("VideoInspectThread");
  if (pstMmv == nullptr) {
    MMV_LOGE("VideoInspectThread", "err>input error:null pointer");
    return;
  }
  // Checked only once: without a callback at the start the thread ends, and a callback set later
  // does not bring it back.
  const MMV_EVENT_CALLBACK fnCallback = EventCallbackOf(pstMmv);
  if (fnCallback == nullptr) {
    MMV_LOGE("VideoInspectThread", "err>input error:pfnCallback");
    return;
  }
  MMV_LOGI("VideoInspectThread",
           "enter VideoInspectThread(MMV:%p,pfncb:%p)hNetThread(%p)isNetExit(%d)",
           static_cast<void *>(pstMmv), reinterpret_cast<void *>(fnCallback),
           reinterpret_cast<void *>(static_cast<uintptr_t>(pthread_self())),
           static_cast<int>(MmvFlagGet(pbExit)));
  ChrTracker stChr;
  memset(&stChr, 0, sizeof(stChr));
  // Has to follow the memset, because minima left at 0 could never be lowered by a real rate.
  ResetPeriod(&stChr);
  bool bFirst = true;
  while (MmvFlagGet(pbExit) == 0) {
    // The wait is skipped once so that the first round runs immediately.
    if (!bFirst && !InspectWait(pbExit)) {
      break;
    }
    bFirst = false;
    // Read anew each round, so a change applies from the next one. At 0 the CHR counters stand
    // still and are not reset.
    uint32_t uiPeriod = g_uiChrCollectDuration.load();
    if (uiPeriod != 0) {
      ChrRound(pstMmv, &stChr, uiPeriod);
    }
    uint64_t ulStarted = StartedStatus(pstMmv);
    // The AIRAUX type reports even when neither bit is set.
    if (pstMmv->enCaptureType == MMV_CAPTURE_TYPE_AIRAUX ||
        (ulStarted & (kStartedEncoder | kStartedDecoder)) != 0) {
      RuntimeRound(pstMmv);
    }
  }
  MMV_LOGI("VideoInspectThread", "VideoInspectThread exit");
}

// Turns the bNeedIFrame flag into events at a limited pace. Until the first event it looks every
// 20 ms; afterwards only about every 5 seconds, so a request made just after a look waits for the
// next one.
void VideoIdrRequest(MMV_INSTANCE *pstMmv, const uint32_t *pbExit)
{
  XPAL_PthreadSetName("VideoIdrRequest");
  if (pstMmv == nullptr) {
    MMV_LOGE("VideoIdrRequest", "err>input is null");
    return;
  }
  MMV_LOGI("VideoIdrRequest", "VideoIdrRequest enter!pstMmv(%p) hIFrameThread(%p)",
           static_cast<void *>(pstMmv),
           reinterpret_cast<void *>(static_cast<uintptr_t>(pthread_self())));
  uint32_t uiPolls = 0;
  bool bFired = false;
  while (MmvFlagGet(pbExit) == 0) {
    if (uiPolls > kIdrPollsAfterFirst || !bFired) {
      // A later open sets the callback while this thread asks for key frames.
      if (EventCallbackOf(pstMmv) != nullptr && MmvFlagGet(&pstMmv->bNeedIFrame) != 0) {
        MMV_LOGI("VideoIdrRequest", "%s", CaptureTypeText(pstMmv->enCaptureType));
        MMV_LOGI("VideoIdrRequest", "MMV_NEED_I_FRAME! enMediaType:%d",
                 static_cast<int>(pstMmv->enMediaType));
        RaiseEvent(pstMmv, MMV_NEED_I_FRAME, nullptr, 0);
        // Lowered here so that one request raises one event.
        MmvFlagSet(&pstMmv->bNeedIFrame, 0);
        bFired = true;
      }
      // Restarts the 5 second spacing even when the look found no request.
      uiPolls = 0;
    }
    XPAL_SleepMs(kIdrPollMs);
    uiPolls++;
  }
  MMV_LOGI("VideoIdrRequest", "VideoIdrRequest leave");
}

// Feeds the engine for captures that have no camera. The type picks the source: the shared bitmap
// for DATA and AIRAUX, nothing but empty packets for EMPTY, and a fixed black picture for the
// rest. It runs until bCaptureThreadExit is raised, and StopCapture joins it.
void *MMVActiveCapture(void *pArg)
{
  MMV_LOGI("MMVActiveCapture", "MMVActiveCapture enter");
  XPAL_PthreadSetName("MMVActiveCapture");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(pArg);
  if (pstMmv == nullptr) {
    MMV_LOGE("MMVActiveCapture", "err>input is null");
    return nullptr;
  }
  uint32_t enType = pstMmv->enCaptureType;
  MMV_LOGI("MMVActiveCapture", "%s", CaptureTypeText(enType));
  uint32_t uiPeriod =
      MmvCapturePeriodMs(enType, __atomic_load_n(&pstMmv->uiEncFrameRate, __ATOMIC_RELAXED));
  if (enType == MMV_CAPTURE_TYPE_CAMERA) {
    MMV_LOGE("MMVActiveCapture", "err>wrong capture type:%d", static_cast<int>(enType));
    return nullptr;
  }
  MMV_LOGI("MMVActiveCapture", "preparing capture data");
  bool bBitmap = enType == MMV_CAPTURE_TYPE_DATA || enType == MMV_CAPTURE_TYPE_AIRAUX;
  _LVX_V_FRAME stFrame;
  memset(&stFrame, 0, sizeof(stFrame));
  uint8_t *pucBlack = nullptr;
  if (bBitmap) {
    // Gives the frame a size before the first pass; the loop fills it in again each time it gets
    // the lock.
    if (MDLock()) {
      BitmapFrame(&stFrame);
      MDUnlock();
    }
  } else if (enType == MMV_CAPTURE_TYPE_EMPTY) {
    // The data pointer stays null, which the loop respects by never handing this frame to the
    // engine.
    stFrame.eFormat = LVX_V_IMAGE_RGB24;
    stFrame.uiWidth = pstMmv->uiCaptureWidth;
    stFrame.uiHeight = pstMmv->uiCaptureHeight;
    stFrame.uiDataLen =
        static_cast<uint32_t>(static_cast<uint64_t>(stFrame.uiWidth) * stFrame.uiHeight * 3u);
  } else {
    stFrame.eFormat = LVX_V_IMAGE_I420;
    MmvBlackPictureSize(pstMmv->uiCaptureWidth, pstMmv->uiCaptureHeight, &stFrame.uiWidth,
                        &stFrame.uiHeight);
    // I420 needs half as many chroma bytes as luma bytes: 96x96 gives 9216 luma and 13824 in all.
    // The clamped size is at most 1920x1200, or 3456000 bytes, so 32 bits are enough.
    uint32_t uiLuma = stFrame.uiWidth * stFrame.uiHeight;
    stFrame.uiDataLen = uiLuma * 3u / 2u;
    pucBlack = static_cast<uint8_t *>(
        XPAL_MemTypeMallocS(stFrame.uiDataLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
    if (pucBlack == nullptr) {
      MMV_LOGE("MMVActiveCapture", "err>malloc buffer err");
      return nullptr;
    }
    // Both chroma planes lie directly behind the luma, so one fill covers them.
    if (memset_s(pucBlack + uiLuma, uiLuma / 2u, kChromaBlack, uiLuma / 2u) != 0) {
      MMV_LOGE("MMVActiveCapture", "err>memset_s err");
    }
    stFrame.pcData = pucBlack;
    MMV_LOGI("MMVActiveCapture", "MMVActiveCapture param:%dx%d", static_cast<int>(stFrame.uiWidth),
             static_cast<int>(stFrame.uiHeight));
  }
  MMV_LOGI("MMVActiveCapture", "enter capture loop");
  MMV_LOGI("MMVActiveCapture", "%s", CaptureTypeText(enType));
  uint32_t uiStart = XPAL_GetSysRunTime();
  while (MmvFlagGet(&pstMmv->bCaptureThreadExit) == 0) {
    bool bPending = enType != MMV_CAPTURE_TYPE_EMPTY;
    // The lock is held through the engine call: the picture stays whole while
    // the engine converts it, and each stored picture is fed once. A store
    // that never started has no lock and no picture.
    bool bLocked = bBitmap && MDLock();
    if (bBitmap) {
      bPending = false;
      if (bLocked) {
        BitmapFrame(&stFrame);
        bPending = g_ulMdDataLen >= 1;
      }
      // Bitmap types follow a changed frame rate on the next pass; the others keep the period
      // worked out at the start.
      uiPeriod =
          MmvCapturePeriodMs(enType, __atomic_load_n(&pstMmv->uiEncFrameRate, __ATOMIC_RELAXED));
    }
    // With no picture to feed, an empty packet goes out instead, except for AIRAUX, which then
    // sends nothing.
    if (!bPending && enType != MMV_CAPTURE_TYPE_AIRAUX) {
      SendEmptyPair(pstMmv);
    } else if (bPending) {
      // Fetched again on each pass, so a handle that has gone is noticed before the next feed.
      LVX_V_HANDLE hCapture = CaptureOf(pstMmv);
      if (hCapture != nullptr) {
        LVX_V_Capture_InputData(hCapture, &stFrame);
      }
    }
    if (bLocked) {
      // Marks the picture as used while the lock is still held; after the unlock this could wipe
      // the length of a newly stored one.
      g_ulMdDataLen = 0;
      MDUnlock();
    }
    // Sleeps only the rest of the period: 10 ms of work in a 33 ms period leaves 23. A pass that
    // took longer goes straight on.
    uint32_t uiElapsed = XPAL_GetSysRunTime() - uiStart;
    if (uiElapsed < uiPeriod) {
      XPAL_SleepMs(uiPeriod - uiElapsed);
    }
    // Taken after the sleep, so a late pass is not made up for by faster ones.
    uiStart = XPAL_GetSysRunTime();
  }
  MMV_LOGI("MMVActiveCapture", "leave capture loop");
  // Leaves the size last used in the instance, so a black picture asked for as 100 wide is stored
  // as 112.
  pstMmv->uiCaptureWidth = stFrame.uiWidth;
  pstMmv->uiCaptureHeight = stFrame.uiHeight;
  if (pucBlack != nullptr) {
    // Freed only after the loop, as the frame points at this buffer in every pass.
    XPAL_MemTypeFreeD(pucBlack, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  MMV_LOGI("MMVActiveCapture", "MMVActiveCapture leave");
  return nullptr;
}

// Sends empty packets on the schedule of the keep-alive clock. It returns at once when the stop
// was raised before it first ran.
void *mmvRTPKeepAliveThread(void *pArg)
{
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(pArg);
  if (pstMmv == nullptr || MmvFlagGet(&pstMmv->bKeepAliveExit) != 0) {
    return nullptr;
  }
  MmvKeepAliveClock stClock;
  // The period is read once, so a new value needs a new thread.
  MmvKeepAliveStart(&stClock, __atomic_load_n(&pstMmv->uiKeepAliveTimer, __ATOMIC_RELAXED));
  while (MmvFlagGet(&pstMmv->bKeepAliveExit) == 0) {
    if (MmvKeepAliveTick(&stClock)) {
      // The socket is loaded for each send because it may be replaced while the thread runs.
      MMVSendEmptyPacket(__atomic_load_n(&pstMmv->pstMediaSocket, __ATOMIC_ACQUIRE));
    }
    // One sleep is one tick of the clock, and it bounds how long a stop waits for the loop to
    // notice the flag.
    XPAL_SleepMs(kKeepAliveTickMs);
  }
  return nullptr;
}

}  // namespace mmv
