// The RTCP receiver's first pass over reports: SR and RR with their standard
// and extended blocks and the round-trip time they give, SDES and BYE.
#include <string.h>

#include "critical_section_wrapper.h"
#include "module_rtp_rtcp_private.h"
#include "rtcp_receiver.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using namespace RTCPHelp;
using namespace RTCPUtility;

// Enters with the parser on the SR or RR header and leaves it on the first item that is neither a
// standard nor an extended block, so the caller can go on from there. The receiver lock must be
// held on entry, because HandleReportBlock releases and retakes it.
void RTCPReceiver::HandleSenderReceiverReport(RTCPParserV2 &rtcpParser,
                                              RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketKind rtcpPacketType = rtcpParser.PacketType();
  const RTCPPacket &rtcpPacket = rtcpParser.Packet();
  const bool isSR = rtcpPacketType == kRtcpSrCode;
  // SSRC and block count are copied out here because the parser moves on to other items before
  // they are last used.
  const uint32_t remoteSSRC = isSR ? rtcpPacket.SR.SenderSSRC : rtcpPacket.RR.SenderSSRC;
  const uint8_t numberOfReportBlocks =
      isSR ? rtcpPacket.SR.NumberOfReportBlocks : rtcpPacket.RR.NumberOfReportBlocks;

  RTCPReceiveInformation *receiveInfo = CreateReceiveInformation(remoteSSRC);
  // Only an SR from the chosen remote SSRC updates the sender info and sets kRtcpSr. This has to
  // precede the block loop, since UpdateRoundTripTime reads both to work out the delay variation.
  if (isSR && remoteSSRC == _remoteSSRC) {
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpSr;
    _remoteSenderInfo.NTPseconds = rtcpPacket.SR.NTPMostSignificant;
    _remoteSenderInfo.NTPfraction = rtcpPacket.SR.NTPLeastSignificant;
    _remoteSenderInfo.RTPtimeStamp = rtcpPacket.SR.RTPTimestamp;
    _remoteSenderInfo.sendPacketCount = rtcpPacket.SR.SenderPacketCount;
    _remoteSenderInfo.sendOctetCount = rtcpPacket.SR.SenderOctetCount;
    ModuleRTPUtility::CurrentNTP(_lastReceivedSRNTPsecs, _lastReceivedSRNTPfrac);
  } else {
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpRr;
  }
  if (isSR) {
    LVX_TRACE(kTraceDebug, _id, "Received SR(%d). SSRC:0x%x, from SSRC:0x%x, to us %d.", _id, _SSRC,
              remoteSSRC, remoteSSRC == _remoteSSRC ? 1 : 0);
  } else {
    LVX_TRACE(kTraceDebug, _id, "Received RR(%d). SSRC:0x%x, from SSRC:0x%x", _id, _SSRC,
              remoteSSRC);
  }
  rtcpPacketInformation.remoteSSRC = remoteSSRC;
  // Stamped before the blocks are walked: HandleReportBlock gives up the lock for a moment, and
  // receiveInfo is not used after that.
  receiveInfo->lastTimeReceived = ModuleRTPUtility::GetTimeInMS();

  RTCPPacketKind kind = rtcpParser.Iterate();
  while (kind == kRtcpReportBlockItemCode) {
    HandleReportBlock(rtcpParser.Packet(), rtcpPacketInformation, remoteSSRC, numberOfReportBlocks);
    kind = rtcpParser.Iterate();
  }
  // Extended blocks are expected after the standard ones; the first loop ends at the first item of
  // another kind.
  while (kind == kRtcpExtendedReportBlockItemCode) {
    HandleExtendedReportBlock(rtcpParser.Packet(), rtcpPacketInformation, remoteSSRC);
    kind = rtcpParser.Iterate();
  }
}

void RTCPReceiver::HandleReportBlock(const RTCPPacket &rtcpPacket,
                                     RTCPPacketInformation &rtcpPacketInformation,
                                     const uint32_t remoteSSRC, const uint8_t numberOfReportBlocks)
{
  const RTCPPacketReportBlockItem &rb = rtcpPacket.ReportBlockItem;
  // When a report carries several blocks, those about other SSRCs are dropped before anything is
  // stored. A lone block about another SSRC passes here and has its raw values recorded, but stops
  // at the later SSRC test, before any round-trip work.
  if (numberOfReportBlocks >= 2 && _SSRC != 0 && rb.SSRC != _SSRC) {
    LVX_TRACE(kTraceInfo, _id, "report block about SSRC:0x%x, not us (0x%x): dropped", rb.SSRC,
              _SSRC);
    return;
  }

  // The module takes the RTCP sender's lock for this; never with ours held.
  _criticalSectionRTCPReceiver->Leave();
  const uint32_t sendTimeMS = _rtpRtcp.SendTimeOfSendReport(rb.LastSR);
  _criticalSectionRTCPReceiver->Enter();

  // Looked up only after the lock is held again, so that no pointer into the receiver's state is
  // carried across the unlocked gap.
  RTCPReportBlockInformation *reportBlock = CreateReportBlockInformation(remoteSSRC);
  reportBlock->remoteReceiveBlock.fractionLost = rb.FractionLost;
  reportBlock->remoteReceiveBlock.cumulativeLost = rb.CumulativeNumOfPacketsLost;
  reportBlock->remoteReceiveBlock.extendedHighSeqNum = rb.ExtendedHighestSequenceNumber;
  reportBlock->remoteReceiveBlock.jitter = rb.Jitter;
  reportBlock->remoteReceiveBlock.lastSR = rb.LastSR;
  reportBlock->remoteReceiveBlock.delaySinceLastSR = rb.DelayLastSR;
  if (rb.Jitter > reportBlock->remoteMaxJitter) {
    reportBlock->remoteMaxJitter = rb.Jitter;
  }
  // Round-trip time and the packet record are only for blocks about our own SSRC; while that is 0,
  // no block qualifies.
  if (_SSRC == 0 || rb.SSRC != _SSRC) {
    return;
  }

  UpdateRoundTripTime(*reportBlock, sendTimeMS, rb.DelayLastSR, rtcpPacketInformation);
  // Without a send time the stored RTT is still that of an earlier report, so 0 is passed on
  // instead. The average and delay variation keep their previous values and are passed on as they
  // are.
  const uint16_t rtt = sendTimeMS == 0 ? 0 : reportBlock->RTT;
  LVX_TRACE(kTraceDebug, _id, " Received report block(%d), from SSRC:0x%x, RTT:%d, loss:%d", _id,
            remoteSSRC, rtt, rb.FractionLost);
  rtcpPacketInformation.AddReportInfo(rb.FractionLost, rtt, reportBlock->avgRTT,
                                      reportBlock->delayVariation, rb.ExtendedHighestSequenceNumber,
                                      rb.Jitter, rb.CumulativeNumOfPacketsLost);
  rtcpPacketInformation.reportBlockSSRC = rb.SSRC;
}

// Takes the time since our report was sent, less the time the peer held it, and folds the result
// into minimum, maximum and running average.
void RTCPReceiver::UpdateRoundTripTime(RTCPReportBlockInformation &reportBlock, uint32_t sendTimeMS,
                                       uint32_t delaySinceLastSR,
                                       const RTCPPacketInformation &rtcpPacketInformation)
{
  // Without a send time of ours the peer's LSR names no report we know.
  if (sendTimeMS == 0) {
    return;
  }
  uint32_t ntpSecs = 0;
  uint32_t ntpFrac = 0;
  ModuleRTPUtility::CurrentNTP(ntpSecs, ntpFrac);
  const uint32_t now = ModuleRTPUtility::ConvertNTPTimeToMS(ntpSecs, ntpFrac);

  // The delay counts 1/65536 seconds. Converting whole and fractional parts separately keeps the
  // products within 32 bits: 0x00018000 gives 1000 + (32768 * 1000 >> 16) = 1500 ms.
  const uint32_t delayMS =
      (delaySinceLastSR >> 16) * 1000 + (((delaySinceLastSR & 0xFFFF) * 1000) >> 16);
  // With now 5000, sent at 3400 and a delay of 1500, the result is 100 ms. The signed cast turns a
  // delay longer than the elapsed time into a negative number, which the next test catches.
  int32_t rtt = static_cast<int32_t>(now - sendTimeMS - delayMS);
  if (rtt <= 1) {
    // The floor of 1 keeps 0 free to mean no measurement, as the minRTT test below relies on.
    rtt = 1;
  }
  const uint16_t rtt16 = static_cast<uint16_t>(rtt);
  if (rtt16 > reportBlock.maxRTT) {
    reportBlock.maxRTT = rtt16;
  }
  if (reportBlock.minRTT == 0 || rtt16 < reportBlock.minRTT) {
    reportBlock.minRTT = rtt16;
  }
  reportBlock.RTT = rtt16;
  if (reportBlock.numAverageCalcs == 0) {
    reportBlock.avgRTT = rtt16;
  } else {
    const float k = static_cast<float>(reportBlock.numAverageCalcs);
    // Weighs the old average by the samples behind it, with 0.5 added for rounding. After 3
    // samples averaging 100, a new 140 gives 75 + 35 + 0.5, stored as 110.
    const float average = k / (k + 1.0f) * reportBlock.avgRTT + 1.0f / (k + 1.0f) * rtt16 + 0.5f;
    reportBlock.avgRTT = static_cast<uint16_t>(static_cast<int>(average));
  }
  reportBlock.numAverageCalcs++;

  // The stored NTP time belongs to this report only if it was an SR from the chosen remote, so
  // otherwise no variation can be derived.
  if ((rtcpPacketInformation.rtcpPacketTypeFlags & kRtcpSr) == 0) {
    reportBlock.delayVariation = 0;
    return;
  }
  // How much longer than at best the peer's SR took to reach us.
  const int32_t transit =
      static_cast<int32_t>(now - ModuleRTPUtility::ConvertNTPTimeToMS(
                                     _remoteSenderInfo.NTPseconds, _remoteSenderInfo.NTPfraction));
  // Transit includes the unknown offset between the two clocks; subtracting the smallest one seen
  // cancels it. Transits of 520, 500 and 530 give variations of 0, 0 and 30.
  if (transit < reportBlock.minSrTransitOffset) {
    reportBlock.minSrTransitOffset = transit;
  }
  reportBlock.delayVariation = static_cast<uint16_t>(
      static_cast<uint32_t>(transit) - static_cast<uint32_t>(reportBlock.minSrTransitOffset));
}

void RTCPReceiver::HandleExtendedReportBlock(const RTCPPacket &rtcpPacket,
                                             RTCPPacketInformation &rtcpPacketInformation,
                                             const uint32_t remoteSSRC)
{
  const RTCPPacketExtendedReportBlockItem &eb = rtcpPacket.ExtendedReportBlockItem;
  // Tested before the entry is created, so blocks about other SSRCs leave no trace in the
  // receiver.
  if (_SSRC == 0 || eb.SSRC != _SSRC) {
    return;
  }
  RTCPExtendedReportBlock &block =
      CreateExtendedReportBlockInformation(remoteSSRC)->remoteReceiveBlock;
  block.residualPacketLoss = eb.ResidualPacketLoss;
  block.lostWithinOneFrame = eb.PacketsLostWithinOneFrame;
  block.receivedBitrate = eb.ReceivedBitrate;
  block.residualFrameLoss = eb.ResidualFrameLoss;
  rtcpPacketInformation.AddExtendedReportInfo(eb.ResidualPacketLoss, eb.PacketsLostWithinOneFrame,
                                              eb.ReceivedBitrate, eb.ResidualFrameLoss);
}

// Each Iterate yields one chunk; the loop ends on the first item of another kind and leaves the
// parser there.
void RTCPReceiver::HandleSDES(RTCPParserV2 &rtcpParser)
{
  RTCPPacketKind kind = rtcpParser.Iterate();
  while (kind == kRtcpSdesChunkCode) {
    HandleSDESChunk(rtcpParser);
    kind = rtcpParser.Iterate();
  }
}

void RTCPReceiver::HandleSDESChunk(RTCPParserV2 &rtcpParser)
{
  const RTCPPacketSDESCName &chunk = rtcpParser.Packet().CName;
  RTCPCnameInformation *cname = CreateCnameInformation(chunk.SenderSSRC);
  // The reader hands out at most 255 characters; one place stays for the end.
  memcpy(cname->name, chunk.CName, chunk.CNameLength);
  // The stored length excludes the terminator: a name of 4 characters fills places 0 to 3 and gets
  // its null at 4.
  cname->name[chunk.CNameLength] = '\0';
  cname->length = chunk.CNameLength;
}

// The report block and CNAME of the leaving SSRC go at once, while its receive information is only
// marked. An SSRC that is not held changes nothing.
void RTCPReceiver::HandleBYE(RTCPParserV2 &rtcpParser)
{
  const uint32_t senderSSRC = rtcpParser.Packet().BYE.SenderSSRC;
  _receivedReportBlockMap.erase(senderSSRC);
  _receivedCnameMap.erase(senderSSRC);
  auto it = _receivedInfoMap.find(senderSSRC);
  if (it != _receivedInfoMap.end()) {
    // Deleted once silent, by the receive-information timer.
    it->second->readyForDelete = true;
  }
  // Steps past the BYE so that the caller finds the next item; the SSRC was copied before this.
  rtcpParser.Iterate();
}

}  // namespace lvx_engine
