// The channel's statistics: most questions go on to the RTP/RTCP module, the
// coding module or the sender; the sent-RTCP figures and the receive record
// are composed here.
#include <string.h>

#include "lvx_v_dec_chr.h"
#include "lvx_v_engine_records.h"
#include "lvx_v_rtprtcp_chr.h"
#include "lvx_v_session_info.h"
#include "vcm_frame_count.h"
#include "vie_channel.h"
#include "vie_receiver.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Record sizes in 32-bit words. The receive record is composed by word index, so the asserts below
// stop the build when a structure changes size, for example when the 28-word record is no longer
// 112 bytes. Fields that merely swap places keep the size and are not caught; the index table in
// GetChrRcvRtpRtcpStatistics must then be changed by hand.
constexpr size_t kRecordWords = 28;
constexpr size_t kReceiverWords = 12;
constexpr size_t kModuleWords = 10;
constexpr size_t kJitterBufferWords = 6;
static_assert(sizeof(LVX_V_DEC_CHR_RTPRTCP_STATISTICS) == kRecordWords * 4, "record words");
static_assert(sizeof(LVX_V_DEC_CHR_VIE_RCV_STATISTICS) == kReceiverWords * 4, "receiver words");
static_assert(sizeof(LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS) == kModuleWords * 4, "module words");
static_assert(sizeof(LVX_V_DEC_CHR_JB_STATISTICS) == kJitterBufferWords * 4, "jitter-buffer words");

// A record seen as the 32-bit words it is made of.
template <size_t kWords, typename Record>
void ToWords(const Record &record, uint32_t (&words)[kWords])
{
  static_assert(sizeof(Record) == kWords * 4, "word count");
  // Copying the bytes avoids reading a structure through a uint32_t pointer, which the aliasing
  // rules forbid. kWords is deduced from the array, so an array of the wrong length fails to
  // compile.
  memcpy(words, &record, sizeof(record));
}

}  // namespace

// Reports how the peer receives this channel's stream, taken from its last RTCP report. Without an
// RTP module or a report it answers 0 and leaves the outputs untouched, so the caller should
// initialize them. When only the round-trip time is missing it answers -1 with the other outputs
// already filled.
int32_t ViEChannel::GetSendRtcpStatistics(uint16_t &fractionLost, uint32_t &cumulativeLost,
                                          uint32_t &extendedMax, uint32_t &jitterSamples,
                                          int32_t &rttMs, uint8_t &resiLoss, uint16_t &maxContiLoss,
                                          uint8_t &resiFrameLoss)
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  const uint32_t remoteSSRC = _rtpRtcp->RemoteSSRC();
  RTCPReportBlock report = {};
  RTCPExtendedReportBlock extended = {};
  if (_rtpRtcp->RemoteRTCPStat(remoteSSRC, &report, &extended) != 0) {
    return 0;
  }
  cumulativeLost = report.cumulativeLost;
  extendedMax = report.extendedHighSeqNum;
  // Between two calls the loss is measured over what the peer saw since the
  // last one; with no new sequence numbers the peer's own byte stands.
  if (extendedMax == _lastExtendedMax) {
    fractionLost = report.fractionLost;
  } else {
    // The share is scaled to 0..255 and rounded down. If the cumulative loss went from 10 to 15
    // while the highest sequence number went from 1000 to 1100, the result is 5 * 255 / 100 = 12,
    // about five percent.
    fractionLost = static_cast<uint8_t>(((cumulativeLost - _lastCumulativeLost) * 255u) /
                                        (extendedMax - _lastExtendedMax));
    // Moving the baseline makes each call that sees progress start a new interval. The baseline
    // belongs to the channel, so two callers polling it shorten each other's intervals.
    _lastCumulativeLost = cumulativeLost;
    _lastExtendedMax = extendedMax;
  }
  jitterSamples = report.jitter;
  resiLoss = extended.residualPacketLoss;
  maxContiLoss = extended.lostWithinOneFrame;
  resiFrameLoss = extended.residualFrameLoss;
  uint16_t rtt = 0;
  if (!RemoteRtt(remoteSSRC, rtt)) {
    LVX_TRACE(kTraceError, TraceId(), "Could not get RTT");
    return -1;
  }
  rttMs = rtt;
  return 0;
}

// The counterpart of GetSendRtcpStatistics, with figures from the module's own receive statistics
// instead of the peer's report. It keeps no baseline; the loss fraction is passed on as the module
// gives it.
int32_t ViEChannel::GetReceivedRtcpStatistics(uint16_t &fractionLost, uint32_t &cumulativeLost,
                                              uint32_t &extendedMax, uint32_t &jitterSamples,
                                              int32_t &rttMs, uint8_t &resiLoss,
                                              uint16_t &maxContiLoss, uint8_t &resiFrameLoss)
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  uint8_t fraction = 0;
  RTCPExtendedReportBlock extended = {};
  const int32_t status = _rtpRtcp->StatisticsRTP(fraction, cumulativeLost, extendedMax,
                                                 jitterSamples, &extended, nullptr);
  // These four are copied before the status is tested, so they are overwritten even when the
  // module fails, with zeros if it wrote nothing. The failure itself is answered with 0, and rttMs
  // is then left unset.
  fractionLost = fraction;
  resiLoss = extended.residualPacketLoss;
  maxContiLoss = extended.lostWithinOneFrame;
  resiFrameLoss = extended.residualFrameLoss;
  if (status != 0) {
    return 0;
  }
  const uint32_t remoteSSRC = _rtpRtcp->RemoteSSRC();
  uint16_t rtt = 0;
  if (!RemoteRtt(remoteSSRC, rtt)) {
    LVX_TRACE(kTraceError, TraceId(), "Could not get RTT remoteSSRC%d", remoteSSRC);
    return -1;
  }
  rttMs = rtt;
  return 0;
}

// Asks for all four round-trip figures but hands back only the current one. It does not test
// _rtpRtcp, so each caller has to do that first.
bool ViEChannel::RemoteRtt(uint32_t remoteSSRC, uint16_t &rtt) const
{
  uint16_t average = 0;
  uint16_t minimum = 0;
  uint16_t maximum = 0;
  return _rtpRtcp->RTT(remoteSSRC, &rtt, &average, &minimum, &maximum) == 0;
}

// A result of 0 can mean no module, a failed query or a measured 0; the caller cannot tell them
// apart. The receive record relies on this to get a plain number.
uint16_t ViEChannel::GetRtt() const
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  const uint32_t remoteSSRC = _rtpRtcp->RemoteSSRC();
  uint16_t rtt = 0;
  if (!RemoteRtt(remoteSSRC, rtt)) {
    LVX_TRACE(kTraceError, TraceId(), "Could not get RTT remoteSSRC%d", remoteSSRC);
    return 0;
  }
  return rtt;
}

uint32_t ViEChannel::GetJitter() const
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  uint8_t fraction = 0;
  uint32_t cumulative = 0;
  uint32_t extendedMax = 0;
  uint32_t jitter = 0;
  RTCPExtendedReportBlock extended = {};
  // The query delivers all its figures at once; the others go into locals and are dropped. As with
  // GetRtt, failure gives 0.
  if (_rtpRtcp->StatisticsRTP(fraction, cumulative, extendedMax, jitter, &extended, nullptr) != 0) {
    return 0;
  }
  return jitter;
}

int32_t ViEChannel::GetRtpStatistics(VieStatusType type, uint32_t &packetsSent,
                                     uint32_t &bytesReceived, uint32_t &packetsReceived)
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->DataCountersRTP(type, &packetsSent, &bytesReceived, &packetsReceived);
}

int32_t ViEChannel::GetSendStatus(VieStatusType /*type*/, _LVX_V_ENC_STATISTICS * /*stats*/)
{
  return 0;
}

int32_t ViEChannel::GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats)
{
  // Without a module the record keeps what the caller put into it, and the answer is still 0.
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->GetChrSndRTPRTCPStatistics(stats);
  }
  return 0;
}

// Words 24 and 25 stay as the caller set them.
int32_t ViEChannel::GetChrRcvRtpRtcpStatistics(LVX_V_DEC_CHR_RTPRTCP_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no receive record");
    return -1;
  }
  // The three source records start zeroed, so a source that supplies nothing contributes zeros.
  // Without an RTP module this concerns words 11, 13 to 16, 20, 22 and 23, while GetJitter and
  // GetRtt give 0 for words 0 and 1.
  LVX_V_DEC_CHR_VIE_RCV_STATISTICS receiverRecord = {};
  _vieReceiver->GetChrVieRcvStatistics(&receiverRecord);
  LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS moduleRecord = {};
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->GetChrRcvRtpRtcpSpecialStatistics(&moduleRecord);
  }
  LVX_V_DEC_CHR_JB_STATISTICS jitterBufferRecord = {};
  _vcm->GetChrJBStatistics(&jitterBufferRecord);

  uint32_t receiver[kReceiverWords];
  uint32_t module[kModuleWords];
  uint32_t jitterBuffer[kJitterBufferWords];
  uint32_t words[kRecordWords];
  ToWords(receiverRecord, receiver);
  ToWords(moduleRecord, module);
  ToWords(jitterBufferRecord, jitterBuffer);
  // The caller's record is loaded first because the final memcpy writes back all 28 words; without
  // this, words 24 and 25 would be overwritten with uninitialized data.
  ToWords(*stats, words);

  words[0] = GetJitter();
  words[1] = GetRtt();
  // The two receiver blocks change places: its words 4 to 7 become 2 to 5, and its words 0 to 3
  // become 6 to 9.
  memcpy(&words[2], &receiver[4], 4 * sizeof(uint32_t));
  memcpy(&words[6], &receiver[0], 4 * sizeof(uint32_t));
  words[10] = receiver[8];
  words[11] = module[4];
  words[12] = receiver[10];
  // Module words 0 to 3 become 13 to 16. Not every source word is used: receiver word 11, module
  // words 5 and 9 and jitter-buffer word 1 have no place in the record.
  memcpy(&words[13], &module[0], 4 * sizeof(uint32_t));
  words[17] = jitterBuffer[0];
  words[18] = jitterBuffer[2];
  words[19] = jitterBuffer[3];
  words[20] = module[8];
  words[21] = receiver[9];
  words[22] = module[6];
  words[23] = module[7];
  words[26] = jitterBuffer[4];
  words[27] = jitterBuffer[5];
  memcpy(stats, words, sizeof(words));
  return 0;
}

int32_t ViEChannel::GetNetBandWidth(uint32_t &bandwidth)
{
  // Here and in GetNtpInfo a missing module leaves the outputs unchanged while the answer is 0, so
  // a 0 does not prove that a value was written.
  if (_rtpRtcp != nullptr) {
    bandwidth = _rtpRtcp->NetBandWidth();
  }
  return 0;
}

int32_t ViEChannel::ReceiveCodecStatistics(uint32_t &numKeyFrames, uint32_t &numDeltaFrames)
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  VCMFrameCount frameCount = {};
  const int32_t result = _vcm->ReceivedFrameCount(frameCount);
  // The counts are stored whatever the result says; if the coding module filled in nothing they
  // are 0.
  numKeyFrames = frameCount.numKeyFrames;
  numDeltaFrames = frameCount.numDeltaFrames;
  return result;
}

int32_t ViEChannel::GetFecRate(VieStatusType type, uint8_t &keyFrameCodeRate,
                               uint8_t &deltaFrameCodeRate, uint8_t &nrdFrameCodeRate)
{
  // The getters from here on that ask only the module share this rule: no module means 0 with the
  // outputs untouched, otherwise the module's own result is returned.
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetFECCodeRate(type, keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate);
}

int32_t ViEChannel::GetFECChoiceCause(uint8_t &loss, uint8_t &lossNumber)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetFECChoiceCause(loss, lossNumber);
}

int32_t ViEChannel::GetSendBitrate(uint32_t &bitrate, VieStatusType type)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetSendBitrate(bitrate, type);
}

int32_t ViEChannel::GetRecvBitrate(uint32_t &bitrate, uint32_t &frameRate)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetRecvBitrate(bitrate, frameRate);
}

int32_t ViEChannel::GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp)
{
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->GetNtpInfo(ntpSecs, ntpFrac, rtpTimestamp);
  }
  return 0;
}

// The byte count comes back twice, through the reference and as the return value, so the return
// value is no status code.
uint32_t ViEChannel::GetBytesLeft(VieStatusType type, uint32_t &bytesLeft)
{
  bytesLeft = _vieSender->GetBytesLeft(type);
  return bytesLeft;
}

int32_t ViEChannel::GetSenderSessionTimeInterval(uint32_t &senderTimeInterval)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetSenderSessionTimeInterval(senderTimeInterval);
}

int32_t ViEChannel::GetRecvSessionTimeInterval(uint32_t &recvTimeInterval)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetRecvSessionTimeInterval(recvTimeInterval);
}

int32_t ViEChannel::GetSenderSessionInfo(uint32_t session, STRU_SESSION_SEND_INFO &sessionInfo)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetSenderSessionInfo(session, sessionInfo);
}

int32_t ViEChannel::GetRecvSessionInfo(uint32_t session, STRU_SESSION_RECV_INFO &sessionInfo)
{
  // The record is filled from two sources. The coding module's raw bit rate is fetched before the
  // module test, so it is asked for even when there is no RTP module to fill in the rest.
  _vcm->GetSessionRxBrRaw(session, sessionInfo.usRxBrRaw);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->GetRecvSessionInfo(session, sessionInfo);
}

}  // namespace lvx_engine
