// NACK resends of the RTP sender: the byte budget, the store lookup, the RTX
// form and the key-frame request for packets that are gone.
#include <string.h>

#include "critical_section_scoped.h"
#include "rtp_sender.h"
#include "trace.h"

namespace lvx_engine {

using ModuleRTPUtility::AssignUWord16ToBuffer;
using ModuleRTPUtility::AssignUWord32ToBuffer;
using ModuleRTPUtility::GetTimeInMS;

namespace {
// Span over which resent bytes are held against the target bitrate.
const uint32_t kNackWindowMs = 1000;
// RTP header without CSRCs or extensions.
const int32_t kRtpFixedHeader = 12;
// Size of the original sequence number that RTX puts in front of the payload.
const int32_t kOsnLength = 2;
}  // namespace

int32_t RTPSender::SetRtxPayLoadTpye(uint16_t payloadType)
{
  CriticalSectionScoped lock(_sendCritsect);
  _rtxPayloadType = payloadType;
  return 0;
}

int32_t RTPSender::SetRtxMode(int32_t rtxMode)
{
  LVX_TRACE(kTraceInfo, _id, "rtxMode:%d", rtxMode);
  CriticalSectionScoped lock(_sendCritsect);
  _rtxMode = rtxMode;
  return 0;
}

// Under the send lock: whether resending keeps the resend rate below the target.
bool RTPSender::NackBudgetAllows(uint32_t now) const
{
  // Without a target there is nothing to measure against, so resending is allowed.
  if (_targetSendBitrateKbit == 0) {
    return true;
  }
  uint64_t byteCount = 0;
  int i = 0;
  for (; i < kNackHistorySize; ++i) {
    const uint32_t t = _nackByteCountTimes[i];
    // Entries are sorted newest first, so the first unused or expired one ends the sum. The
    // unsigned difference stays right when the millisecond clock wraps.
    if (t == 0 || now - t > kNackWindowMs) {
      break;
    }
    byteCount += _nackByteCount[i];
  }
  int64_t windowMs = kNackWindowMs;
  // A full history may cover less than a second, so the budget shrinks to the span it really
  // covers. At 1000 kbit/s, 60 batches within 600 ms allow 600,000 bits, or 75,000 bytes.
  if (i == kNackHistorySize) {
    windowMs = static_cast<int32_t>(now - _nackByteCountTimes[kNackHistorySize - 1]);
    if (windowMs < 0) {
      windowMs = kNackWindowMs;
    }
  }
  // kbit/s times ms gives bits, hence the 8. A target of 1000 over 1000 ms is 1,000,000 bits, so
  // resends stop once 125,000 bytes are on record.
  return static_cast<uint64_t>(_targetSendBitrateKbit) * windowMs > byteCount * 8;
}

// Under the send lock.
void RTPSender::RecordNackBatch(uint32_t now, uint32_t bytes)
{
  // A time of 0 would mark the entry as unused, so the bytes are added to the newest entry
  // instead.
  if (now == 0) {
    _nackByteCount[0] += bytes;
    return;
  }
  // Move the entries back by one, dropping the oldest, unless the first one is still unused. Both
  // arrays must move together to stay parallel.
  if (_nackByteCountTimes[0] != 0) {
    memmove(_nackByteCountTimes + 1, _nackByteCountTimes,
            (kNackHistorySize - 1) * sizeof(_nackByteCountTimes[0]));
    memmove(_nackByteCount + 1, _nackByteCount, (kNackHistorySize - 1) * sizeof(_nackByteCount[0]));
  }
  _nackByteCountTimes[0] = now;
  _nackByteCount[0] = bytes;
}

// The budget is checked once, before the batch, and the bytes are booked after it. A single batch
// can therefore go over the budget, and the following ones pay for it.
void RTPSender::OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                               const uint16_t *nackSequenceNumbers, uint16_t avgRTT)
{
  LVX_TRACE(kTraceDebug, _id, "nackSequenceNumbersLength:%u nackSequenceNumbers:0x%x avgRTT:%u",
            nackSequenceNumbersLength,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(nackSequenceNumbers)), avgRTT);
  const uint32_t now = GetTimeInMS();
  {
    // Released before the loop, because ReSendToNetwork takes the store lock and then the send
    // lock; holding the send lock here would reverse that order.
    CriticalSectionScoped lock(_sendCritsect);
    if (!NackBudgetAllows(now) || nackSequenceNumbersLength == 0 ||
        nackSequenceNumbers == nullptr) {
      return;
    }
    _arqCounted = 0;
  }
  uint32_t bytesResent = 0;
  for (uint16_t i = 0; i < nackSequenceNumbersLength; ++i) {
    // A packet is not repeated until a round trip plus 5 ms has passed, as the earlier copy may
    // still be on its way. With an RTT of 40, a second request after 30 ms is skipped. This also
    // absorbs duplicates within one list.
    const int32_t bytes = ReSendToNetwork(nackSequenceNumbers[i], avgRTT + 5);
    if (bytes > 0) {
      bytesResent += static_cast<uint32_t>(bytes);
    } else if (bytes == 0) {
      LVX_TRACE(kTraceDebug, _id,
                "The packet has previously been resent. Try resending next packet in the list.");
    } else {
      // Give up on the rest of the list: either sending failed, or the packet was gone and a key
      // frame has already been requested in its place.
      break;
    }
  }
  if (bytesResent > 0) {
    CriticalSectionScoped lock(_sendCritsect);
    RecordNackBatch(now, bytesResent);
  }
}

// Works in three phases: find and copy the packet under the store lock, send the copy with that
// lock released, then lock again to note the resend time. A packet that is missing or too old
// turns into a key-frame request.
int32_t RTPSender::ReSendToNetwork(uint16_t packetID, uint32_t minResendTime)
{
  LVX_TRACE(kTraceDebug, _id, "packetID:%u minResendTime:%u", packetID, minResendTime);
  // A stored packet fits its slot (at most IP_PACKET_SIZE); RTX adds two bytes.
  uint8_t copy[IP_PACKET_SIZE + kOsnLength];
  // One mode for the form and the transport of this resend.
  const int32_t rtxMode = [this] {
    CriticalSectionScoped lock(_sendCritsect);
    return _rtxMode;
  }();
  int32_t length = 0;
  int32_t requestIndex = -1;
  int32_t foundIndex = -1;
  {
    CriticalSectionScoped lock(_prevSentPacketsCritsect);
    if (_storeSentPackets == 0) {
      LVX_TRACE(kTraceDebug, _id, "RecRTCP_Nack_Log:  length ==0.");
      return -1;
    }
    const int32_t n = _storeSentPacketsNumber;
    int32_t newest = _prevSentPacketsIndex - 1;
    // Index 0 is ambiguous: either nothing is stored, or the ring has just wrapped and the newest
    // packet is in the last slot.
    if (_prevSentPacketsIndex == 0) {
      if (_realStoreSentPacketsNumber == 0) {
        LVX_TRACE(kTraceDebug, _id, "packetID:%u _realStoreSentPacketsNumber:%d", packetID,
                  _realStoreSentPacketsNumber);
        return 0;
      }
      newest = n - 1;
    }
    const int32_t index = FindStoredPacket(packetID, newest);
    // Too old to be worth resending, when an age limit is set: a key frame serves better.
    bool refused = false;
    // Compared with the newest stored packet, so a pause in sending does not age the store. With a
    // limit of 500, newest at 10700 and this one at 10100, the difference of 600 refuses it.
    if (index >= 0 && _arqMaxStorePktTime != 0 &&
        _prevSentPacketsStoreTime[newest] - _prevSentPacketsStoreTime[index] >
            _arqMaxStorePktTime) {
      refused = true;
      LVX_TRACE(kTraceDebug, _id,
                "RecRTCP_Nack_Log: request I frame _prevSentPacketsSeqNum[%d]:%u pktTimeM[%d]=%u "
                "pktTimeInd=%u _arqMaxStorePktTime:%u",
                index, _prevSentPacketsSeqNum[index], newest, _prevSentPacketsStoreTime[newest],
                _prevSentPacketsStoreTime[index], _arqMaxStorePktTime);
    }
    LVX_TRACE(kTraceDebug, _id,
              "RecRTCP_Nack_Log: seqNum[%u] packetID[%u] _prevSentPacketsSeqNum[%d]:%u",
              _prevSentPacketsSeqNum[newest], packetID, index < 0 ? newest : index,
              _prevSentPacketsSeqNum[index < 0 ? newest : index]);
    if (index < 0 || refused) {
      // For a refused packet the key-frame search starts at its slot; for a missing one, at the
      // oldest held packet.
      requestIndex = refused ? index : -1;
    } else {
      foundIndex = index;
      const uint32_t now = GetTimeInMS();
      if (minResendTime != 0 && now - _prevSentPacketsResendTime[index] < minResendTime) {
        LVX_TRACE(kTraceDebug, _id,
                  "RecRTCP_Nack_Log:  Skipping to resend RTP packet[%d] because it was just "
                  "resent, timeNow[%u], _prevSentPacketsResendTime[index][%u], minResendTime[%u]",
                  packetID, now, _prevSentPacketsResendTime[index], minResendTime);
        return 0;
      }
      const uint16_t stored = _prevSentPacketsLength[index];
      // Only reported: the maximum may have been lowered after the packet was stored, and the
      // packet is still resent.
      if (stored > MaxPayloadLength()) {
        LVX_TRACE(kTraceWarning, _id, "RecRTCP_Nack_Log:  length[%d] > _maxPayloadLength[%d]",
                  stored, MaxPayloadLength());
      }
      if (_ptrPrevSentPackets[index] == nullptr) {
        LVX_TRACE(kTraceDebug, _id, "RecRTCP_Nack_Log:_ptrPrevSentPackets[index][%d] ==  0", index);
        return -1;
      }
      if (stored == 0) {
        LVX_TRACE(kTraceDebug, _id, "RecRTCP_Nack_Log:  length ==0.");
        return -1;
      }
      if (rtxMode != kRtxOff) {
        // Takes the send lock inside the store lock; this nesting fixes the lock order for the
        // class.
        length = BuildRtxPacket(_ptrPrevSentPackets[index], stored, copy, rtxMode);
        if (length < 0) {
          return -1;
        }
      } else {
        memcpy(copy, _ptrPrevSentPackets[index], stored);
        length = stored;
      }
    }
  }
  // Length is still 0 only for a missing or refused packet, as the other failures have returned by
  // now. The request runs here because it takes the store lock itself and calls the transport.
  if (length == 0) {
    OnReceivedIntraFrameRequest(requestIndex);
    return -1;
  }
  const int32_t bytesSent = SendResend(copy, static_cast<uint16_t>(length), rtxMode);
  if (bytesSent < 1) {
    LVX_TRACE(kTraceError, _id, "Error.");
    return -1;
  }
  CountResend(static_cast<uint32_t>(bytesSent));
  CriticalSectionScoped lock(_prevSentPacketsCritsect);
  // The lock was free during the send, so the store may have been switched off or rebuilt
  // meanwhile.
  if (_storeSentPackets == 0) {
    LVX_TRACE(kTraceError, _id, "Error.");
    return -1;
  }
  // The slot may also hold another packet by now; stamping that one would wrongly suppress its
  // first resend.
  if (foundIndex < _storeSentPacketsNumber && _prevSentPacketsSeqNum[foundIndex] == packetID) {
    _prevSentPacketsResendTime[foundIndex] = GetTimeInMS();
  }
  return bytesSent;
}

// The resend goes out on the RTX transport in RTX mode 2, else on the main one.
int32_t RTPSender::SendResend(const uint8_t *data, uint16_t length, int32_t rtxMode)
{
  CriticalSectionScoped lock(_transportCritsect);
  // The mode comes from the caller rather than from _rtxMode, so that a change halfway cannot send
  // one form on the other transport.
  Transport *transport = rtxMode == kRtxTransport ? _transportRtx : _transport;
  if (transport == nullptr) {
    if (rtxMode == kRtxTransport) {
      LVX_TRACE(kTraceError, _id, "_transportRtx is null");
    }
    return -1;
  }
  return transport->SendPacket(_id, data, length, 0, 0, 1);
}

void RTPSender::CountResend(uint32_t bytes)
{
  CriticalSectionScoped lock(_sendCritsect);
  Bitrate::Update(bytes);
  _packetsSent++;
  _packetsSent64++;
  // Counts the batch once, however many of its packets are resent.
  if (_arqCounted == 0 && _arqCount < 0xFFFF) {
    _arqCount++;
    _arqCounted = 1;
  }
  // Only the fixed header is taken off, so CSRCs and extensions count as payload: 1212 bytes add
  // 1200.
  if (bytes > kRtpFixedHeader) {
    _payloadBytesSent += bytes - kRtpFixedHeader;
  }
}

// RFC 4588 form: own payload type and sequence number, in mode 1 own SSRC, and
// the original sequence number in front of the payload. The length, or -1.
int32_t RTPSender::BuildRtxPacket(const uint8_t *stored, uint16_t length, uint8_t *out,
                                  int32_t rtxMode)
{
  // Held for the whole build, so that no two resends take the same RTX sequence number.
  CriticalSectionScoped lock(_sendCritsect);
  LvxRTPHeader header;
  memset(&header, 0, sizeof(header));
  if (!ModuleRTPUtility::RTPHeaderParser(stored, length).Parse(header, 255)) {
    LVX_TRACE(kTraceError, _id, "rtp packet is error!");
    return -1;
  }
  const uint16_t headerLength = header.header.headerLength;
  memcpy(out, stored, headerLength);
  if (_rtxPayloadType != 0xFFFF) {
    // The marker bit shares this byte and has to survive. Type 97 with the marker set becomes
    // 0xE1, without it 0x61.
    out[1] = static_cast<uint8_t>((_rtxPayloadType & 0x7F) | (header.header.markerBit ? 0x80 : 0));
  }
  AssignUWord16ToBuffer(out + 2, _rtxSequenceNumber++);
  if (rtxMode == kRtxOwnSsrc) {
    AssignUWord32ToBuffer(out + 8, _ssrcRtx);
  }
  // Read from the parsed header, since the sequence number in the output has already been
  // replaced; the receiver needs it to restore the packet.
  AssignUWord16ToBuffer(out + headerLength, header.header.sequenceNumber);
  memcpy(out + headerLength + kOsnLength, stored + headerLength, length - headerLength);
  return length + kOsnLength;
}

// The store is trimmed first and its lock released before the transport is called. The request
// goes through the main transport in every RTX mode.
int32_t RTPSender::OnReceivedIntraFrameRequest(int32_t seqNumIndex)
{
  {
    CriticalSectionScoped lock(_prevSentPacketsCritsect);
    LVX_TRACE(kTraceDebug, _id,
              "RecRTCP_Nack_Log: seqNumIndex[%d], _prevSentPacketsStoreBeginIndex[%d], "
              "_prevSentPacketsIndex[%d]",
              seqNumIndex, _prevSentPacketsStoreBeginIndex, _prevSentPacketsIndex);
    TrimStoreToKeyFrame(seqNumIndex);
  }
  CriticalSectionScoped lock(_transportCritsect);
  if (_transport == nullptr) {
    LVX_TRACE(kTraceError, _id, "_transport == NULL.");
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "RecRTCP_Nack_Log: OnReceivedIntraFrameRequest()");
  return _transport->OnReceivedIntraFrameRequest();
}

// Under the store lock: the held entries start again at the first key-frame
// packet from the given slot on; everything before it is dropped. Without one
// the store is emptied.
void RTPSender::TrimStoreToKeyFrame(int32_t seqNumIndex)
{
  const int32_t n = _storeSentPacketsNumber;
  // The test for n also keeps the modulo operations below from dividing by zero.
  if (_storeSentPackets == 0 || n == 0) {
    return;
  }
  const int32_t begin = _prevSentPacketsStoreBeginIndex;
  int32_t offset = 0;
  if (seqNumIndex >= 0 && IsHeld(seqNumIndex)) {
    // Distance from the oldest packet, with wrap. With n = 8, begin 6 and slot 1, it is (1 - 6 +
    // 8) % 8 = 3, skipping slots 6, 7 and 0.
    offset = (seqNumIndex - begin + n) % n;
  }
  for (; offset < _realStoreSentPacketsNumber; ++offset) {
    const int32_t index = (begin + offset) % n;
    if (_prevSentPacketsKeyFrame[index] != 0) {
      _prevSentPacketsStoreBeginIndex = index;
      // The skipped packets leave the count; the write index stays, so the newest packet is
      // unchanged. With 5 held and a key frame at offset 4, one remains.
      _realStoreSentPacketsNumber -= offset;
      return;
    }
  }
  // Index 0 together with a count of 0 is the empty state that ReSendToNetwork tests for.
  _prevSentPacketsIndex = 0;
  _prevSentPacketsStoreBeginIndex = 0;
  _realStoreSentPacketsNumber = 0;
}

}  // namespace lvx_engine
