// Depacketised payloads from the RTP/RTCP module into the coding module; on a
// retransmission channel, after the stream is confirmed as the original
// channel's, into the original channel's coding module under its numbers.
#include "vie_channel.h"
#include "vie_receiver.h"
#include "video_coding.h"
#include "vie_trace.h"

namespace lvx_engine {

// Routes a payload by whether an original module is registered: without one it goes to this
// channel's own _vcm, with one it goes to the original channel's module under a rewritten header.
// A null header or an unconfirmed stream drops the packet yet returns 0; -1 is kept for a failed
// payload type lookup or a module that refuses the packet.
int ViEReceiver::OnReceivedPayloadData(const unsigned char *payloadData, unsigned short payloadSize,
                                       const LvxRTPHeader *rtpHeader)
{
  LVX_TRACE(kTraceDebug, TraceId(), "payloadSize: %d", static_cast<int>(payloadSize));
  if (rtpHeader == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "rtpHeader == NUL");
    return 0;
  }
  if (_pOriChannelVcm == nullptr) {
    if (_vcm.IncomingPacket(payloadData, payloadSize, *rtpHeader) != 0) {
      LVX_TRACE(kTraceError, TraceId(), "_vcm.IncomingPacket failed!");
      return -1;
    }
    return 0;
  }
  if (IsRtxInRtxChannel(rtpHeader) == 0) {
    LVX_TRACE(kTraceError, TraceId(), "in rtx channel recev pkt is not rtxpkt");
    return 0;
  }
  // The caller's header is const, so a copy is changed. Only the sequence number and payload type
  // are replaced: a packet numbered 500 with osn 120 enters the original module as 120.
  LvxRTPHeader original = *rtpHeader;
  original.header.sequenceNumber = rtpHeader->header.osn;
  uint8_t payloadType = 0;
  if (GetOriPayLoad(&payloadType) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "can not get pt in ori channel");
    return -1;
  }
  original.header.payloadType = payloadType;
  LVX_TRACE(kTraceDebug, TraceId(), "get ori pT:%d", static_cast<int>(payloadType));
  if (_pOriChannelVcm->IncomingPacket(payloadData, payloadSize, original) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "_pOriChannelVcm->IncomingPacket failed!");
    return -1;
  }
  return 0;
}

int ViEReceiver::GetNackList(unsigned short *nackList, unsigned short &size)
{
  return _vcm.NackList(nackList, size);
}

int32_t ViEReceiver::RegisterVCM(VideoCodingModule *oriChannelVcm)
{
  _pOriChannelVcm = oriChannelVcm;
  return 0;
}

int32_t ViEReceiver::DeRegisterVCMRtx()
{
  _pOriChannelVcm = nullptr;
  return 0;
}

int32_t ViEReceiver::RegisterOriChannel(ViEChannel *oriChannel)
{
  _oriChannel = oriChannel;
  if (oriChannel == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "ori channel(NULL), register failed");
    return -1;
  }
  return 0;
}

int ViEReceiver::IsRtxInRtxChannel(const LvxRTPHeader *rtpHeader)
{
  if (rtpHeader == nullptr) {
    return 0;
  }
  const uint32_t ssrc = rtpHeader->header.ssrc;
  // 0 is the empty cache, never a confirmed stream.
  if (_rtxRemoteSsrc != 0 && ssrc == _rtxRemoteSsrc) {
    return 1;
  }
  uint32_t originalSsrc = 0;
  if (GetOriRemoteSSRC(originalSsrc) != 0) {
    LVX_TRACE(kTraceError, -1, "Get RemoteSSRC failed");
    return 0;
  }
  if (originalSsrc == 0) {
    return 0;
  }
  if (originalSsrc != ssrc) {
    LVX_TRACE(kTraceError, -1, "the ssrc of rtxPkt is different with oriPkt");
    return 0;
  }
  _rtxRemoteSsrc = originalSsrc;
  return 1;
}

int ViEReceiver::IsInNackList(uint16_t sequenceNumber)
{
  if (_pOriChannelVcm == nullptr) {
    LVX_TRACE(kTraceError, -1, "no _pOriChannelVcm");
    return 0;
  }
  uint16_t nackList[kNackListSize];
  // size goes in as the array's capacity and comes back as the number of entries.
  uint16_t size = kNackListSize;
  _pOriChannelVcm->NackList(nackList, size);
  if (size == 0) {
    LVX_TRACE(kTraceWarning, -1, " NackList size is 0, rtx sn:%d",
              static_cast<int>(sequenceNumber));
    return 0;
  }
  // The returned size is capped at the array length so that the scan cannot read past nackList.
  const uint16_t count = size < kNackListSize ? size : static_cast<uint16_t>(kNackListSize);
  for (uint16_t i = 0; i < count; ++i) {
    if (nackList[i] == sequenceNumber) {
      return 1;
    }
  }
  return 0;
}

int ViEReceiver::GetOriRemoteSSRC(uint32_t &ssrc)
{
  if (_oriChannel == nullptr) {
    LVX_TRACE(kTraceError, -1, "Get OriRemoteSSRC failed, ori may have not regist");
    return -1;
  }
  return _oriChannel->GetRemoteSSRC(ssrc);
}

int ViEReceiver::GetOriPayLoad(uint8_t *payloadType)
{
  if (_oriChannel == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no ori channel");
    return -1;
  }
  return _oriChannel->RemotePayloadType(payloadType);
}

}  // namespace lvx_engine
