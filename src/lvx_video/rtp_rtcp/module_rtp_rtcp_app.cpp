// The engine's three "XJGG" APP reports: composing and requesting the
// extended receiver report, the jitter report and the network-state estimate,
// and acting on the ones a peer sends.
#include <string.h>

#include "critical_section_scoped.h"
#include "module_rtp_rtcp_impl.h"
#include "module_rtp_rtcp_peers.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::AssignUWord16ToBuffer;
using ModuleRTPUtility::BufferToUWord16;
using ModuleRTPUtility::GetTimeInMS;

namespace {

const uint32_t kAppName = 0x584A4747;  // "XJGG"
const uint8_t kAppExtendRR = 20;
const uint8_t kAppNetState = 15;
const uint8_t kAppJitter = 10;
const uint16_t kAppBlockLength = 8;
const uint32_t kMinJitterReportGapMs = 300;
const uint32_t kImmediateReportGapMs = 200;

// Low octet first, unlike the big-endian fields of the other two reports: 300 (0x012C) is stored
// as 2C 01. Only the low 16 bits are kept, so a value has to lie in 0..65535 to come back
// unchanged from GetLE16.
void PutLE16(uint8_t *buffer, int32_t value)
{
  buffer[0] = static_cast<uint8_t>(value);
  buffer[1] = static_cast<uint8_t>(value >> 8);
}

// The octets are combined as unsigned values, so the result lies in 0..65535 and is never
// negative.
int32_t GetLE16(const uint8_t *buffer)
{
  return buffer[0] | (buffer[1] << 8);
}

}  // namespace

int32_t ModuleRtpRtcpImpl::SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name,
                                                          const uint8_t *data, uint16_t length)
{
  // Held over both the choice of the sender and its use, so the sender in use is picked and
  // written to as one step.
  CriticalSectionScoped lock(_csRtcpSend);
  return RtcpSenderInUse().SetApplicationSpecificData(subType, name, data, length);
}

// Sends a report in two steps: the block is stored in the RTCP sender first, then an RTCP packet
// with the APP flag is requested. The order matters, since the send has to find the new block. The
// block must hold 8 octets, because the length passed on is fixed.
void ModuleRtpRtcpImpl::RequestAppReport(uint8_t subType, const uint8_t block[8])
{
  SetRTCPApplicationSpecificData(subType, kAppName, block, kAppBlockLength);
  CriticalSectionScoped lock(_csRtcpSend);
  RtcpSenderInUse().SendRTCP(kRtcpAppFlag, 0, nullptr, 0, 0, ChannelNumber());
}

// Takes the receiver statistics and lays them out as OnReceivedAPPReport reads them: octet 1
// residual packet loss, 2 residual frame loss, 3 to 5 the losses within one, two and three frames,
// 6 and 7 the received bit rate. Octet 0 is unused.
void ModuleRtpRtcpImpl::SendExtendRRAPPReport()
{
  RTCPExtendedReportBlock record;
  // The result of the statistics call is not checked, so clearing the record first makes any field
  // it leaves alone go out as 0 instead of as stack contents.
  memset(&record, 0, sizeof(record));
  ExtendRtcpReportBlockStatistics(&record, _id & 0xFFFF);
  LVX_TRACE(kTraceInfo, _id,
            "#RTP extention# send RTCP APP_extendRR!!resiLoss %u resiFrameLoss %u         "
            "MaxContiloss %u RecvBitrate %u lostPktIn2Frm %d lostPktIn3Frm %d",
            record.residualPacketLoss, record.residualFrameLoss, record.lostWithinOneFrame,
            record.receivedBitrate, record.lostWithinTwoFrames, record.lostWithinThreeFrames);
  uint8_t block[kAppBlockLength] = {0,
                                    record.residualPacketLoss,
                                    record.residualFrameLoss,
                                    static_cast<uint8_t>(record.lostWithinOneFrame),
                                    static_cast<uint8_t>(record.lostWithinTwoFrames),
                                    static_cast<uint8_t>(record.lostWithinThreeFrames),
                                    0,
                                    0};
  AssignUWord16ToBuffer(block + 6, record.receivedBitrate);
  RequestAppReport(kAppExtendRR, block);
}

// Reports what the receiver read from the RTP header extension. Octet 1 is the loss rate, followed
// by jitter, audio and video bandwidth as big-endian words at 2, 4 and 6; the peer hands these to
// triggerBandWidthEstimateByRTP.
void ModuleRtpRtcpImpl::SendJitterAPPReport()
{
  uint8_t lossrate = 0;
  uint16_t jitter = 0;
  uint16_t audio = 0;
  uint16_t video = 0;
  // A failed lookup does not hold the report back; it goes out with all four values at 0.
  if (GetRTPExtendHeader(lossrate, jitter, audio, video) != 0) {
    lossrate = 0;
    jitter = audio = video = 0;
  }
  LVX_TRACE(kTraceInfo, _id,
            "#RTP extention# send RTCP appitem!!get lossrate %u jitter %u AudioBW %u VideoBW %u",
            lossrate, jitter, audio, video);
  uint8_t block[kAppBlockLength] = {0, lossrate, 0, 0, 0, 0, 0, 0};
  AssignUWord16ToBuffer(block + 2, jitter);
  AssignUWord16ToBuffer(block + 4, audio);
  AssignUWord16ToBuffer(block + 6, video);
  RequestAppReport(kAppJitter, block);
}

void ModuleRtpRtcpImpl::SendNewEstNetState(int32_t state, int32_t lost, int32_t recBitrate,
                                           int32_t maxRecBitrate)
{
  LVX_TRACE(kTraceWarning, _id, "state:%d, lost:%d, recBitrate:%d, maxRecBitrate:%d ", state, lost,
            recBitrate, maxRecBitrate);
  // Four little-endian words fill all 8 octets, so the block needs no clearing first. The peer
  // must read them with GetLE16 in the same order.
  uint8_t block[kAppBlockLength];
  PutLE16(block, state);
  PutLE16(block + 2, lost);
  PutLE16(block + 4, recBitrate);
  PutLE16(block + 6, maxRecBitrate);
  RequestAppReport(kAppNetState, block);
}

// Returns 1 when an immediate report may go out now and records that time. The first call is
// allowed, later ones only after more than 200 ms: with the last at 1000, a call at 1200 gets 0
// and one at 1201 gets 1.
int32_t ModuleRtpRtcpImpl::CanSendImmediateRTCPRR(uint32_t now)
{
  int32_t allowed = 0;
  // A stored time of 0 stands for "no report yet".
  if (_lastImmediateAppTime == 0) {
    LVX_TRACE(kTraceInfo, _id, "#RTP extention# first send app rtcp report at time %u", now);
    allowed = 1;
    _lastImmediateAppTime = now;
  } else if (now - _lastImmediateAppTime > kImmediateReportGapMs) {
    LVX_TRACE(kTraceInfo, _id, "#RTP extention# lasttime %u now %u", _lastImmediateAppTime, now);
    allowed = 1;
    _lastImmediateAppTime = now;
  }
  // The millisecond clock passed 2^31 before and has since wrapped.
  if (now <= 0x7FFFFFFE && static_cast<int32_t>(_lastImmediateAppTime) < 0) {
    LVX_TRACE(kTraceInfo, _id, "#RTP extention# lasttime %lld now %lld",
              static_cast<long long>(static_cast<int32_t>(_lastImmediateAppTime)),
              static_cast<long long>(now));
    // Has an effect only when the gap test has not already stored now. Example: last 0xFFFFFFF0
    // and now 0x00000010 are just 32 ms apart, yet the wrap lets the report through.
    allowed = 1;
    _lastImmediateAppTime = now;
  }
  // Cleared on every call, also when the answer is 0, so a request made through ExtendRTPNextFrame
  // lasts until the next check at most.
  _extendRtpNextFrame = 0;
  return allowed;
}

// Dispatches on the subtype after checking the name. Reports under another name are traced and
// dropped, and unknown subtypes are ignored silently.
void ModuleRtpRtcpImpl::OnReceivedAPPReport(uint8_t subType, uint32_t name, uint16_t length,
                                            const uint8_t *data)
{
  if (name != kAppName) {
    LVX_TRACE(kTraceInfo, _id, "#RTP extention# can not identify app report!type %u name %u",
              subType, name);
    return;
  }
  // The branches read up to octet 7, so each tests this before touching data.
  const bool whole = length == kAppBlockLength && data != nullptr;
  if (subType == kAppExtendRR) {
    const uint32_t sendBitrate = BitrateSent();
    if (!whole) {
      LVX_TRACE(kTraceError, _id,
                "#RTP extention# app report length(%d) is wrong!!!!type %u name %u", length,
                kAppExtendRR, name);
      return;
    }
    const uint32_t receivedBitrate = static_cast<uint32_t>(BufferToUWord16(data + 6)) * 1000;
    LVX_TRACE(kTraceInfo, _id,
              "#RTP extention# Handle app report extend RTCP!lostNum %d lostNumIn2Frm %d "
              "lostNumIn3Frm %d RemoteReceivedBitrate %d",
              data[3], data[4], data[5], receivedBitrate);
    // The argument order differs from the wire order: residual frame loss, octet 2, comes after
    // the three loss counts.
    _bandwidthManagement.UpdateAPPEtendRRAndSendBitrate(sendBitrate, data[1], data[3], data[4],
                                                        data[5], data[2], receivedBitrate);
  } else if (subType == kAppNetState) {
    // A block of the wrong size is dropped here without a trace record, unlike in the other two
    // branches.
    if (whole) {
      ReceiveNewEstNetState(GetLE16(data), GetLE16(data + 2), GetLE16(data + 4), GetLE16(data + 6));
    }
  } else if (subType == kAppJitter) {
    if (!whole) {
      LVX_TRACE(kTraceError, _id,
                "#RTP extention# app report length(%d) is wrong!!!!type %u name %u", length,
                kAppJitter, name);
      return;
    }
    const uint16_t jitter = BufferToUWord16(data + 2);
    const uint16_t audio = BufferToUWord16(data + 4);
    const uint16_t video = BufferToUWord16(data + 6);
    LVX_TRACE(kTraceInfo, _id,
              "#RTP extention# jitter app report!reserve %u lossrate %u jitter %u AudioBW %u "
              "VideoBW %u",
              data[0], data[1], jitter, audio, video);
    triggerBandWidthEstimateByRTP(data[1], jitter, audio, video);
  }
}

// Combines two sources: bit rate and loss come from the peer's state report by way of the sender
// estimator, while round-trip time and residual losses come from a bandwidth round. The mix is
// then relayed as a net-state change.
void ModuleRtpRtcpImpl::ReceiveNewEstNetState(int32_t state, int32_t lost, int32_t recBitrate,
                                              int32_t maxRecBitrate)
{
  LVX_TRACE(kTraceWarning, _id, "state:%d, lost:%d, recBitrate:%d, maxRecBitrate:%d ", state, lost,
            recBitrate, maxRecBitrate);
  _senderBitrateEstimator.reciveNetState(state, lost, recBitrate, maxRecBitrate);
  const int32_t newEstimate = _senderBitrateEstimator.getCurBitrate();
  LVX_TRACE(kTraceWarning, _id, "new est bitrate:%d, curSendBit:%u", newEstimate,
            BitrateSent() / 1000);

  NetEstimate estimate;
  // Has to run before the assignments below, because it fills the bit rate and loss too and would
  // overwrite the peer's figures. Its result is not checked.
  BandwidthRound(estimate);
  // The estimator counts in kbit/s and the relay in bit/s: 800 becomes 800000.
  estimate.bitrate = static_cast<uint32_t>(newEstimate) * 1000;
  // The peer's percentage, kept to 0..100 so that heavy loss cannot wrap to light.
  const int32_t lostPercent = lost < 0 ? 0 : (lost > 100 ? 100 : lost);
  // Scales the percentage to the 0..255 fraction, rounding down: 40 gives 102, 5 gives 12.
  estimate.fractionLost = static_cast<uint8_t>(lostPercent * 255 / 100);
  estimate.bitrate = TmmbrBitrateOfDefaultModule(estimate.bitrate);
  ChangeNetParametesByNewEstimatedBW2(
      estimate.bitrate, estimate.fractionLost, estimate.rtt, estimate.avgResiPacketLoss,
      estimate.maxContiLoss, estimate.lostIn2Frm, estimate.lostIn3Frm, estimate.avgResiFrameLoss);
}

// Feeds a peer's jitter report to the bandwidth manager and passes any new bit rate on to the
// default module's encoder. Returns 0 whether or not the report was used.
int32_t ModuleRtpRtcpImpl::triggerBandWidthEstimateByRTP(uint8_t lossrate, uint16_t delay,
                                                         uint16_t receivedAudio,
                                                         uint16_t receivedVideo)
{
  const uint32_t now = GetTimeInMS();
  const uint32_t elapsed = now - _lastRtpExtTrigger;
  // A report 300 ms after the last accepted one is still refused, one at 301 ms is taken. A loss
  // rate of 255 or a delay of 0xFFFF also rules it out. Refused reports leave _lastRtpExtTrigger
  // alone, so they do not extend the wait.
  if (elapsed <= kMinJitterReportGapMs || lossrate == 255 || delay == 0xFFFF) {
    LVX_TRACE(kTraceInfo, _id,
              "#RTP extention#! trigger failed!time internal %d lossrate %u delay %u", elapsed,
              lossrate, delay);
    return 0;
  }
  uint32_t newBitrate = 0;
  _bandwidthManagement.UpdateRTPExtendInfo(lossrate, delay, receivedAudio, receivedVideo,
                                           newBitrate);
  // The value stays 0 unless the manager sets it, and 0 means that the encoder keeps its rate.
  if (newBitrate != 0) {
    Peers defaultModule;
    TakeDefaultModule(defaultModule);
    if (!defaultModule.Empty()) {
      static_cast<ModuleRtpRtcpPrivate *>(defaultModule.First())->changeEncBitrateOnly(newBitrate);
    }
  }
  _lastRtpExtTrigger = now;
  LVX_TRACE(kTraceInfo, _id,
            "#RTP extention#! trigger success!lossrate %d delay %d recvAudio %d recvVideo %d "
            "newbitrate %u",
            lossrate, delay, receivedAudio, receivedVideo, newBitrate);
  return 0;
}

void ModuleRtpRtcpImpl::ExtendRTPNextFrame(int32_t flag)
{
  _extendRtpNextFrame = flag;
}

void ModuleRtpRtcpImpl::EnableFeedbackReceivedBitrateBYAPP(int32_t enable)
{
  // The two ways of reporting exclude each other: turning the APP report on turns the RTCP
  // sender's own extended report off, hence the negation.
  _extendRRByApp = enable;
  CriticalSectionScoped lock(_csRtcpSend);
  RtcpSenderInUse().ExtendRtcpReport(!enable);
}

// Reads from this module's own receiver when no others are registered, otherwise from the one
// registered under key 0. Returns -1 without touching the outputs if that key is missing, so
// callers must set their own defaults.
int32_t ModuleRtpRtcpImpl::GetRTPExtendHeader(uint8_t &lossrate, uint16_t &jitter,
                                              uint16_t &audioBandwidth, uint16_t &videoBandwidth)
{
  // Held until the receiver has answered, not just for the lookup, so the entry found stays
  // registered while it is used, as long as changes to the map take the same lock.
  CriticalSectionScoped lock(_csReceivers);
  if (_rtpReceivers.Size() == 0) {
    return _rtpReceiver.GetRTPExtendHeader(lossrate, jitter, audioBandwidth, videoBandwidth);
  }
  MapItem *item = _rtpReceivers.Find(0);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id,
              "RTP extention!Could not find decode channel connect with encode channel(%d)",
              _id & 0xFFFF);
    return -1;
  }
  return static_cast<RTPReceiver *>(item->GetItem())
      ->GetRTPExtendHeader(lossrate, jitter, audioBandwidth, videoBandwidth);
}

}  // namespace lvx_engine
