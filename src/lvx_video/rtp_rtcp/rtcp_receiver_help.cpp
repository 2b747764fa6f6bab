/*
 * Stores what RTCP reception learns: a record filled through Add calls, and per-peer state whose
 * main part is the set of TMMBR limits. The record owns its heap buffers, and its reset both frees
 * them and returns it to empty. The TMMBR set is four parallel arrays, three inside TmmbrSet and
 * one of arrival times, so an index must mean the same entry in all four. Inserting replaces or
 * appends by SSRC, while the scan copies live entries out and removes stale ones on its way. No
 * lock is taken here, so callers must serialise access.
 */
#include "rtcp_receiver_help.h"

#include <limits.h>
#include <string.h>

#include "checked_string.h"
#include "trace.h"

namespace lvx_engine {
namespace RTCPHelp {

namespace {

// A TMMBR entry older than this no longer limits the sender.
const uint32_t kTmmbrTimeoutMs = 25000;

}  // namespace

RTCPPacketInformation::RTCPPacketInformation()
    : nackSequenceNumbers(nullptr), applicationData(nullptr), VoIPMetric(nullptr)
{
  // The reset deletes the three pointers, so the initialiser list has to null them first; deleting
  // an indeterminate pointer would be undefined.
  ResetRTCPPacketInformation();
}

RTCPPacketInformation::~RTCPPacketInformation()
{
  ResetRTCPPacketInformation();
}

// Each freed pointer is nulled and its length zeroed, so this can run any number of times,
// including from the destructor. The NACK list goes too: AddNACKPacket ignores packets until
// ResetNACKPacketIdArray allocates it again.
void RTCPPacketInformation::ResetRTCPPacketInformation()
{
  rtcpPacketTypeFlags = 0;
  remoteSSRC = 0;
  reportBlockSSRC = 0;
  delete[] nackSequenceNumbers;
  nackSequenceNumbers = nullptr;
  nackSequenceNumbersLength = 0;
  applicationSubType = 0;
  applicationName = 0;
  delete[] applicationData;
  applicationData = nullptr;
  applicationLength = 0;
  reportBlock = false;
  fractionLost = 0;
  extendedReportBlock = false;
  residualPacketLoss = 0;
  lostWithinOneFrame = 0;
  receivedBitrate = 0;
  residualFrameLoss = 0;
  roundTripTime = 0;
  delayVariation = 0;
  lastReceivedRTT = 0;
  lastReceivedExtendedHighSeqNum = 0;
  jitter = 0;
  cumulativeLost = 0;
  sliPictureId = 0;
  rpsiPictureId = 0;
  delete VoIPMetric;
  VoIPMetric = nullptr;
}

void RTCPPacketInformation::AddReportInfo(uint8_t fraction, uint16_t rtt, uint16_t avgRtt,
                                          uint16_t variation, uint32_t extendedHighSeqNum,
                                          uint32_t jitterValue, uint32_t cumulative)
{
  // Tells a block full of zeros from no block at all. The fields hold one block, so a second call
  // replaces the first.
  reportBlock = true;
  fractionLost = fraction;
  lastReceivedRTT = rtt;
  roundTripTime = avgRtt;
  delayVariation = variation;
  lastReceivedExtendedHighSeqNum = extendedHighSeqNum;
  jitter = jitterValue;
  cumulativeLost = cumulative;
}

void RTCPPacketInformation::AddExtendedReportInfo(uint8_t residualPacket, uint16_t lostInFrame,
                                                  uint16_t bitrate, uint8_t residualFrame)
{
  extendedReportBlock = true;
  residualPacketLoss = residualPacket;
  lostWithinOneFrame = lostInFrame;
  receivedBitrate = bitrate;
  residualFrameLoss = residualFrame;
}

// Has to run before AddNACKPacket, which stores nothing without the array. An array already there
// is reused and only its length goes back to 0, so old entries stay in memory but no longer count.
void RTCPPacketInformation::ResetNACKPacketIdArray()
{
  if (nackSequenceNumbers == nullptr) {
    nackSequenceNumbers = new uint16_t[kNackListCapacity];
  }
  nackSequenceNumbersLength = 0;
}

void RTCPPacketInformation::AddNACKPacket(uint16_t packetId)
{
  // Once 256 entries are held, further ids are dropped silently and the earlier ones kept.
  if (nackSequenceNumbers != nullptr && nackSequenceNumbersLength < kNackListCapacity) {
    nackSequenceNumbers[nackSequenceNumbersLength++] = packetId;
  }
}

// Appends to what earlier calls brought, so application data arriving in pieces ends up in one
// block.
void RTCPPacketInformation::AddApplicationData(const uint8_t *data, uint16_t length)
{
  // Data beyond what the 16-bit length can count is dropped, not wrapped.
  const uint32_t total = static_cast<uint32_t>(applicationLength) + length;
  // With 65000 bytes held and 1000 more offered, total is 66000, kept becomes 65535 and only the
  // first 535 new bytes are copied.
  const uint16_t kept = static_cast<uint16_t>(total > UINT16_MAX ? UINT16_MAX : total);
  // The second test covers both an empty piece and a buffer that is already full.
  if (data == nullptr || kept == applicationLength) {
    return;
  }
  uint8_t *grown = new uint8_t[kept];
  if (applicationLength > 0) {
    memcpy(grown, applicationData, applicationLength);
  }
  memcpy(grown + applicationLength, data, kept - applicationLength);
  // The old buffer is the source of the first copy, so it may be freed only after that.
  delete[] applicationData;
  applicationData = grown;
  applicationLength = kept;
}

void RTCPPacketInformation::AddVoIPMetric(const RTCPVoIPMetric *metric)
{
  if (metric == nullptr) {
    return;
  }
  // The record keeps its own copy, allocated on first use and overwritten by later calls, so the
  // caller retains ownership of metric.
  if (VoIPMetric == nullptr) {
    VoIPMetric = new RTCPVoIPMetric;
  }
  *VoIPMetric = *metric;
}

// The starting values matter to the round-trip code: minRTT 0 stands for no sample yet, and
// INT_MAX lets the first transit time measured become the minimum.
RTCPReportBlockInformation::RTCPReportBlockInformation()
    : remoteReceiveBlock(),
      remoteMaxJitter(0),
      RTT(0),
      minRTT(0),
      maxRTT(0),
      avgRTT(0),
      numAverageCalcs(0),
      delayVariation(0),
      minSrTransitOffset(INT_MAX)
{
}

RTCPExtendedReportBlockInformation::RTCPExtendedReportBlockInformation() : remoteReceiveBlock() {}

RTCPReceiveInformation::RTCPReceiveInformation()
    : lastTimeReceived(0),
      lastFIRSequenceNumber(-1),
      lastFIRRequest(0),
      readyForDelete(false),
      lastH261FIRRequest(0),
      _tmmbrSetTimeouts(nullptr)
{
}

RTCPReceiveInformation::~RTCPReceiveInformation()
{
  delete[] _tmmbrSetTimeouts;
}

// Never shrinks, and leaves lengthOfSet alone. The new arrays are zeroed, so the added places hold
// defined values until they are filled.
void RTCPReceiveInformation::VerifyAndAllocateTMMBRSet(uint32_t minimumSize)
{
  if (minimumSize <= TmmbrSet.sizeOfSet) {
    return;
  }
  // Grow keeping the entries; TMMBRSet's own form would empty the set.
  uint32_t *rates = new uint32_t[minimumSize]();
  uint32_t *overheads = new uint32_t[minimumSize]();
  uint32_t *ssrcs = new uint32_t[minimumSize]();
  uint32_t *times = new uint32_t[minimumSize]();
  const size_t used = TmmbrSet.lengthOfSet * sizeof(uint32_t);
  // An empty set may have no arrays yet, and memcpy must not be given null pointers even for zero
  // bytes.
  if (used > 0) {
    memcpy(rates, TmmbrSet.ptrTmmbrSet, used);
    memcpy(overheads, TmmbrSet.ptrPacketOHSet, used);
    memcpy(ssrcs, TmmbrSet.ptrSsrcSet, used);
    memcpy(times, _tmmbrSetTimeouts, used);
  }
  delete[] TmmbrSet.ptrTmmbrSet;
  delete[] TmmbrSet.ptrPacketOHSet;
  delete[] TmmbrSet.ptrSsrcSet;
  delete[] _tmmbrSetTimeouts;
  TmmbrSet.ptrTmmbrSet = rates;
  TmmbrSet.ptrPacketOHSet = overheads;
  TmmbrSet.ptrSsrcSet = ssrcs;
  _tmmbrSetTimeouts = times;
  TmmbrSet.sizeOfSet = minimumSize;
}

// The search by SSRC keeps one entry per key: a repeated request refreshes rate, overhead and time
// in place, and only an unknown SSRC lengthens the set.
void RTCPReceiveInformation::InsertTMMBRItem(uint32_t senderSSRC,
                                             const RTCPUtility::RTCPPacketRTPFBTMMBRItem &item,
                                             uint32_t nowMs)
{
  for (uint32_t i = 0; i < TmmbrSet.lengthOfSet; i++) {
    if (TmmbrSet.ptrSsrcSet[i] == senderSSRC) {
      TmmbrSet.ptrTmmbrSet[i] = item.MaxTotalMediaBitRate;
      TmmbrSet.ptrPacketOHSet[i] = item.MeasuredOverhead;
      _tmmbrSetTimeouts[i] = nowMs;
      return;
    }
  }
  // Entries for other keys may already fill the room this packet asked for.
  VerifyAndAllocateTMMBRSet(TmmbrSet.lengthOfSet + 1);
  const uint32_t i = TmmbrSet.lengthOfSet++;
  TmmbrSet.ptrTmmbrSet[i] = item.MaxTotalMediaBitRate;
  TmmbrSet.ptrPacketOHSet[i] = item.MeasuredOverhead;
  TmmbrSet.ptrSsrcSet[i] = senderSSRC;
  _tmmbrSetTimeouts[i] = nowMs;
}

// Closes the gap in all four arrays so that they stay aligned. The index must be below
// lengthOfSet, or the unsigned subtraction wraps. With four entries and index 1, moved is 2 * 4 =
// 8 bytes: entries 2 and 3 slide down to 1 and 2.
void RTCPReceiveInformation::RemoveTMMBRItem(uint32_t index)
{
  const size_t moved = (TmmbrSet.lengthOfSet - index - 1) * sizeof(uint32_t);
  const size_t room = (TmmbrSet.sizeOfSet - index) * sizeof(uint32_t);
  uint32_t *arrays[] = {TmmbrSet.ptrTmmbrSet, TmmbrSet.ptrPacketOHSet, TmmbrSet.ptrSsrcSet,
                        _tmmbrSetTimeouts};
  for (uint32_t *a : arrays) {
    // Removing the last entry moves nothing; shortening the length is enough.
    if (moved > 0) {
      const int err = memmove_s(a + index, room, a + index + 1, moved);
      if (err != 0) {
        LVX_TRACE_NUMBERED(kTraceError, -1, "memmove_s failed, err = %d\n", err);
      }
    }
  }
  TmmbrSet.lengthOfSet--;
}

// Writing stops at size or at the capacity of candidates, whichever comes first, so its arrays
// must be allocated beforehand. Only the count is returned; the length field of candidates is left
// to the caller.
uint32_t RTCPReceiveInformation::GetTMMBRSet(uint32_t size, uint32_t accNumCandidates,
                                             TMMBRSet *candidates, uint32_t nowMs)
{
  uint32_t count = accNumCandidates;
  uint32_t i = 0;
  // A removed entry's place is taken by the next one, which the advancing
  // index then passes over, as the scan has always done.
  while (count < size && count < candidates->sizeOfSet && i < TmmbrSet.lengthOfSet) {
    // The unsigned difference stays right when the clock wraps: stamped at 0xFFFFFF00 and read at
    // 0x100, the age is 512 ms. An age of exactly 25000 still counts as live.
    if (nowMs - _tmmbrSetTimeouts[i] > kTmmbrTimeoutMs) {
      RemoveTMMBRItem(i);
    } else {
      candidates->ptrTmmbrSet[count] = TmmbrSet.ptrTmmbrSet[i];
      candidates->ptrPacketOHSet[count] = TmmbrSet.ptrPacketOHSet[i];
      candidates->ptrSsrcSet[count] = TmmbrSet.ptrSsrcSet[i];
      count++;
    }
    i++;
  }
  return count;
}

}  // namespace RTCPHelp
}  // namespace lvx_engine
