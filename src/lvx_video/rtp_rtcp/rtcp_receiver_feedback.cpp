// The RTCP receiver's first pass over feedback: NACK, TMMBR and TMMBN, the
// key-frame and picture requests, XR VoIP metrics and APP. Feedback counts
// only from a peer that has sent an SR or RR, and only when it names us.
#include "module_rtp_rtcp_private.h"
#include "rtcp_receiver.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using namespace RTCPHelp;
using namespace RTCPUtility;

namespace {

// TMMBR and TMMBN packets with this much or more left in the datagram are
// passed over (room for 200 items and a header).
const int32_t kMaxTmmbLengthLeft = 1608;
// Repeated key-frame requests closer than this are one request.
const uint32_t kMinFirIntervalMs = 18;
// One less than the limit above because the comparison differs: FIR refuses when less than 18 ms
// have passed, H.261 FIR accepts when more than 17 have. In whole milliseconds both let a request
// through from 18 on.
const uint32_t kMinH261FirIntervalMs = 17;

// Passes over the items of the current packet; the reader stops on the next packet.
void PassOver(RTCPParserV2 &rtcpParser, RTCPPacketKind itemKind)
{
  // The work is in the condition: each call moves the reader one step, and the first other kind
  // ends the loop and stays current for the dispatcher. Calling Iterate again afterwards would
  // skip that packet.
  while (rtcpParser.Iterate() == itemKind) {
  }
}

// The picture id of an RPSI bit string: 7 bits from each byte, most
// significant first. 0 for a bit count that is no whole number of bytes.
bool RpsiPictureId(const RTCPPacketPSFBRPSI &rpsi, uint64_t &pictureId)
{
  pictureId = 0;
  // Reported as success with id 0, so the caller still sets the RPSI flag. Only a length that does
  // not fit the bit string makes the function fail.
  if (rpsi.NumberOfValidBits % 8 != 0) {
    return true;
  }
  const uint32_t bytes = rpsi.NumberOfValidBits / 8;
  // Zero has to be refused as well as too many: the last step reads index bytes - 1, which would
  // wrap round to a huge index.
  if (bytes == 0 || bytes > kRtcpRpsiDataSize) {
    return false;
  }
  // The last byte is added outside the loop because no shift may follow it. With the two bytes
  // 0x81 0x05, the loop gives (0 + 1) << 7 = 128 and the final step adds 5, so the id is 133. The
  // top bit of each byte is masked off.
  for (uint32_t i = 0; i + 1 < bytes; i++) {
    pictureId = (pictureId + (rpsi.NativeBitString[i] & 0x7F)) << 7;
  }
  pictureId += rpsi.NativeBitString[bytes - 1] & 0x7F;
  return true;
}

}  // namespace

// Sender and media SSRC are checked before the first item is read. A refused packet still has its
// items consumed, since otherwise they would reach the dispatcher without their header.
void RTCPReceiver::HandleNACK(RTCPParserV2 &rtcpParser,
                              RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketFeedback &nack = rtcpParser.Packet().NACK;
  if (GetReceiveInformation(nack.SenderSSRC) == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfo.SenderSSRC:0x%x", nack.SenderSSRC);
    PassOver(rtcpParser, kRtcpRtpfbNackItemCode);
    return;
  }
  if (nack.MediaSSRC != _SSRC) {
    LVX_TRACE(kTraceInfo, _id,
              "NACK report is Not to us, _SSRC: 0x%x != ReceiveInfo.MediaSSRC:0x%x", _SSRC,
              nack.MediaSSRC);
    PassOver(rtcpParser, kRtcpRtpfbNackItemCode);
    return;
  }
  // The list starts afresh for each accepted NACK packet, so after two of them in one datagram the
  // list is that of the later one.
  rtcpPacketInformation.ResetNACKPacketIdArray();
  while (rtcpParser.Iterate() == kRtcpRtpfbNackItemCode) {
    HandleNACKItem(rtcpParser.Packet(), rtcpPacketInformation);
  }
}

void RTCPReceiver::HandleNACKItem(const RTCPPacket &rtcpPacket,
                                  RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketRTPFBNACKItem &item = rtcpPacket.NACKItem;
  rtcpPacketInformation.AddNACKPacket(item.PacketID);
  // Bit 0 of the mask stands for the packet after PacketID and bit 15 for the sixteenth after it,
  // so one item names up to 17 packets. The cast makes the sum wrap as sequence numbers do:
  // PacketID 65535 with mask 0x0003 adds 65535, 0 and 1.
  for (uint16_t i = 1; i <= 16; i++) {
    if (item.BitMask & (1u << (i - 1))) {
      rtcpPacketInformation.AddNACKPacket(static_cast<uint16_t>(item.PacketID + i));
    }
  }
  // Set per item and not per packet, so a NACK without items raises no flag.
  rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpNack;
}

// Does the checks that TMMBR and TMMBN share. On null the items have already been consumed and the
// caller just returns; otherwise the reader still stands on the packet header and the caller must
// run the item loop.
RTCPReceiveInformation *RTCPReceiver::TmmbReceiveInformation(RTCPParserV2 &rtcpParser,
                                                             const RTCPPacketFeedback &packet,
                                                             RTCPPacketKind itemKind,
                                                             uint32_t &capacity)
{
  const char *name = itemKind == kRtcpRtpfbTmmbrItemCode ? "TMMBR" : "TMMBN";
  RTCPReceiveInformation *receiveInfo = GetReceiveInformation(packet.SenderSSRC);
  if (receiveInfo == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfo.SenderSSRC:%d", packet.SenderSSRC);
    PassOver(rtcpParser, itemKind);
    return nullptr;
  }
  // An item takes 8 octets, so this is the most that can follow. It is an upper bound and not a
  // count, as the rest of the datagram may hold other packets too.
  const int32_t maxNumOfBlocks = rtcpParser.LengthLeft() / 8;
  // The limit is tested in octets: 1607 left gives 1607 / 8 = 200 items and passes, 1608 gives 201
  // and is refused. This bounds the allocation a single datagram can cause.
  if (rtcpParser.LengthLeft() >= kMaxTmmbLengthLeft) {
    LVX_TRACE(kTraceWarning, _id, "maxNumOf%sBlocks(%d) > 200", name, maxNumOfBlocks);
    PassOver(rtcpParser, itemKind);
    return nullptr;
  }
  capacity = static_cast<uint32_t>(maxNumOfBlocks);
  return receiveInfo;
}

void RTCPReceiver::HandleTMMBR(RTCPParserV2 &rtcpParser,
                               RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketFeedback tmmbr = rtcpParser.Packet().TMMBR;
  uint32_t capacity = 0;
  RTCPReceiveInformation *receiveInfo =
      TmmbReceiveInformation(rtcpParser, tmmbr, kRtcpRtpfbTmmbrItemCode, capacity);
  if (receiveInfo == nullptr) {
    return;
  }
  // Room is made before the loop, as the items are then inserted one by one while the reader
  // advances.
  receiveInfo->VerifyAndAllocateTMMBRSet(capacity);
  // A request about no particular stream is kept under its sender.
  const uint32_t key = tmmbr.MediaSSRC != 0 ? tmmbr.MediaSSRC : tmmbr.SenderSSRC;
  while (rtcpParser.Iterate() == kRtcpRtpfbTmmbrItemCode) {
    HandleTMMBRItem(*receiveInfo, rtcpParser.Packet(), rtcpPacketInformation, key);
  }
}

void RTCPReceiver::HandleTMMBRItem(RTCPReceiveInformation &receiveInfo,
                                   const RTCPPacket &rtcpPacket,
                                   RTCPPacketInformation &rtcpPacketInformation,
                                   const uint32_t senderSSRC)
{
  const RTCPPacketRTPFBTMMBRItem &item = rtcpPacket.TMMBRItem;
  // A packet can list requests for several streams, so the test is made per item. A bit rate of
  // zero is dropped rather than stored as a limit.
  if (item.SSRC != _SSRC || item.MaxTotalMediaBitRate == 0) {
    return;
  }
  // The arrival time is stored with the request. The flag follows only for a stored item, so a
  // packet with nothing for us leaves the module undisturbed.
  receiveInfo.InsertTMMBRItem(senderSSRC, item, ModuleRTPUtility::GetTimeInMS());
  rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpTmmbr;
}

void RTCPReceiver::HandleTMMBN(RTCPParserV2 &rtcpParser)
{
  const RTCPPacketFeedback tmmbn = rtcpParser.Packet().TMMBN;
  uint32_t capacity = 0;
  RTCPReceiveInformation *receiveInfo =
      TmmbReceiveInformation(rtcpParser, tmmbn, kRtcpRtpfbTmmbnItemCode, capacity);
  if (receiveInfo == nullptr) {
    return;
  }
  // Must come before the loop: HandleTMMBNItem writes only within the set's size and silently
  // drops what does not fit.
  receiveInfo->TmmbnBoundingSet.VerifyAndAllocateSet(capacity);
  while (rtcpParser.Iterate() == kRtcpRtpfbTmmbnItemCode) {
    HandleTMMBNItem(*receiveInfo, rtcpParser.Packet());
  }
}

void RTCPReceiver::HandleTMMBNItem(RTCPReceiveInformation &receiveInfo,
                                   const RTCPPacket &rtcpPacket)
{
  TMMBRSet &set = receiveInfo.TmmbnBoundingSet;
  if (set.lengthOfSet >= set.sizeOfSet) {
    return;
  }
  // The three arrays run in parallel, with one index for rate, overhead and SSRC of the same
  // entry. The guard above keeps that index below sizeOfSet.
  const uint32_t i = set.lengthOfSet++;
  set.ptrTmmbrSet[i] = rtcpPacket.TMMBNItem.MaxTotalMediaBitRate;
  set.ptrPacketOHSet[i] = rtcpPacket.TMMBNItem.MeasuredOverhead;
  set.ptrSsrcSet[i] = rtcpPacket.TMMBNItem.SSRC;
}

void RTCPReceiver::HandlePLI(RTCPParserV2 &rtcpParser, RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketFeedback &pli = rtcpParser.Packet().PLI;
  if (GetReceiveInformation(pli.SenderSSRC) == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfo.SenderSSRC:0x%x", pli.SenderSSRC);
  } else if (pli.MediaSSRC != _SSRC) {
    LVX_TRACE(kTraceWarning, _id,
              "PLI report is Not to us, _SSRC: 0x%x != ReceiveInfo.MediaSSRC:0x%x", _SSRC,
              pli.MediaSSRC);
  } else {
    // The second pass reacts to the packet flag; the member only records that a PLI for us has
    // been seen.
    _isReceivePLI = true;
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpPli;
  }
  // A PLI has no items, so a single step is right in all three cases. It comes last because the
  // fields of the current packet are read above.
  rtcpParser.Iterate();
}

// The sender must be known, but the media SSRC is not compared, so an SLI counts whichever of our
// streams it names.
void RTCPReceiver::HandleSLI(RTCPParserV2 &rtcpParser, RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketFeedback &sli = rtcpParser.Packet().SLI;
  if (GetReceiveInformation(sli.SenderSSRC) == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfo.SenderSSRC:0x%x", sli.SenderSSRC);
    PassOver(rtcpParser, kRtcpPsfbSliItemCode);
    return;
  }
  while (rtcpParser.Iterate() == kRtcpPsfbSliItemCode) {
    HandleSLIItem(rtcpParser.Packet(), rtcpPacketInformation);
  }
}

void RTCPReceiver::HandleSLIItem(const RTCPPacket &rtcpPacket,
                                 RTCPPacketInformation &rtcpPacketInformation)
{
  rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpSli;
  // There is one field for the picture id, so with several items the last one is what the second
  // pass reports.
  rtcpPacketInformation.sliPictureId = rtcpPacket.SLIItem.PictureId;
}

void RTCPReceiver::HandleRPSI(RTCPParserV2 &rtcpParser,
                              RTCPPacketInformation &rtcpPacketInformation)
{
  // Copied before the reader moves, because the packet arrives in two steps: first the header with
  // the sender, then the bit string under kRtcpPsfbRpsiCode.
  const uint32_t senderSSRC = rtcpParser.Packet().RPSI.SenderSSRC;
  if (GetReceiveInformation(senderSSRC) == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfo.SenderSSRC:0x%x", senderSSRC);
    PassOver(rtcpParser, kRtcpPsfbRpsiCode);
    return;
  }
  // With no bit string behind the header the reader already stands on the next packet, so
  // returning without another step keeps that packet from being lost.
  if (rtcpParser.Iterate() != kRtcpPsfbRpsiCode) {
    return;
  }
  const RTCPPacketPSFBRPSI &rpsi = rtcpParser.Packet().RPSI;
  uint64_t pictureId = 0;
  if (RpsiPictureId(rpsi, pictureId)) {
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpRpsi;
    rtcpPacketInformation.rpsiPictureId = pictureId;
  } else {
    LVX_TRACE(kTraceWarning, _id, "RPSI with %u valid bits does not fit its bit string, ignored",
              static_cast<unsigned>(rpsi.NumberOfValidBits));
  }
  // Steps past the bit string whether or not it could be decoded, so a bad RPSI does not hold up
  // the rest of the datagram.
  rtcpParser.Iterate();
}

void RTCPReceiver::HandleFIR(RTCPParserV2 &rtcpParser, RTCPPacketInformation &rtcpPacketInformation)
{
  const uint32_t senderSSRC = rtcpParser.Packet().FIR.SenderSSRC;
  RTCPReceiveInformation *receiveInfo = GetReceiveInformation(senderSSRC);
  if (receiveInfo == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "received fir pkt,sender_ssrc:0x%x not in ssrc_map!", senderSSRC);
    PassOver(rtcpParser, kRtcpPsfbFirItemCode);
    return;
  }
  // Recorded for a known sender before the items are looked at, whatever becomes of them.
  _isReceiveFIR = true;
  while (rtcpParser.Iterate() == kRtcpPsfbFirItemCode) {
    HandleFIRItem(*receiveInfo, rtcpParser.Packet(), rtcpPacketInformation);
  }
}

void RTCPReceiver::HandleFIRItem(RTCPReceiveInformation &receiveInfo, const RTCPPacket &rtcpPacket,
                                 RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketPSFBFIRItem &item = rtcpPacket.FIRItem;
  // The item's SSRC is not looked at: every stream of ours is fed by the
  // same encoder, and a local SSRC not yet known or since changed must not
  // lose the request.
  if (item.CommandSequenceNumber == receiveInfo.lastFIRSequenceNumber) {
    return;
  }
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF8 to
  // 0x0000000C it gives 20.
  if (now - receiveInfo.lastFIRRequest < kMinFirIntervalMs) {
    return;
  }
  // Time and number are stored only on acceptance. If number 4 is accepted at 1000 ms, number 5 is
  // refused at 1010 but not remembered, so its repeat at 1020 is accepted.
  receiveInfo.lastFIRRequest = now;
  receiveInfo.lastFIRSequenceNumber = item.CommandSequenceNumber;
  rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpFir;
}

void RTCPReceiver::HandleH261FIR(RTCPParserV2 &rtcpParser,
                                 RTCPPacketInformation &rtcpPacketInformation)
{
  const uint32_t senderSSRC = rtcpParser.Packet().H261FIR.SSRC;
  RTCPReceiveInformation *receiveInfo = GetReceiveInformation(senderSSRC);
  if (receiveInfo == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "received h261 fir pkt,sender_ssrc:0x%x not in ssrc_map!",
              senderSSRC);
    // One step only: should another H.261 FIR follow, it comes back through the dispatcher and its
    // own sender is looked up.
    rtcpParser.Iterate();
    return;
  }
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // This packet kind is limited by time alone, with no sequence number to tell a repeat from a new
  // request. A request that comes too soon does not move the stored time, so a steady stream of
  // them still gets one through every 18 ms or so.
  if (now - receiveInfo->lastH261FIRRequest > kMinH261FirIntervalMs) {
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpFirH261;
    receiveInfo->lastH261FIRRequest = now;
    LVX_TRACE(kTraceInfo, _id, "received h261 fir pkt,will handle it(sender_ssrc:0x%x)!",
              senderSSRC);
  }
  _isReceiveFIRH261 = true;
  LVX_TRACE(kTraceInfo, _id, "received h261 fir pkt!");
  // H.261 FIR packets that follow directly are swallowed as part of the same request; their
  // senders are not looked up.
  while (rtcpParser.Iterate() == kRtcpH261FirCode) {
    LVX_TRACE(kTraceInfo, _id, "received h261 fir pkt,will handle it!");
  }
}

// Needs no receive information for the sender; the block counts when its SSRC is ours, that is
// when it describes a stream we send.
void RTCPReceiver::HandleXRVOIPMetric(RTCPParserV2 &rtcpParser,
                                      RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketXRVOIPMetricItem &x = rtcpParser.Packet().XRVOIPMetricItem;
  if (x.SSRC == _SSRC) {
    // Filled by position, so the order must match the fields of RTCPVoIPMetric. The 0 after
    // RXconfig stands in the reserved place.
    const RTCPVoIPMetric metric = {x.lossRate,       x.discardRate,    x.burstDensity,
                                   x.gapDensity,     x.burstDuration,  x.gapDuration,
                                   x.roundTripDelay, x.endSystemDelay, x.signalLevel,
                                   x.noiseLevel,     x.RERL,           x.Gmin,
                                   x.Rfactor,        x.extRfactor,     x.MOSLQ,
                                   x.MOSCQ,          x.RXconfig,       0,
                                   x.JBnominal,      x.JBmax,          x.JBabsMax};
    rtcpPacketInformation.AddVoIPMetric(&metric);
    rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpXrVoipMetric;
  }
  rtcpParser.Iterate();
}

// Takes the header only: the flag, subtype and name. The data follows as separate steps that come
// to HandleAPPItem, so an APP without data still raises the flag with whatever length the packet
// information holds. The sender is not looked up.
void RTCPReceiver::HandleAPP(RTCPParserV2 &rtcpParser, RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketAPP &app = rtcpParser.Packet().APP;
  rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpApp;
  rtcpPacketInformation.applicationSubType = app.SubType;
  rtcpPacketInformation.applicationName = app.Name;
  rtcpParser.Iterate();
}

void RTCPReceiver::HandleAPPItem(RTCPParserV2 &rtcpParser,
                                 RTCPPacketInformation &rtcpPacketInformation)
{
  const RTCPPacketAPPData &data = rtcpParser.Packet().APPData;
  // Data and size are passed on before the reader moves. Each call handles one piece, so longer
  // application data takes several calls.
  rtcpPacketInformation.AddApplicationData(data.Data, data.Size);
  rtcpParser.Iterate();
}

}  // namespace lvx_engine
