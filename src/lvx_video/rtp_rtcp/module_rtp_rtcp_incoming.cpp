// Every received datagram: RTCP to the RTCP receiver, RTP to the RTP receiver
// after the retransmission stream is folded back into the media stream, the
// frame count and the receiver rate estimator fed on the way. Also the two SSRC
// events: the peer's reports naming another SSRC, and the peer taking ours.
#include <string.h>

#include "checked_string.h"
#include "critical_section_scoped.h"
#include "module_rtp_rtcp_impl.h"
#include "rtcp_utility.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::AssignUWord16ToBuffer;
using ModuleRTPUtility::AssignUWord32ToBuffer;
using ModuleRTPUtility::BufferToUWord16;
using ModuleRTPUtility::GetTimeInMS;

namespace {

// Applied to RTP and RTCP alike before any byte is read; the version check and its trace touch
// bytes 0 to 3.
const uint16_t kMinDatagramLength = 8;
const uint16_t kOsnLength = 2;

}  // namespace

int32_t ModuleRtpRtcpImpl::IncomingPacket(const uint8_t *incomingPacket,
                                          uint16_t incomingPacketLength, int32_t isRtcp)
{
  if (incomingPacket == nullptr || incomingPacketLength < kMinDatagramLength) {
    LVX_TRACE(kTraceError, _id,
              "IncomingPacket invalid buffer or length. incomingPacketLength:%d "
              "incomingPacket:0x%x",
              incomingPacketLength, TraceAddress(incomingPacket));
    return -1;
  }
  // RTP and RTCP both keep the version in the top two bits of the first byte, so one test serves
  // both: 0x80 gives 2 and passes, 0x40 gives 1 and is dropped.
  if ((incomingPacket[0] >> 6) != 2) {
    LVX_TRACE(kTraceError, _id, "IncomingPacket invalid RTP version!1st %u 2nd %u 3rd %u 4th %u",
              incomingPacket[0], incomingPacket[1], incomingPacket[2], incomingPacket[3]);
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "Incoming Rtcp Packet(packetLength:%u)", incomingPacketLength);
  if (isRtcp) {
    return IncomingRtcpPacket(incomingPacket, incomingPacketLength);
  }
  return IncomingRtpPacket(incomingPacket, incomingPacketLength);
}

int32_t ModuleRtpRtcpImpl::IncomingRtcpPacket(const uint8_t *packet, uint16_t length)
{
  RTCPUtility::RTCPParserV2 parser(packet, length, 1);
  if (!parser.IsValid()) {
    LVX_TRACE(kTraceError, _id, "IncomingPacket invalid RTCP packet");
    return -1;
  }
  // The member is reused from packet to packet, so what the previous one left behind is cleared
  // before the receiver fills it.
  _rtcpPacketInformation.ResetRTCPPacketInformation();
  const int32_t result = _rtcpReceiver.IncomingRTCPPacket(_rtcpPacketInformation, &parser);
  const uint32_t reportedSsrc = _rtcpPacketInformation.reportBlockSSRC;
  int32_t changed = 0;
  // The comparison is with the previous RTCP packet, not with our own SSRC: starting from 5,
  // reports of 5, 9, 9 give changed 0, 1, 0. The stored value may only be overwritten after this
  // test.
  if (reportedSsrc != _lastReportBlockSsrc) {
    changed = 1;
    LVX_TRACE(kTraceDebug, _id, "last SSRC %u new %u changed %u", _lastReportBlockSsrc,
              _rtcpPacketInformation.remoteSSRC, changed);
  }
  _lastReportBlockSsrc = reportedSsrc;
  if (result != 0) {
    return result;
  }
  _rtcpReceiver.TriggerCallbacksFromRTCPPacket(_rtcpPacketInformation, changed);
  return 0;
}

int32_t ModuleRtpRtcpImpl::IncomingRtpPacket(const uint8_t *packet, uint16_t length)
{
  LvxRTPHeader header;
  memset(&header, 0, sizeof(header));
  if (!ModuleRTPUtility::RTPHeaderParser(packet, length).Parse(header, _recvCvoId)) {
    LVX_TRACE(kTraceError, _id, "IncomingPacket invalid RTP header");
    return -1;
  }
  // Both retransmission modes put the original sequence number behind the
  // header; a packet too short to carry it cannot be a valid one.
  const bool leadsWithOsn = _rtxMode == kRtxSameStream;
  // With a 12-byte header, 14 bytes is the shortest length accepted.
  if (leadsWithOsn && length < header.header.headerLength + kOsnLength) {
    LVX_TRACE(kTraceError, _id, "IncomingPacket too short for its OSN, length:%u header:%u", length,
              header.header.headerLength);
    return -1;
  }
  if (leadsWithOsn) {
    LVX_TRACE(kTraceDebug, _id, "osn:%d", BufferToUWord16(packet + header.header.headerLength));
  }
  const uint8_t *bytes = packet;
  uint16_t bytesLength = length;
  bool restored = false;
  // On success Rtx2Ori has rewritten both the bytes and the parsed header, so everything below
  // sees a media packet. The restored bytes live in a member buffer that the next retransmission
  // overwrites.
  if (_rtxMode == kRtxSeparateSsrc && IsRtx(packet, length, header)) {
    if (Rtx2Ori(_rtxRestoreBuffer, kRtxRestoreBufferSize, _rtxRestoredLength, packet, length,
                header) != 0) {
      return -1;
    }
    bytes = _rtxRestoreBuffer;
    bytesLength = _rtxRestoredLength;
    restored = true;
  }
  CountFrame(header.header.timestamp);
  {
    // The lock covers the estimator only and is released before the packet goes on to the RTP
    // receiver.
    CriticalSectionScoped lock(_csEstimator);
    _receiverBitrateEstimator.incomingPacket(GetTimeInMS(), bytesLength, header.header);
  }
  // The OSN stays in the packet here; the header is stretched over it instead, 12 becoming 14, so
  // that the payload starts behind it. The estimator above has already been given the unstretched
  // header.
  if (leadsWithOsn && !restored) {
    header.header.headerLength += kOsnLength;
    header.hasOsn = 1;
  }
  return _rtpReceiver.IncomingRTPPacket(&header, bytes, bytesLength);
}

// A timestamp not among the last ones seen starts a new frame.
void ModuleRtpRtcpImpl::CountFrame(uint32_t timestamp)
{
  // Walks from the newest entry to the oldest, over filled slots only. Adding kRecentTimestamps
  // keeps the index from going negative: with next at 0 and i at 0 it yields the last slot.
  for (int32_t i = 0; i < _recentTimestampsUsed; ++i) {
    const int32_t index = (_recentTimestampsNext - 1 - i + kRecentTimestamps) % kRecentTimestamps;
    if (_recentTimestamps[index] == timestamp) {
      return;
    }
  }
  // Once the ring is full this replaces the oldest timestamp, so a very late packet whose
  // timestamp has dropped out counts as a new frame again.
  _recentTimestamps[_recentTimestampsNext] = timestamp;
  _recentTimestampsNext = (_recentTimestampsNext + 1) % kRecentTimestamps;
  if (_recentTimestampsUsed < kRecentTimestamps) {
    ++_recentTimestampsUsed;
  }
  ++_frameCount;
  _recvFrameTotal += 1.0f;
}

// Returns 1 for a retransmission of the remote media stream. An unknown SSRC has to share the
// media stream's CNAME and carry an OSN we asked for; it is then remembered in _rtxSsrc, and later
// packets skip those checks.
int32_t ModuleRtpRtcpImpl::IsRtx(const uint8_t *packet, uint16_t length, const LvxRTPHeader &header)
{
  const uint32_t ssrc = header.header.ssrc;
  const uint32_t remoteSsrc = _rtpReceiver.SSRC();
  if (ssrc == remoteSsrc) {
    return 0;
  }
  if (ssrc == _rtxSsrc) {
    LVX_TRACE(kTraceDebug, _id, "the pkt is rtx,ssrc:%x", ssrc);
    return 1;
  }
  char cName[RTCPUtility::kRtcpCNameSize] = {0};
  if (_rtcpReceiver.CNAME(ssrc, cName) != 0 || cName[0] == '\0') {
    LVX_TRACE(kTraceError, _id, "cannot get the cname of cur pkt(ssrc:%x)", ssrc);
    return 0;
  }
  // If this lookup leaves the buffer untouched it stays empty and cannot match cName, which is
  // known to be non-empty here.
  char remoteCName[RTCPUtility::kRtcpCNameSize] = {0};
  _rtcpReceiver.CNAME(remoteSsrc, remoteCName);
  if (strcmp(cName, remoteCName) != 0) {
    LVX_TRACE(kTraceError, _id, "ssrcOri:%x, current pkt.ssrc:%x, cNameOri:%s, cur pkt.cName:%s",
              remoteSsrc, ssrc, remoteCName, cName);
    return 0;
  }
  if (length < header.header.headerLength + kOsnLength) {
    return 0;
  }
  const uint16_t osn = BufferToUWord16(packet + header.header.headerLength);
  uint16_t nackList[kNackListSize] = {0};
  uint16_t count = kNackListSize;
  if (_incomingDataCallback != nullptr) {
    _incomingDataCallback->GetNackList(nackList, count);
    if (count == 0) {
      return 0;
    }
  }
  // The count comes back from the callback, so it is capped to keep the loop inside the array.
  if (count > kNackListSize) {
    count = kNackListSize;
  }
  for (uint16_t i = 0; i < count; ++i) {
    if (nackList[i] == osn) {
      _rtxSsrc = ssrc;
      return 1;
    }
  }
  return 0;
}

// Cuts the OSN out and puts the original sequence number, media SSRC and payload type into both
// the bytes and the parsed header. A 114-byte packet with a 12-byte header has 100 bytes of
// payload and is restored to 112.
int32_t ModuleRtpRtcpImpl::Rtx2Ori(uint8_t *destination, uint16_t destinationSize,
                                   uint16_t &restoredLength, const uint8_t *packet, uint16_t length,
                                   LvxRTPHeader &header)
{
  const uint16_t n = header.header.headerLength;
  // Must precede the subtraction below, whose unsigned 16-bit result would otherwise wrap to a
  // huge payload length.
  if (length < n + kOsnLength) {
    LVX_TRACE(kTraceError, _id, "rtx packet too short for its OSN, length:%u header:%u", length, n);
    return -1;
  }
  const uint16_t payloadLength = length - n - kOsnLength;
  // A header larger than the destination fails the first copy, and the short circuit then keeps
  // destinationSize - n from being used when negative.
  if (memcpy_s(destination, destinationSize, packet, n) != 0 ||
      memcpy_s(destination + n, destinationSize - n, packet + n + kOsnLength, payloadLength) != 0) {
    LVX_TRACE(kTraceError, _id, "memcpy_s failed, rtx packet length:%u", length);
    return -1;
  }
  const uint16_t osn = BufferToUWord16(packet + n);
  const uint32_t remoteSsrc = _rtpReceiver.SSRC();
  // Offsets 2 and 8 are the sequence number and SSRC in the fixed RTP header. Patching comes after
  // the copy, which would overwrite it.
  AssignUWord16ToBuffer(destination + 2, osn);
  AssignUWord32ToBuffer(destination + 8, remoteSsrc);
  restoredLength = length - kOsnLength;

  int8_t remotePayloadType = 0;
  if (_rtx_pt != -1 && _rtx_pt == header.header.payloadType) {
    if (_rtpReceiver.RemotePayloadType(&remotePayloadType) == 0) {
      // This byte holds the marker in its top bit and the payload type in the low seven: type 96
      // with the marker set becomes 0xE0.
      destination[1] = static_cast<uint8_t>(remotePayloadType) & 0x7F;
      header.header.payloadType = static_cast<uint8_t>(remotePayloadType);
      if (header.header.markerBit) {
        destination[1] |= 0x80;
      }
    }
  } else {
    LVX_TRACE(kTraceError, _id, "_rtx_pt:%d, header_pt:%d, diff!", _rtx_pt,
              header.header.payloadType);
  }
  header.header.sequenceNumber = osn;
  header.header.osn = osn;
  header.header.ssrc = remoteSsrc;
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetRtxMode(ReTransMissionMode mode, int32_t isSender)
{
  LVX_TRACE(kTraceError, _id, "_id:%d, _channelType:%d, _rtxMode:%d, isSender:%d ", _id,
            _channelType, mode, isSender);
  // Kept for either direction, since IncomingRtpPacket reads it; isSender only selects which
  // components are told as well.
  _rtxMode = mode;
  if (!isSender) {
    return _rtpReceiver.SetRtxMode(mode);
  }
  _rtpSender.SetRtxMode(mode);
  return _rtcpSender.SetRtxMode(mode);
}

int32_t ModuleRtpRtcpImpl::SetRtxPayLoadTpye(int8_t payloadType)
{
  _rtx_pt = payloadType;
  return _rtpSender.SetRtxPayLoadTpye(static_cast<uint16_t>(payloadType));
}

int32_t ModuleRtpRtcpImpl::SetRecvCVOID(uint8_t id)
{
  _recvCvoId = id;
  return _rtpReceiver.SetCVOID(id);
}

int32_t ModuleRtpRtcpImpl::RegisterIncomingDataCallback(RtpData *incomingDataCallback)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterIncomingDataCallback(incomingDataCallback:0x%x)",
            TraceAddress(incomingDataCallback));
  // Kept here too because IsRtx asks it for the NACK list. It is a plain pointer used on later
  // packets, so it must stay valid until replaced.
  _incomingDataCallback = incomingDataCallback;
  return _rtpReceiver.RegisterIncomingDataCallback(incomingDataCallback);
}

uint32_t ModuleRtpRtcpImpl::GetLastLocalSSRC()
{
  return _lastReportBlockSsrc;
}

// Records the peer's SSRC and, if it equals ours, moves us to a new one, because two streams in an
// RTP session cannot share an SSRC.
int32_t ModuleRtpRtcpImpl::SetRemoteSSRC(uint32_t ssrc)
{
  CriticalSectionScoped lock(_csRtcpSend);
  RtcpSenderInUse().SetRemoteSSRC(ssrc, _id & 0xFFFF);
  if (_registeredRtcpSender != nullptr) {
    LVX_TRACE(kTraceInfo, _id, "SetRemoteSSRC(0x%x) to encoder channel!", ssrc);
  } else {
    LVX_TRACE(kTraceInfo, _id, "SetRemoteSSRC(0x%x) to local dec channel!", ssrc);
  }
  _rtcpReceiver.SetRemoteSSRC(ssrc);

  RTPSender &sender = _registeredRtcpSender != nullptr ? RtpSenderInUse() : _rtpSender;
  // The flag lets the change of SSRC run once; later calls still record the remote SSRC above but
  // stop here.
  if (sender.SSRC() != ssrc || _collisionHandled) {
    return 0;
  }
  _collisionHandled = 1;
  const uint32_t newSsrc = sender.GenerateNewSSRC();
  if (newSsrc == 0) {
    return 0;
  }
  RTCPSender &rtcpSender = RtcpSenderInUse();
  // The BYE has to leave before SetSSRC, so that it announces the departure of the old SSRC and
  // not the new one.
  if (rtcpSender.Status() != kRtcpOff) {
    rtcpSender.SendRTCP(kRtcpByeFlag, 0, nullptr, 0, 0, ChannelNumber());
  }
  rtcpSender.SetSSRC(newSsrc);
  _rtcpReceiver.SetSSRC(newSsrc);
  return 0;
}

}  // namespace lvx_engine
