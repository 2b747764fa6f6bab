// Operations that hand the call to one of the module's own parts and return
// its result.
#include "module_rtp_rtcp_impl.h"

#include "trace.h"

namespace lvx_engine {

// To the RTP sender.

int32_t ModuleRtpRtcpImpl::RegisterSendPayload(const char payloadName[32], int8_t payloadType,
                                               uint32_t frequency, uint8_t channels, uint32_t rate)
{
  // The name is formatted with %s before the sender sees it, so the caller has to pass a
  // terminated string; the [32] in the parameter is only a pointer to the compiler and checks no
  // length.
  LVX_TRACE(kTraceDebug, _id, "RegisterSendPayload(payloadName:%s payloadType:%d)", payloadName,
            payloadType);
  return _rtpSender.RegisterPayload(payloadName, payloadType, frequency, channels, rate);
}

// An int8_t covers the whole 7-bit RTP payload type range, 0 to 127. A negative argument is not
// filtered here, so what becomes of it shows only in the sender's result.
int32_t ModuleRtpRtcpImpl::DeRegisterSendPayload(int8_t payloadType)
{
  LVX_TRACE(kTraceDebug, _id, "DeRegisterSendPayload(%d)", payloadType);
  return _rtpSender.DeRegisterSendPayload(payloadType);
}

int8_t ModuleRtpRtcpImpl::SendPayloadType()
{
  LVX_TRACE(kTraceDebug, _id, "SendPayloadType()");
  return _rtpSender.SendPayloadType();
}

uint32_t ModuleRtpRtcpImpl::StartTimestamp()
{
  LVX_TRACE(kTraceDebug, _id, "StartTimestamp()");
  return _rtpSender.StartTimestamp();
}

// Neither argument is checked here; what force changes is decided by the RTP sender, and its
// return value is the caller's only answer.
int32_t ModuleRtpRtcpImpl::SetStartTimestamp(uint32_t timestamp, bool force)
{
  LVX_TRACE(kTraceDebug, _id, "SetStartTimestamp(%u, %d)", timestamp, force);
  return _rtpSender.SetStartTimestamp(timestamp, force);
}

// RTP sequence numbers are 16 bits wide and wrap, so 65535 is followed by 0. Order two of them by
// their wrapped difference, not by plain size.
uint16_t ModuleRtpRtcpImpl::SequenceNumber()
{
  LVX_TRACE(kTraceDebug, _id, "SequenceNumber()");
  return _rtpSender.SequenceNumber();
}

int32_t ModuleRtpRtcpImpl::SetSequenceNumber(uint16_t seq)
{
  LVX_TRACE(kTraceDebug, _id, "SetSequenceNumber(%d)", seq);
  return _rtpSender.SetSequenceNumber(seq);
}

// The constructor and InitSender copy this same value into the RTCP sender, and InitSender into
// the RTCP receiver too, so that RTP packets and RTCP reports name one source.
uint32_t ModuleRtpRtcpImpl::SSRC()
{
  LVX_TRACE(kTraceDebug, _id, "SSRC()");
  return _rtpSender.SSRC();
}

// The array parameter is a plain pointer to the compiler, so the caller must really supply room
// for kRtpCsrcSize entries.
int32_t ModuleRtpRtcpImpl::CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize])
{
  LVX_TRACE(kTraceDebug, _id, "CSRCs()");
  return _rtpSender.CSRCs(arrOfCSRC);
}

uint32_t ModuleRtpRtcpImpl::PacketCountSent()
{
  LVX_TRACE(kTraceDebug, _id, "PacketCountSent()");
  return _rtpSender.SendPacketsNum();
}

uint32_t ModuleRtpRtcpImpl::ByteCountSent()
{
  LVX_TRACE(kTraceDebug, _id, "ByteCountSent()");
  return _rtpSender.Bytes();
}

int32_t ModuleRtpRtcpImpl::SetSendingMediaStatus(bool sending)
{
  LVX_TRACE(kTraceDebug, _id, "SetSendingMediaStatus(%d)", sending);
  // No status of the sender is passed on, so the 0 below means that the request was delivered, not
  // that media is flowing.
  _rtpSender.SetSendingMediaStatus(sending);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetCVO(int32_t *enable)
{
  LVX_TRACE(kTraceDebug, _id, "GetCVO()");
  return _rtpSender.GetCVO(enable);
}

uint16_t ModuleRtpRtcpImpl::MaxPayloadLength()
{
  LVX_TRACE(kTraceDebug, _id, "MaxPayloadLength()");
  return _rtpSender.MaxPayloadLength();
}

int32_t ModuleRtpRtcpImpl::SetStorePacketsStatus(bool enable, uint16_t numberToStore)
{
  LVX_TRACE(kTraceDebug, _id, "SetStorePacketsStatus(%d, %u)", enable, numberToStore);
  return _rtpSender.SetStorePacketsStatus(enable, numberToStore);
}

RtpVideoCodecTypes ModuleRtpRtcpImpl::SendVideoCodec()
{
  LVX_TRACE(kTraceDebug, _id, "SendVideoCodec()");
  return _rtpSender.VideoCodecType();
}

// The payload types are uint8_t here but int8_t in RegisterSendPayload; values up to 127 convert
// between the two unchanged.
int32_t ModuleRtpRtcpImpl::SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED,
                                               uint8_t payloadTypeFEC)
{
  LVX_TRACE(kTraceDebug, _id, "SetGenericFECStatus(%d, %u, %u)", enable, payloadTypeRED,
            payloadTypeFEC);
  return _rtpSender.SetGenericFECStatus(enable, payloadTypeRED, payloadTypeFEC);
}

int32_t ModuleRtpRtcpImpl::SetGenericSECStatus(int32_t enable, FECMethod method,
                                               uint32_t enableMultiFrame)
{
  LVX_TRACE(kTraceDebug, _id, "SetGenericSECStatus(%d, %d, %u)", enable, method, enableMultiFrame);
  return _rtpSender.SetGenericSECStatus(enable, method, enableMultiFrame);
}

int32_t ModuleRtpRtcpImpl::ChangeSECFactor(int32_t factor)
{
  LVX_TRACE(kTraceDebug, _id, "ChangeSECFactor(%d)", factor);
  return _rtpSender.ChangeSECFactor(factor);
}

int32_t ModuleRtpRtcpImpl::SetArqMaxStorePktTime(uint16_t time)
{
  LVX_TRACE(kTraceDebug, _id, "SetArqMaxStorePktTime(%u)", time);
  return _rtpSender.SetArqMaxStorePktTime(time);
}

// The three rates are outputs for the chosen type. This method gives them no default, so a caller
// that reads them after a failure should have initialised them.
int32_t ModuleRtpRtcpImpl::GetFECCodeRate(VieStatusType type, uint8_t &keyFrameCodeRate,
                                          uint8_t &deltaFrameCodeRate, uint8_t &nrdFrameCodeRate)
{
  LVX_TRACE(kTraceDebug, _id, "GetFECCodeRate()");
  return _rtpSender.GetFECCodeRate(type, keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate);
}

int32_t ModuleRtpRtcpImpl::GetFECChoiceCause(uint8_t &loss, uint8_t &lossNumber)
{
  LVX_TRACE(kTraceDebug, _id, "GetFECChoiceCause()");
  return _rtpSender.GetFECChoiceCause(loss, lossNumber);
}

// The result is a fixed 0, unlike ResetReceiveDataCountersRTP, which passes on the receiver's own
// result.
int32_t ModuleRtpRtcpImpl::ResetSendDataCountersRTP()
{
  LVX_TRACE(kTraceDebug, _id, "ResetSendDataCountersRTP()");
  _rtpSender.ResetDataCounters();
  return 0;
}

// To the RTCP sender.

int32_t ModuleRtpRtcpImpl::SetCNAME(const char cName[256])
{
  // A null name is swapped for a literal in the trace alone, because formatting a null pointer
  // with %s is undefined behaviour.
  LVX_TRACE(kTraceDebug, _id, "SetCNAME(%s)", cName == nullptr ? "" : cName);
  // The caller's own pointer is handed over, null included, so accepting or refusing null is up to
  // the RTCP sender and shows in its result.
  return _rtcpSender.SetCNAME(cName);
}

int32_t ModuleRtpRtcpImpl::CNAME(char cName[256])
{
  LVX_TRACE(kTraceDebug, _id, "CNAME()");
  return _rtcpSender.CNAME(cName);
}

int32_t ModuleRtpRtcpImpl::AddMixedCNAME(uint32_t SSRC, const char cName[256])
{
  // The trace leaves the name out, so a null name is not formatted here and reaches the RTCP
  // sender as it is.
  LVX_TRACE(kTraceDebug, _id, "AddMixedCNAME(SSRC:%u)", SSRC);
  return _rtcpSender.AddMixedCNAME(SSRC, cName);
}

int32_t ModuleRtpRtcpImpl::RemoveMixedCNAME(uint32_t SSRC)
{
  LVX_TRACE(kTraceDebug, _id, "RemoveMixedCNAME(SSRC:%u)", SSRC);
  return _rtcpSender.RemoveMixedCNAME(SSRC);
}

int32_t ModuleRtpRtcpImpl::SetRTCPVoIPMetrics(const RTCPVoIPMetric *VoIPMetric)
{
  LVX_TRACE(kTraceDebug, _id, "SetRTCPVoIPMetrics()");
  return _rtcpSender.SetRTCPVoIPMetrics(VoIPMetric);
}

// The SSRC is the only handle RemoveRTCPReportBlock takes, so the caller has to remember it for as
// long as the block should stay.
int32_t ModuleRtpRtcpImpl::AddRTCPReportBlock(uint32_t SSRC, const RTCPReportBlock *receiveBlock)
{
  LVX_TRACE(kTraceDebug, _id, "AddRTCPReportBlock(SSRC:%u)", SSRC);
  return _rtcpSender.AddReportBlock(SSRC, receiveBlock);
}

int32_t ModuleRtpRtcpImpl::RemoveRTCPReportBlock(uint32_t SSRC)
{
  LVX_TRACE(kTraceDebug, _id, "RemoveRTCPReportBlock(SSRC:%u)", SSRC);
  return _rtcpSender.RemoveReportBlock(SSRC);
}

int32_t ModuleRtpRtcpImpl::AddRTCPExtendedReportBlock(
    uint32_t SSRC, const RTCPExtendedReportBlock *extendedReceiveBlock)
{
  LVX_TRACE(kTraceDebug, _id, "AddRTCPExtendedReportBlock(SSRC:%u)", SSRC);
  return _rtcpSender.AddExtendedReportBlock(SSRC, extendedReceiveBlock);
}

// Plain and extended blocks are removed through separate calls on the RTCP sender; this one asks
// for the extended block alone.
int32_t ModuleRtpRtcpImpl::RemoveRTCPExtendedReportBlock(uint32_t SSRC)
{
  LVX_TRACE(kTraceDebug, _id, "RemoveRTCPExtendedReportBlock(SSRC:%u)", SSRC);
  return _rtcpSender.RemoveExtendedReportBlock(SSRC);
}

// The answer comes from the RTCP sender, while SetSendingMediaStatus acts on the RTP sender, so
// the two states must not be taken for one another.
bool ModuleRtpRtcpImpl::Sending()
{
  LVX_TRACE(kTraceDebug, _id, "Sending()");
  return _rtcpSender.Sending();
}

int32_t ModuleRtpRtcpImpl::SetLocalSSRC(uint32_t ssrc)
{
  LVX_TRACE(kTraceDebug, _id, "SetLocalSSRC(0x%x)", ssrc);
  // Only the RTCP sender is told. InitSender, by contrast, spreads the RTP sender's SSRC to the
  // RTCP sender and the RTCP receiver together, and running it later replaces the value set here
  // in favour of the RTP sender's.
  _rtcpSender.SetLocalSSRC(ssrc);
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRemoteSSRC(uint32_t &remoteSSRC, int32_t clear)
{
  LVX_TRACE(kTraceDebug, _id, "GetRemoteSSRC()");
  return _rtcpSender.GetRemoteSSRC(remoteSSRC, clear);
}

// To the RTP receiver.

int32_t ModuleRtpRtcpImpl::RegisterIncomingRTPCallback(RtpFeedback *incomingMessagesCallback)
{
  // TraceAddress cuts the pointer to the 32 bits that %x expects, so on a 64-bit platform the
  // traced number identifies the callback only by its low half.
  LVX_TRACE(kTraceDebug, _id, "RegisterIncomingRTPCallback(0x%x)",
            TraceAddress(incomingMessagesCallback));
  return _rtpReceiver.RegisterIncomingRTPCallback(incomingMessagesCallback);
}

int32_t ModuleRtpRtcpImpl::RegisterReceivePayload(const char payloadName[32], int8_t payloadType,
                                                  uint32_t frequency, uint8_t channels,
                                                  uint32_t rate)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterReceivePayload(payloadType:%d)", payloadType);
  return _rtpReceiver.RegisterReceivePayload(payloadName, payloadType, frequency, channels, rate);
}

int32_t ModuleRtpRtcpImpl::DeRegisterReceivePayload(int8_t payloadType)
{
  LVX_TRACE(kTraceDebug, _id, "DeRegisterReceivePayload(%d)", payloadType);
  return _rtpReceiver.DeRegisterReceivePayload(payloadType);
}

int32_t ModuleRtpRtcpImpl::RegisteredRecePT(int8_t payloadType)
{
  LVX_TRACE(kTraceDebug, _id, "RegisteredRecePT()");
  return _rtpReceiver.RegisteredRecePT(payloadType);
}

int32_t ModuleRtpRtcpImpl::ReceivePayloadType(const char payloadName[32], uint32_t frequency,
                                              uint8_t channels, int8_t *payloadType, uint32_t rate)
{
  LVX_TRACE(kTraceDebug, _id, "ReceivePayloadType()");
  return _rtpReceiver.ReceivePayloadType(payloadName, frequency, channels, payloadType, rate);
}

// The payload type is the key here and the other four are outputs, the reverse of
// ReceivePayloadType, which takes name, frequency, channels and rate and returns the type through
// its pointer.
int32_t ModuleRtpRtcpImpl::ReceivePayload(int8_t payloadType, char payloadName[32],
                                          uint32_t *frequency, uint8_t *channels, uint32_t *rate)
{
  LVX_TRACE(kTraceDebug, _id, "ReceivePayload()");
  return _rtpReceiver.ReceivePayload(payloadType, payloadName, frequency, channels, rate);
}

int32_t ModuleRtpRtcpImpl::RemotePayload(char payloadName[32], int8_t *payloadType,
                                         uint32_t *frequency, uint8_t *channels)
{
  LVX_TRACE(kTraceDebug, _id, "RemotePayload()");
  return _rtpReceiver.RemotePayload(payloadName, payloadType, frequency, channels);
}

int32_t ModuleRtpRtcpImpl::RemotePayloadType(uint8_t *payloadType)
{
  LVX_TRACE(kTraceDebug, _id, "RemotePayloadType()");
  // A null pointer is forwarded rather than answered here, so the receiver's own result for null
  // reaches the caller; the copy further down would otherwise write through it.
  if (payloadType == nullptr) {
    return _rtpReceiver.RemotePayloadType(nullptr);
  }
  // The receiver writes through an int8_t pointer while the interface offers a uint8_t one, so a
  // local bridges the two. Starting from 0 keeps the copy defined even if the receiver writes
  // nothing.
  int8_t type = 0;
  const int32_t result = _rtpReceiver.RemotePayloadType(&type);
  *payloadType = static_cast<uint8_t>(type);
  // The caller's value has been overwritten by now even when the result reports a failure, so
  // check the result first. A type of 96 arrives as 96, but -1 would arrive as 255.
  return result;
}

uint32_t ModuleRtpRtcpImpl::RemoteTimestamp()
{
  LVX_TRACE(kTraceDebug, _id, "RemoteTimestamp()");
  return _rtpReceiver.TimeStamp();
}

int32_t ModuleRtpRtcpImpl::EstimatedRemoteTimeStamp(uint32_t &timestamp)
{
  LVX_TRACE(kTraceDebug, _id, "EstimatedRemoteTimeStamp()");
  return _rtpReceiver.EstimatedRemoteTimeStamp(timestamp);
}

// This asks the receiver, where SSRC asks the sender. ProcessRtcpDecisions uses the same receiver
// value to look up the round-trip time, and InitSender passes it to the RTP sender's Init.
uint32_t ModuleRtpRtcpImpl::RemoteSSRC()
{
  LVX_TRACE(kTraceDebug, _id, "RemoteSSRC()");
  return _rtpReceiver.SSRC();
}

int32_t ModuleRtpRtcpImpl::RemoteCSRCs(uint32_t arrOfCSRC[kRtpCsrcSize])
{
  LVX_TRACE(kTraceDebug, _id, "RemoteCSRCs()");
  return _rtpReceiver.CSRCs(arrOfCSRC);
}

uint16_t ModuleRtpRtcpImpl::RemoteSequenceNumber()
{
  LVX_TRACE(kTraceDebug, _id, "RemoteSequenceNumber()");
  return _rtpReceiver.SequenceNumber();
}

int32_t ModuleRtpRtcpImpl::SSRCFilter(uint32_t &allowedSSRC)
{
  LVX_TRACE(kTraceDebug, _id, "SSRCFilter()");
  return _rtpReceiver.SSRCFilter(allowedSSRC);
}

// The switch and the SSRC travel in one call, so there is no moment at which this module has
// handed over one without the other.
int32_t ModuleRtpRtcpImpl::SetSSRCFilter(bool enable, uint32_t allowedSSRC)
{
  LVX_TRACE(kTraceDebug, _id, "SetSSRCFilter(%d, 0x%x)", enable, allowedSSRC);
  return _rtpReceiver.SetSSRCFilter(enable, allowedSSRC);
}

int32_t ModuleRtpRtcpImpl::ResetStatisticsRTP()
{
  LVX_TRACE(kTraceDebug, _id, "ResetStatisticsRTP()");
  return _rtpReceiver.ResetStatistics();
}

int32_t ModuleRtpRtcpImpl::ResetReceiveDataCountersRTP()
{
  LVX_TRACE(kTraceDebug, _id, "ResetReceiveDataCountersRTP()");
  return _rtpReceiver.ResetDataCounters();
}

RtpVideoCodecTypes ModuleRtpRtcpImpl::ReceivedVideoCodec()
{
  LVX_TRACE(kTraceDebug, _id, "ReceivedVideoCodec()");
  return _rtpReceiver.VideoCodecType();
}

int32_t ModuleRtpRtcpImpl::SetNetworkType(uint32_t type)
{
  LVX_TRACE(kTraceDebug, _id, "SetNetworkType(%u)", type);
  return _rtpReceiver.SetNetworkType(type);
}

int32_t ModuleRtpRtcpImpl::EnableStatsPktLossRateNQ(int32_t enable)
{
  LVX_TRACE(kTraceDebug, _id, "EnableStatsPktLossRateNQ(%d)", enable);
  // Nothing comes back from the receiver to the caller; the 0 below is fixed and does not confirm
  // that statistics are running.
  _rtpReceiver.EnableStatsPktLossRateNQ(enable);
  return 0;
}

int32_t ModuleRtpRtcpImpl::UpdateNetQualityReport(float &loss, uint32_t &jitter)
{
  LVX_TRACE(kTraceDebug, _id, "UpdateNetQualityReport()");
  // The receiver works directly on the caller's loss and jitter. As the result is always 0, a
  // caller cannot learn from it whether they were updated, so give them sensible values first.
  _rtpReceiver.UpdateNetQualityReport(loss, jitter);
  return 0;
}

// To the receiver's depacketiser.

int32_t ModuleRtpRtcpImpl::SetReceiveFECMethod(FECMethod method)
{
  LVX_TRACE(kTraceDebug, _id, "SetReceiveFECMethod(%d)", method);
  // The module holds no depacketiser of its own, so the request goes through the RTP receiver.
  return _rtpReceiver.SetReceiveFECMethod(method);
}

int32_t ModuleRtpRtcpImpl::EnableDecComplementVideo(int32_t enable)
{
  LVX_TRACE(kTraceDebug, _id, "EnableDecComplementVideo(%d)", enable);
  return _rtpReceiver.EnableDecComplementVideo(enable);
}

// To the RTCP receiver.

int32_t ModuleRtpRtcpImpl::RegisterIncomingRTCPCallback(RtcpFeedback *incomingMessagesCallback)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterIncomingRTCPCallback(0x%x)",
            TraceAddress(incomingMessagesCallback));
  return _rtcpReceiver.RegisterIncomingRTCPCallback(incomingMessagesCallback);
}

int32_t ModuleRtpRtcpImpl::RegisterIDRRequestRec(IDRReqReceive &receiver)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterIDRRequestRec(0x%x)", TraceAddress(&receiver));
  // The receiver arrives by reference, so there is no null form to cancel it with;
  // DeregisterIDRRequestRec is the way to remove it.
  _rtcpReceiver.RegisterIDRRequestRec(receiver);
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeregisterIDRRequestRec()
{
  LVX_TRACE(kTraceDebug, _id, "DeregisterIDRRequestRec()");
  // The method returns 0 whether or not a receiver was registered before.
  _rtcpReceiver.DeregisterIDRRequestRec();
  return 0;
}

int32_t ModuleRtpRtcpImpl::RemoteCNAME(uint32_t remoteSSRC, char cName[256])
{
  LVX_TRACE(kTraceDebug, _id, "RemoteCNAME()");
  return _rtcpReceiver.CNAME(remoteSSRC, cName);
}

int32_t ModuleRtpRtcpImpl::RemoteNTP(uint32_t *receivedNTPsecs, uint32_t *receivedNTPfrac,
                                     uint32_t *RTCPArrivalTimeSecs, uint32_t *RTCPArrivalTimeFrac)
{
  LVX_TRACE(kTraceDebug, _id, "RemoteNTP()");
  return _rtcpReceiver.NTP(receivedNTPsecs, receivedNTPfrac, RTCPArrivalTimeSecs,
                           RTCPArrivalTimeFrac);
}

// Inside the body the parameter RTT hides the method of that name, so the argument below is the
// caller's pointer. ProcessRtcpDecisions passes null for the average, minimum and maximum when it
// wants the current value alone.
int32_t ModuleRtpRtcpImpl::RTT(uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT,
                               uint16_t *minRTT, uint16_t *maxRTT)
{
  LVX_TRACE(kTraceDebug, _id, "RTT()");
  return _rtcpReceiver.RTT(remoteSSRC, RTT, avgRTT, minRTT, maxRTT);
}

int32_t ModuleRtpRtcpImpl::ResetRTT(uint32_t remoteSSRC)
{
  LVX_TRACE(kTraceDebug, _id, "ResetRTT(SSRC:%u)", remoteSSRC);
  return _rtcpReceiver.ResetRTT(remoteSSRC);
}

int32_t ModuleRtpRtcpImpl::RemoteRTCPStat(RTCPSenderInfo *senderInfo)
{
  // The overload below writes the same trace text, so a log line does not tell which of the two
  // was called.
  LVX_TRACE(kTraceDebug, _id, "RemoteRTCPStat()");
  return _rtcpReceiver.SenderInfoReceived(senderInfo);
}

// remoteSSRC picks the source whose blocks are wanted; the one-argument overload above takes no
// SSRC and asks for the sender information instead.
int32_t ModuleRtpRtcpImpl::RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock *receiveBlock,
                                          RTCPExtendedReportBlock *extendedReceiveBlock)
{
  LVX_TRACE(kTraceDebug, _id, "RemoteRTCPStat()");
  return _rtcpReceiver.StatisticsReceived(remoteSSRC, receiveBlock, extendedReceiveBlock);
}

int32_t ModuleRtpRtcpImpl::GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp)
{
  LVX_TRACE(kTraceDebug, _id, "GetNtpInfo()");
  // The three references are filled by the RTCP receiver if at all; the fixed 0 does not say
  // whether a sender report has been seen.
  _rtcpReceiver.GetNtpInfo(ntpSecs, ntpFrac, rtpTimestamp);
  return 0;
}

// Nothing to do.

void ModuleRtpRtcpImpl::OnReceivedNTP() {}

// This overload leaves its four outputs untouched, so a caller that reads them must have set them
// before. The overload without parameters is the one that returns a rate.
void ModuleRtpRtcpImpl::BitrateSent(uint32_t *, uint32_t *, uint32_t *, uint32_t *) {}

}  // namespace lvx_engine
