// Operations of the peer requests (key frames, NACK, TMMBR and RTCP
// requests) that are not built yet: each says so and does nothing.
#include "module_rtp_rtcp_impl.h"
#include "rtp_trace.h"

namespace lvx_engine {

// Answers the module's request operations with fixed results, so callers can link and run although
// no request goes out, no state changes and no argument is read. NotBuiltYet writes the
// operation's name as a warning under the module's id; the caller then gets 0, -1 or false
// whatever it passed in. module_rtp_rtcp_requests.cpp defines the same operations, so one program
// can link just one of the two files.
void ModuleRtpRtcpImpl::NotBuiltYet(const char *operation) const
{
  RTP_TRACE(kTraceWarning, _id, "%s: not built yet", operation);
}

// Key-frame, NACK, TMMBR and RTCP requests.

int32_t ModuleRtpRtcpImpl::SetKeyFrameRequestMethod(KeyFrameRequestMethod)
{
  // The chosen method is not stored, yet the answer is 0, so a caller cannot tell from the result
  // that nothing was set.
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
  // -1 tells the caller that no key frame was asked for, so it must not wait for one.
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
  // Neither the list nor its size is looked at, so a null list gives the same -1 as a full one.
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
  // False reads as TMMBR being off, which agrees with SetTMMBRStatus not keeping what it is given.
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
  // Both reference arguments keep what the caller had in them, so they mean nothing after this -1.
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
  // 0 is also what the full operation answers when the channel has TMMBR content, so it is no
  // proof of any here.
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

}  // namespace lvx_engine
