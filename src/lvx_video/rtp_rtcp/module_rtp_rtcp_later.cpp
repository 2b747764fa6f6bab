// Operations of the peer requests and of the bandwidth and statistics glue
// that are not built yet: each says so and does nothing.
#include "module_rtp_rtcp_impl.h"
#include "rtp_trace.h"

namespace lvx_engine {

void ModuleRtpRtcpImpl::NotBuiltYet(const char *operation) const
{
  RTP_TRACE(kTraceWarning, _id, "%s: not built yet", operation);
}

// Key-frame, NACK, TMMBR and RTCP requests.

int32_t ModuleRtpRtcpImpl::SetKeyFrameRequestMethod(KeyFrameRequestMethod)
{
  NotBuiltYet("SetKeyFrameRequestMethod");
  return 0;
}

int32_t ModuleRtpRtcpImpl::EnablePLI(int32_t)
{
  NotBuiltYet("EnablePLI");
  return 0;
}

int32_t ModuleRtpRtcpImpl::RequestKeyFrame(FrameType)
{
  NotBuiltYet("RequestKeyFrame");
  return -1;
}

int32_t ModuleRtpRtcpImpl::OnRequestIntraFrame(FrameType)
{
  NotBuiltYet("OnRequestIntraFrame");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SendFir()
{
  NotBuiltYet("SendFir");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SendRTCPSliceLossIndication(uint8_t)
{
  NotBuiltYet("SendRTCPSliceLossIndication");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SendRTCPReferencePictureSelection(uint64_t)
{
  NotBuiltYet("SendRTCPReferencePictureSelection");
  return -1;
}

int32_t ModuleRtpRtcpImpl::OnReceivedIntraFrameRequest(uint8_t)
{
  NotBuiltYet("OnReceivedIntraFrameRequest");
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnReceivedSliceLossIndication(uint8_t)
{
  NotBuiltYet("OnReceivedSliceLossIndication");
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnReceivedReferencePictureSelectionIndication(uint64_t)
{
  NotBuiltYet("OnReceivedReferencePictureSelectionIndication");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetNACKStatus(NACKMethod)
{
  NotBuiltYet("SetNACKStatus");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SendNACK(const uint16_t *, uint16_t)
{
  NotBuiltYet("SendNACK");
  return -1;
}

int32_t ModuleRtpRtcpImpl::RegisterSetNackStatusCallback(RtcpVideoCallback *)
{
  NotBuiltYet("RegisterSetNackStatusCallback");
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeregisterSetNackStatusCallback()
{
  NotBuiltYet("DeregisterSetNackStatusCallback");
  return -1;
}

void ModuleRtpRtcpImpl::OnReceivedNACK(uint16_t, const uint16_t *)
{
  NotBuiltYet("OnReceivedNACK");
}

bool ModuleRtpRtcpImpl::TMMBR()
{
  NotBuiltYet("TMMBR");
  return false;
}

int32_t ModuleRtpRtcpImpl::SetTMMBRStatus(bool)
{
  NotBuiltYet("SetTMMBRStatus");
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnBandwidthEstimateUpdate(uint16_t)
{
  NotBuiltYet("OnBandwidthEstimateUpdate");
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnReceivedTMMBR()
{
  NotBuiltYet("OnReceivedTMMBR");
  return 0;
}

int32_t ModuleRtpRtcpImpl::UpdateTMMBR(int32_t)
{
  NotBuiltYet("UpdateTMMBR");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetTMMBN(const TMMBRSet *, uint32_t, int32_t)
{
  NotBuiltYet("SetTMMBN");
  return -1;
}

int32_t ModuleRtpRtcpImpl::RequestTMMBR(uint32_t, uint32_t, int32_t)
{
  NotBuiltYet("RequestTMMBR");
  return -1;
}

int32_t ModuleRtpRtcpImpl::BoundingSet(int32_t &, TMMBRSet *&, int32_t)
{
  NotBuiltYet("BoundingSet");
  return -1;
}

int32_t ModuleRtpRtcpImpl::TMMBRReceived(uint32_t, uint32_t, TMMBRSet *, int32_t)
{
  NotBuiltYet("TMMBRReceived");
  return -1;
}

int32_t ModuleRtpRtcpImpl::GetTmmbrStatusByChennel()
{
  NotBuiltYet("GetTmmbrStatusByChennel");
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnOverUseStateUpdate(const RateControlInput &)
{
  NotBuiltYet("OnOverUseStateUpdate");
  return -1;
}

void ModuleRtpRtcpImpl::OnRequestSendReport()
{
  NotBuiltYet("OnRequestSendReport");
}

int32_t ModuleRtpRtcpImpl::SendRTCP(uint32_t)
{
  NotBuiltYet("SendRTCP");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetRefIndex(int16_t *, int16_t, uint32_t)
{
  NotBuiltYet("SetRefIndex");
  return 0;
}

// Bandwidth, statistics and recording.

int32_t ModuleRtpRtcpImpl::SetSendBitrate(uint32_t, uint16_t, uint16_t)
{
  NotBuiltYet("SetSendBitrate");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetARSBitrateRange(uint32_t, uint32_t, uint32_t)
{
  NotBuiltYet("SetARSBitrateRange");
  return -1;
}

int32_t ModuleRtpRtcpImpl::EnableARSCtrlBandWidth(int32_t)
{
  NotBuiltYet("EnableARSCtrlBandWidth");
  return -1;
}

uint32_t ModuleRtpRtcpImpl::NetBandWidth()
{
  NotBuiltYet("NetBandWidth");
  return 0;
}

uint32_t ModuleRtpRtcpImpl::GetTmmbrCalcBrkbit()
{
  NotBuiltYet("GetTmmbrCalcBrkbit");
  return 0;
}

void ModuleRtpRtcpImpl::OnPacketLossStatisticsUpdate(uint8_t, int32_t, uint8_t, uint16_t, uint16_t,
                                                     uint8_t, uint16_t, uint16_t, uint16_t,
                                                     uint32_t, uint32_t, uint32_t, int32_t)
{
  NotBuiltYet("OnPacketLossStatisticsUpdate");
}

void ModuleRtpRtcpImpl::ChangeNetParametesByNewEstimatedBW(uint32_t, uint8_t, uint16_t, uint8_t,
                                                           uint16_t, uint16_t, uint16_t, uint8_t)
{
  NotBuiltYet("ChangeNetParametesByNewEstimatedBW");
}

void ModuleRtpRtcpImpl::ChangeNetParametesByNewEstimatedBW2(uint32_t, uint8_t, uint16_t, uint8_t,
                                                            uint16_t, uint16_t, uint16_t, uint8_t)
{
  NotBuiltYet("ChangeNetParametesByNewEstimatedBW2");
}

void ModuleRtpRtcpImpl::changeEncBitrateOnly(uint32_t)
{
  NotBuiltYet("changeEncBitrateOnly");
}

int32_t ModuleRtpRtcpImpl::OnReceivedBandwidthEstimateUpdate(uint16_t, uint16_t)
{
  NotBuiltYet("OnReceivedBandwidthEstimateUpdate");
  return 0;
}

void ModuleRtpRtcpImpl::CooperateAudioAndVideoBitrate(uint32_t, uint32_t &)
{
  NotBuiltYet("CooperateAudioAndVideoBitrate");
}

int32_t ModuleRtpRtcpImpl::SetNetworkTypeLocal(uint32_t)
{
  NotBuiltYet("SetNetworkTypeLocal");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetTransportOverhead(bool, bool, uint8_t)
{
  NotBuiltYet("SetTransportOverhead");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetMaxTransferUnit(uint16_t)
{
  NotBuiltYet("SetMaxTransferUnit");
  return -1;
}

int32_t ModuleRtpRtcpImpl::CalcRtcpBw()
{
  NotBuiltYet("CalcRtcpBw");
  return -1;
}

int32_t ModuleRtpRtcpImpl::SetRtcpBwParams(uint32_t, uint32_t)
{
  NotBuiltYet("SetRtcpBwParams");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetRtcpMinInterval(uint32_t)
{
  NotBuiltYet("SetRtcpMinInterval");
  return -1;
}

int32_t ModuleRtpRtcpImpl::OnSSRCChanged()
{
  NotBuiltYet("OnSSRCChanged");
  return 0;
}

int32_t ModuleRtpRtcpImpl::StatisticsRTP(uint8_t &, uint32_t &, uint32_t &, uint32_t &,
                                         RTCPExtendedReportBlock *, uint32_t *)
{
  NotBuiltYet("StatisticsRTP");
  return -1;
}

int32_t ModuleRtpRtcpImpl::DataCountersRTP(VieStatusType, uint32_t *, uint32_t *, uint32_t *)
{
  NotBuiltYet("DataCountersRTP");
  return -1;
}

int32_t ModuleRtpRtcpImpl::ReportBlockStatistics(uint8_t *, uint32_t *, uint32_t *, uint32_t *,
                                                 int32_t)
{
  NotBuiltYet("ReportBlockStatistics");
  return -1;
}

int32_t ModuleRtpRtcpImpl::ExtendRtcpReportBlockStatistics(RTCPExtendedReportBlock *, int32_t)
{
  NotBuiltYet("ExtendRtcpReportBlockStatistics");
  return -1;
}

int32_t ModuleRtpRtcpImpl::ReportBlockSeqNum(uint32_t *, int32_t)
{
  NotBuiltYet("ReportBlockSeqNum");
  return -1;
}

uint8_t ModuleRtpRtcpImpl::GetFractionLostInReport(int32_t)
{
  NotBuiltYet("GetFractionLostInReport");
  return 0;
}

int32_t ModuleRtpRtcpImpl::LastReceivedNTP(uint32_t &, uint32_t &, uint32_t &, int32_t)
{
  NotBuiltYet("LastReceivedNTP");
  return -1;
}

int32_t ModuleRtpRtcpImpl::GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *)
{
  NotBuiltYet("GetChrSndRTPRTCPStatistics");
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetChrRcvRtpRtcpSpecialStatistics(
    LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *)
{
  NotBuiltYet("GetChrRcvRtpRtcpSpecialStatistics");
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetSenderSessionInfo(uint32_t, STRU_SESSION_SEND_INFO &)
{
  NotBuiltYet("GetSenderSessionInfo");
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRecvSessionInfo(uint32_t, STRU_SESSION_RECV_INFO &)
{
  NotBuiltYet("GetRecvSessionInfo");
  return -1;
}

int32_t ModuleRtpRtcpImpl::GetSenderSessionTimeInterval(uint32_t &)
{
  NotBuiltYet("GetSenderSessionTimeInterval");
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetRecvSessionTimeInterval(uint32_t &)
{
  NotBuiltYet("GetRecvSessionTimeInterval");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetSessionStarting(int32_t)
{
  NotBuiltYet("SetSessionStarting");
  return 0;
}

int32_t ModuleRtpRtcpImpl::GetSendBitrate(uint32_t &, VieStatusType)
{
  NotBuiltYet("GetSendBitrate");
  return -1;
}

uint32_t ModuleRtpRtcpImpl::BitrateReceivedNow()
{
  NotBuiltYet("BitrateReceivedNow");
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetRecordCodecInfo(const VideoCodec &)
{
  NotBuiltYet("SetRecordCodecInfo");
  return 0;
}

int32_t ModuleRtpRtcpImpl::RecordOutgoingData(FrameType, int8_t, uint32_t, const uint8_t *,
                                              uint32_t)
{
  NotBuiltYet("RecordOutgoingData");
  return 0;
}

int32_t ModuleRtpRtcpImpl::TranmistRawImage(const RawImage &)
{
  NotBuiltYet("TranmistRawImage");
  return 0;
}

int32_t ModuleRtpRtcpImpl::IsRecordNeedIDR()
{
  NotBuiltYet("IsRecordNeedIDR");
  return 0;
}

int32_t ModuleRtpRtcpImpl::IncomingAudioNTP(uint32_t, uint32_t, uint32_t, uint32_t)
{
  NotBuiltYet("IncomingAudioNTP");
  return 0;
}

void ModuleRtpRtcpImpl::ProcessUpdateNetstatus()
{
  NotBuiltYet("ProcessUpdateNetstatus");
}

void ModuleRtpRtcpImpl::ProcessStatisticsPrint()
{
  NotBuiltYet("ProcessStatisticsPrint");
}

}  // namespace lvx_engine
