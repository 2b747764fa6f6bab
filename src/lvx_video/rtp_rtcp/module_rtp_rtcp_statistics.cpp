// The module's answers to the engine core's statistics queries: receive and
// report-block statistics (from the decode channel asked about when one is
// linked), data counters, rates, the session and CHR records, the statistics
// trace of Process and the inactive recording hand-off.
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "lvx_v_session_info.h"
#include "module_rtp_rtcp_impl.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::GetTimeInMS;

namespace {

// The check in ProcessStatisticsPrint is "less than", so a trace line can appear once 1001 ms or
// more have passed since the last one.
const uint32_t kStatisticsPrintIntervalMs = 1001;

// Session start times are taken from this 64-bit clock, so anything subtracted from them must come
// from here too. ProcessStatisticsPrint works with the 32-bit GetTimeInMS instead, and the two
// kinds of value must not be mixed.
int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

}  // namespace

// Reads the module's own RTP receiver, never a linked decode channel, and returns that receiver's
// result unchanged. The four reference outputs are usable even on -1, because they are then
// cleared to zero.
int32_t ModuleRtpRtcpImpl::StatisticsRTP(uint8_t &fraction_lost, uint32_t &cum_lost,
                                         uint32_t &ext_max, uint32_t &jitter,
                                         RTCPExtendedReportBlock *extendedReportBlock,
                                         uint32_t *max_jitter)
{
  LVX_TRACE(kTraceDebug, _id, "StatisticsRTP()");
  CriticalSectionScoped lock(_csRtcpSend);
  // The report-block queries further down pass true for this argument on each call. Here it is
  // true only while RTCP is off, so that this query does not disturb the interval the report
  // blocks are counted over.
  const bool reset = RtcpSenderInUse().Status() == kRtcpOff;
  const int32_t result =
      _rtpReceiver.Statistics(&fraction_lost, &cum_lost, &ext_max, &jitter, max_jitter, reset);
  _rtpReceiver.GetRTCPExtendBlockInfo(extendedReportBlock, reset);
  // A caller that ignores the return value then sees zero loss and zero jitter rather than
  // leftovers. The extended block is optional and is cleared only when one was given.
  if (result == -1) {
    fraction_lost = 0;
    cum_lost = 0;
    ext_max = 0;
    jitter = 0;
    if (extendedReportBlock != nullptr) {
      extendedReportBlock->residualPacketLoss = 0;
      extendedReportBlock->lostWithinOneFrame = 0;
      extendedReportBlock->residualFrameLoss = 0;
    }
    LVX_TRACE(kTraceWarning, _id, "StatisticsRTP() no statisitics availble");
  }
  return result;
}

// packetsSent may be null, in which case the sender is not asked at all. The two receive counters
// go straight to the own receiver, whose result is the return value.
int32_t ModuleRtpRtcpImpl::DataCountersRTP(VieStatusType type, uint32_t *packetsSent,
                                           uint32_t *bytesReceived, uint32_t *packetsReceived)
{
  LVX_TRACE(kTraceDebug, _id, "%s", "");
  CriticalSectionScoped lock(_csRtcpSend);
  if (packetsSent != nullptr) {
    *packetsSent = RtpSenderInUse().Packets(type);
  }
  return _rtpReceiver.DataCounters(type, bytesReceived, packetsReceived);
}

// Under _csReceivers: the own RTP receiver, or the decode channel's linked one.
RTPReceiver *ModuleRtpRtcpImpl::StatisticsReceiver(int32_t channelId, bool missingIsError)
{
  // With nothing linked, channelId is ignored and any value gives the own receiver. Once at least
  // one receiver is linked, an unknown id gives nullptr and does not fall back to the own one.
  if (_rtpReceivers.Size() == 0) {
    return &_rtpReceiver;
  }
  MapItem *item = _rtpReceivers.Find(channelId);
  if (item != nullptr) {
    return static_cast<RTPReceiver *>(item->GetItem());
  }
  // The flag changes only the trace level; the caller gets nullptr either way and has to check for
  // it.
  if (missingIsError) {
    // The low 16 bits of _id are printed as the encode channel, so an _id of 0x00020005 shows as
    // channel 5.
    LVX_TRACE(kTraceError, _id, "Could not find decode channel(%d) connect with encode channel(%d)",
              channelId, _id & 0xFFFF);
  } else {
    LVX_TRACE(kTraceWarning, _id,
              "Could not find decode channel(%d) connect with encode channel(%d)", channelId,
              _id & 0xFFFF);
  }
  return nullptr;
}

// The lock is held until the receiver has answered, not just for the lookup, because the pointer
// from StatisticsReceiver comes out of the map that _csReceivers guards. The other channel queries
// follow the same pattern.
int32_t ModuleRtpRtcpImpl::ReportBlockStatistics(uint8_t *fraction_lost, uint32_t *cum_lost,
                                                 uint32_t *ext_max, uint32_t *jitter,
                                                 int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "ReportBlockStatistics()");
  CriticalSectionScoped lock(_csReceivers);
  RTPReceiver *receiver = StatisticsReceiver(channelId, false);
  if (receiver == nullptr) {
    return -1;
  }
  // No maximum jitter is wanted here, hence the null. The final true is the reset argument that
  // StatisticsRTP passes only while RTCP is off.
  return receiver->Statistics(fraction_lost, cum_lost, ext_max, jitter, nullptr, true);
}

// A return of -1 means that the channel is not linked; the block is then left as the caller passed
// it. In this query a missing channel is traced as an error, not as a warning.
int32_t ModuleRtpRtcpImpl::ExtendRtcpReportBlockStatistics(
    RTCPExtendedReportBlock *extendedReportBlock, int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "ExtendRtcpReportBlockStatistics()");
  CriticalSectionScoped lock(_csReceivers);
  RTPReceiver *receiver = StatisticsReceiver(channelId, true);
  if (receiver == nullptr) {
    return -1;
  }
  receiver->GetRTCPExtendBlockInfo(extendedReportBlock, true);
  return 0;
}

// Unlike the two queries above, this one passes no reset argument. Its result is the receiver's
// own, or -1 for a channel that is not linked.
int32_t ModuleRtpRtcpImpl::ReportBlockSeqNum(uint32_t *extendedHighSeqNum, int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "ReportBlockSeqNum()");
  CriticalSectionScoped lock(_csReceivers);
  RTPReceiver *receiver = StatisticsReceiver(channelId, false);
  if (receiver == nullptr) {
    return -1;
  }
  return receiver->StatisticsSeqNum(extendedHighSeqNum);
}

// Under _csReceivers: the own RTCP receiver, or the decode channel's linked one.
RTCPReceiver *ModuleRtpRtcpImpl::StatisticsRtcpReceiver(int32_t channelId)
{
  // RTCP receivers sit in a map of their own, so the fallback to the own receiver is decided
  // separately from the RTP one. A failed lookup is not traced here; each caller does that with
  // its own text.
  if (_rtcpReceivers.Size() == 0) {
    return &_rtcpReceiver;
  }
  MapItem *item = _rtcpReceivers.Find(channelId);
  return item == nullptr ? nullptr : static_cast<RTCPReceiver *>(item->GetItem());
}

// A channel that is not linked gives 0, which the caller cannot tell apart from a report of no
// loss; the error trace is the only sign.
uint8_t ModuleRtpRtcpImpl::GetFractionLostInReport(int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "GetFractionLostInReport()");
  CriticalSectionScoped lock(_csReceivers);
  RTCPReceiver *receiver = StatisticsRtcpReceiver(channelId);
  if (receiver == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not find decode channel(%d) connect with encode channel(%d)",
              channelId, _id & 0xFFFF);
    return 0;
  }
  return receiver->GetFractionLostInReport();
}

// On -1 none of the three reference outputs has been written, so the caller must check the result
// before using them.
int32_t ModuleRtpRtcpImpl::LastReceivedNTP(uint32_t &RTCPArrivalTimeSecs,
                                           uint32_t &RTCPArrivalTimeFrac, uint32_t &remoteSR,
                                           int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "LastReceivedNTP()");
  CriticalSectionScoped lock(_csReceivers);
  RTCPReceiver *receiver = StatisticsRtcpReceiver(channelId);
  if (receiver == nullptr) {
    LVX_TRACE(kTraceError, _id, "decode channel(%d) is not connect with encode channel(%d)",
              channelId, _id & 0xFFFF);
    return -1;
  }
  uint32_t ntpSecs = 0;
  uint32_t ntpFrac = 0;
  receiver->NTP(&ntpSecs, &ntpFrac, &RTCPArrivalTimeSecs, &RTCPArrivalTimeFrac);
  // Keeps the middle 32 bits of the 64-bit NTP time, the compact form RTCP report blocks use to
  // name the last sender report. Seconds 0x12345678 and fraction 0x9ABCDEF0 give 0x56789ABC.
  remoteSR = (ntpSecs << 16) | (ntpFrac >> 16);
  return 0;
}

// The record is put together from two sources: the RTP sender fills its part and the RTCP sender
// supplies the count of FIR requests sent. A null record is refused before either is asked.
int32_t ModuleRtpRtcpImpl::GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, _id, "GetChrSndRTPRTCPStatistics invalid argument");
    return -1;
  }
  _rtpSender.GetChrSndRTPRTCPStatistics(stats);
  stats->uiSendFirRequestCount = _rtcpSender.GetSndFirRequestCount();
  return 0;
}

// The receiving counterpart of the query above, with the count taken from the own RTCP receiver.
// Linked decode channels are not consulted, and no lock is taken at this level.
int32_t ModuleRtpRtcpImpl::GetChrRcvRtpRtcpSpecialStatistics(
    LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, _id, "GetChrRcvRtpRtcpSpecialStatistics invalid argument");
    return -1;
  }
  stats->uiRcvFirRequestCount = _rtcpReceiver.GetRcvFirRequestCount();
  _rtpReceiver.GetChrRcvRtpRtcpSpecialStatistics(stats);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetSenderSessionInfo(uint32_t senderTimeInterval,
                                                STRU_SESSION_SEND_INFO &sessionInfo)
{
  LVX_TRACE(kTraceDebug, _id, "_usTxArqCnt: %d", _usTxArqCnt);
  // The ARQ request count comes from the RTCP sender, while the remaining fields traced below come
  // from the RTP sender. Both calls must come before the trace, which prints the filled record.
  _rtcpSender.GetTxArqCnt(sessionInfo.usTxArqCnt);
  _rtpSender.GetSenderSessionInfo(senderTimeInterval, sessionInfo.usTxBrTotal,
                                  sessionInfo.ucTxMaxFecRate, sessionInfo.ucTxMaxFecNum,
                                  sessionInfo.usAckARQCnt);
  LVX_TRACE(kTraceInfo, _id,
            "usTxBrTotal:%d,ucTxMaxFecRate:%d,ucTxMaxFecNum:%d,usTxArqCnt:%d,usAckARQCnt:%d,"
            "usTxTimeInterval:%d",
            sessionInfo.usTxBrTotal, sessionInfo.ucTxMaxFecRate, sessionInfo.ucTxMaxFecNum,
            sessionInfo.usTxArqCnt, sessionInfo.usAckARQCnt, senderTimeInterval);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRecvSessionInfo(uint32_t recvTimeInterval,
                                              STRU_SESSION_RECV_INFO &sessionInfo)
{
  // The interval is the divisor of the frame rate below, so zero is refused before sessionInfo is
  // touched.
  if (recvTimeInterval == 0) {
    LVX_TRACE(kTraceDebug, _id, "recvTimeInterval == 0, could not get recv session info.");
    return -1;
  }
  // Frames per interval in milliseconds, scaled to a second: 750 frames in 30000 ms give 25.0. The
  // limit used below, 4294967040, is the largest float under 2^32, so whatever is smaller converts
  // to uint32_t without overflow.
  const float fps = _recvFrameTotal * 1000.0f / static_cast<float>(recvTimeInterval);
  // Kept to 8 bits as the record holds it; a rate past 32 bits would not convert.
  const uint32_t wholeFps = fps < 4294967040.0f ? static_cast<uint32_t>(fps) : 0xFFFFFFFFu;
  sessionInfo.ucRxFps = static_cast<uint8_t>(wholeFps);
  _rtpReceiver.GetRecvSessionInfo(recvTimeInterval, sessionInfo);
  // Round-trip time and long-term loss are taken from the bandwidth management, not from the
  // receiver that was asked just before.
  _bandwidthManagement.GetLossAndRtt(sessionInfo.usRxMaxRtt, sessionInfo.ucRxLongLostRate);
  LVX_TRACE(kTraceDebug, _id,
            "recvTimeInterval:%u _ucRxFps:%f, usRxTimeInterval:%d,_usRxTimeInterval:%d, "
            "_recvSessionStartTime:%lld, NowTime:%lld",
            recvTimeInterval, static_cast<double>(fps), recvTimeInterval, _usRxTimeInterval,
            static_cast<long long>(_recvSessionStartTime), static_cast<long long>(NowMs()));
  return 0;
}

// Records the flag for each channel type, but keeps send time and informs the RTP sender only when
// _channelType is 0. The flag also decides whether SessionTimeInterval counts a running part.
int32_t ModuleRtpRtcpImpl::SetSessionStarting(int32_t isStarting)
{
  LVX_TRACE(kTraceDebug, _id, "_channelType:%d, isStarting:%d", _channelType, isStarting);
  _sessionStarting = isStarting;
  const int64_t now = NowMs();
  if (_channelType != 0) {
    LVX_TRACE(kTraceDebug, _id, "_channelType:%d", _channelType);
    return 0;
  }
  // A start only notes the clock; the elapsed time is added at the stop. Starting at 10000 and
  // stopping at 25000 adds 15000 ms to _usTxTimeInterval.
  if (isStarting == 1) {
    _sendSessionStartTime = now;
  } else if (_sendSessionStartTime != 0) {
    // Kept to 16 bits, as the session records count it; a session that never
    // started adds nothing (not the whole clock).
    _usTxTimeInterval += static_cast<uint32_t>((now - _sendSessionStartTime) % 65536);
  }
  _rtpSender.SetSenderSessionStarting(isStarting);
  return 0;
}

// The accumulated time plus the running part of a started session.
uint32_t ModuleRtpRtcpImpl::SessionTimeInterval(const char *name, uint32_t accumulated,
                                                int64_t startTime) const
{
  const int64_t now = NowMs();
  uint32_t interval = accumulated;
  // Without a start time there is no running part to add, and after a stop the accumulated value
  // already holds it. With 15000 ms accumulated and a session started 4000 ms ago the result is
  // 19000.
  if (_sessionStarting == 1 && startTime != 0) {
    interval += static_cast<uint32_t>(now - startTime);
  }
  // The labels after the name are fixed text. For the receive query the same places show the
  // receive interval and the receive start time.
  LVX_TRACE(kTraceDebug, _id, "%s: %u _usTxTimeInterval: %d now %lld _sendSessionStartTime %lld",
            name, interval, accumulated, static_cast<long long>(now),
            static_cast<long long>(startTime));
  return interval;
}

int32_t ModuleRtpRtcpImpl::GetSenderSessionTimeInterval(uint32_t &senderTimeInterval)
{
  senderTimeInterval =
      SessionTimeInterval("senderTimeInterval", _usTxTimeInterval, _sendSessionStartTime);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRecvSessionTimeInterval(uint32_t &recvTimeInterval)
{
  recvTimeInterval =
      SessionTimeInterval("recvTimeInterval", _usRxTimeInterval, _recvSessionStartTime);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetSendBitrate(uint32_t &bitrate, VieStatusType type)
{
  bitrate = _rtpSender.BitrateLast(type);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRecvBitrate(uint32_t &bitrate, uint32_t &frameRate)
{
  // This is the last computed rate of the current status type, while BitrateReceivedNow asks the
  // receiver for a rate at the moment of the call. The cast on the next line drops any fraction of
  // the frame rate.
  bitrate = _rtpReceiver.BitrateLast(kVieStatusCurrent);
  frameRate = static_cast<uint32_t>(_recvFrameRate);
  return 0;
}

uint32_t ModuleRtpRtcpImpl::BitrateReceivedNow()
{
  return _rtpReceiver.BitrateNow();
}

int32_t ModuleRtpRtcpImpl::IncomingAudioNTP(uint32_t audioReceivedNTPsecs,
                                            uint32_t audioReceivedNTPfrac,
                                            uint32_t audioRTCPArrivalTimeSecs,
                                            uint32_t audioRTCPArrivalTimeFrac)
{
  // The order is fixed by index: 0 and 1 hold the received NTP seconds and fraction, 2 and 3 the
  // arrival seconds and fraction. Code reading _audioNtp depends on it.
  _audioNtp[0] = audioReceivedNTPsecs;
  _audioNtp[1] = audioReceivedNTPfrac;
  _audioNtp[2] = audioRTCPArrivalTimeSecs;
  _audioNtp[3] = audioRTCPArrivalTimeFrac;
  return 0;
}

void ModuleRtpRtcpImpl::ProcessStatisticsPrint()
{
  const uint32_t now = GetTimeInMS();
  // Unsigned subtraction keeps this right when the 32-bit clock wraps: a last print at 0xFFFFFF00
  // and a now of 0x00000300 differ by 0x400, or 1024 ms, so the line is printed.
  if (now - _lastStatPrintTime < kStatisticsPrintIntervalMs) {
    return;
  }
  if (_channelType == 0) {
    uint8_t keyRate = 0;
    uint8_t deltaRate = 0;
    uint8_t nrdRate = 0;
    // The call hands back three rates at once; nrdRate is needed as an argument but is not part of
    // the trace line.
    _rtpSender.GetFECCodeRate(kVieStatusCurrent, keyRate, deltaRate, nrdRate);
    uint8_t filterLoss = 0;
    uint8_t contiLoss = 0;
    _rtpSender.GetFECChoiceCause(filterLoss, contiLoss);
    LVX_TRACE(kTraceInfo, _id,
              "Enc_Status:SendBytes:%d SendPackets=%d SendBitrate=%d KeyFrameFecRate=%d "
              "NonKeyFrameFecRate=%d FilterLoss=%d ContiLoss=%d",
              _rtpSender.Bytes(), _rtpSender.Packets(kVieStatusCurrent),
              _rtpSender.BitrateLast(kVieStatusCurrent) / 1000, keyRate, deltaRate, filterLoss,
              contiLoss);
  }
  // Updated for each channel type, also when nothing was printed, so the interval runs the same
  // way on all of them.
  _lastStatPrintTime = now;
}

// Recording: the mode stays 3, so nothing is ever recorded.

int32_t ModuleRtpRtcpImpl::SetRecordCodecInfo(const VideoCodec &codec)
{
  CriticalSectionScoped lock(_csRecord);
  // The codec is copied under _csRecord, the lock that RecordOutgoingData takes as well.
  _recordCodec = codec;
  return 0;
}

int32_t ModuleRtpRtcpImpl::RecordOutgoingData(FrameType, int8_t, uint32_t, const uint8_t *,
                                              uint32_t)
{
  CriticalSectionScoped lock(_csRecord);
  // The frame arguments are ignored; the call merely drops a pending image. Deleting null is
  // harmless, and clearing the pointer keeps the next call from freeing the same image twice.
  delete _pendingRawImage;
  _pendingRawImage = nullptr;
  return 0;
}

int32_t ModuleRtpRtcpImpl::TranmistRawImage(const RawImage &)
{
  return 0;
}

// Zero tells the caller that recording asks for no key frame.
int32_t ModuleRtpRtcpImpl::IsRecordNeedIDR()
{
  return 0;
}

}  // namespace lvx_engine
