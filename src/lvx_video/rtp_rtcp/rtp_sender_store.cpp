// The retransmission store of the RTP sender: a ring of copies of sent packets.
#include <string.h>

#include "critical_section_scoped.h"
#include "rtp_sender.h"
#include "trace.h"

namespace lvx_engine {

int32_t RTPSender::SetStorePacketsStatus(bool enable, uint16_t numberToStore)
{
  CriticalSectionScoped lock(_prevSentPacketsCritsect);
  LVX_TRACE(kTraceInfo, _id, "enable: %d  numberToStore: %d", enable, numberToStore);
  if (!enable) {
    FreeStore();
    return 0;
  }
  if (_storeSentPackets != 0) {
    LVX_TRACE(kTraceWarning, _id, "ARQ_Test,_storeSentPackets already enabled!");
    FreeStore();
  }
  if (numberToStore == 0) {
    LVX_TRACE(kTraceError, _id, "Storing 0 packets does not make sense");
    return -1;
  }
  int32_t n = _arqMaxStorePktTime != 0 ? _arqMaxStorePktTime : numberToStore;
  if (n > kMaxStorePackets) {
    n = kMaxStorePackets;
  }
  _storeSentPacketsNumber = n;
  _ptrPrevSentPackets = new uint8_t *[n]();
  _prevSentPacketsSeqNum = new uint16_t[n]();
  _prevSentPacketsLength = new uint16_t[n]();
  _prevSentPacketsResendTime = new uint32_t[n]();
  _prevSentPacketsStoreTime = new uint32_t[n]();
  _prevSentPacketsKeyFrame = new int32_t[n]();
  _prevSentPacketsIndex = 0;
  _prevSentPacketsStoreBeginIndex = 0;
  _realStoreSentPacketsNumber = 0;
  _storeSentPackets = 1;
  return 0;
}

bool RTPSender::StorePackets() const
{
  CriticalSectionScoped lock(_prevSentPacketsCritsect);
  return _storeSentPackets != 0;
}

int32_t RTPSender::SetArqMaxStorePktTime(uint16_t time)
{
  CriticalSectionScoped lock(_prevSentPacketsCritsect);
  LVX_TRACE(kTraceInfo, _id, "arqMaxStorePktTime: %d", time);
  _arqMaxStorePktTime = time;
  return 0;
}

// Under the store lock.
void RTPSender::FreeSlots()
{
  if (_ptrPrevSentPackets == nullptr) {
    return;
  }
  for (int32_t i = 0; i < _storeSentPacketsNumber; ++i) {
    delete[] _ptrPrevSentPackets[i];
    _ptrPrevSentPackets[i] = nullptr;
  }
  _storeSlotLength = 0;
}

// Under the store lock.
void RTPSender::FreeStore()
{
  FreeSlots();
  delete[] _ptrPrevSentPackets;
  delete[] _prevSentPacketsSeqNum;
  delete[] _prevSentPacketsLength;
  delete[] _prevSentPacketsResendTime;
  delete[] _prevSentPacketsStoreTime;
  delete[] _prevSentPacketsKeyFrame;
  _ptrPrevSentPackets = nullptr;
  _prevSentPacketsSeqNum = nullptr;
  _prevSentPacketsLength = nullptr;
  _prevSentPacketsResendTime = nullptr;
  _prevSentPacketsStoreTime = nullptr;
  _prevSentPacketsKeyFrame = nullptr;
  _storeSentPacketsNumber = 0;
  _storeSentPackets = 0;
  _prevSentPacketsIndex = 0;
  _prevSentPacketsStoreBeginIndex = 0;
  _realStoreSentPacketsNumber = 0;
}

// Under the store lock: slots of the configured length, every entry cleared.
bool RTPSender::CreateSlots(uint16_t slotLength)
{
  if (slotLength == 0) {
    return false;
  }
  const int32_t n = _storeSentPacketsNumber;
  // The held entries run from the begin index; a fresh ring starts at slot 0.
  _prevSentPacketsIndex = 0;
  _prevSentPacketsStoreBeginIndex = 0;
  _realStoreSentPacketsNumber = 0;
  memset(_prevSentPacketsSeqNum, 0, n * sizeof(uint16_t));
  memset(_prevSentPacketsLength, 0, n * sizeof(uint16_t));
  memset(_prevSentPacketsResendTime, 0, n * sizeof(uint32_t));
  memset(_prevSentPacketsStoreTime, 0, n * sizeof(uint32_t));
  memset(_prevSentPacketsKeyFrame, 0, n * sizeof(int32_t));
  for (int32_t i = 0; i < n; ++i) {
    _ptrPrevSentPackets[i] = new uint8_t[slotLength]();
  }
  _storeSlotLength = slotLength;
  return true;
}

// A copy of one sent packet; 0, or -1 when the slots cannot be made. A packet
// longer than a slot is recorded with length 0, so a NACK for it fails cleanly.
int32_t RTPSender::StorePacket(const uint8_t *dataBuffer, uint16_t length, int32_t bKeyFrame,
                               uint16_t slotLength)
{
  CriticalSectionScoped lock(_prevSentPacketsCritsect);
  if (_storeSentPackets == 0) {
    return 0;
  }
  if (_storeSlotLength == 0 && !CreateSlots(slotLength)) {
    return -1;
  }
  const int32_t index = _prevSentPacketsIndex;
  const bool fits = length <= _storeSlotLength;
  if (fits) {
    memcpy(_ptrPrevSentPackets[index], dataBuffer, length);
  }
  _prevSentPacketsSeqNum[index] = ModuleRTPUtility::BufferToUWord16(dataBuffer + 2);
  _prevSentPacketsLength[index] = fits ? length : 0;
  _prevSentPacketsResendTime[index] = 0;
  _prevSentPacketsStoreTime[index] = ModuleRTPUtility::GetTimeInMS();
  _prevSentPacketsKeyFrame[index] = bKeyFrame;

  const int32_t n = _storeSentPacketsNumber;
  _prevSentPacketsIndex = (index + 1) % n;
  if (_realStoreSentPacketsNumber < n) {
    _realStoreSentPacketsNumber++;
  }
  if (_realStoreSentPacketsNumber == n) {
    _prevSentPacketsStoreBeginIndex = (_prevSentPacketsIndex + 1) % n;
  }
  return 0;
}

// Under the store lock: whether the slot lies among the held entries, which run
// from the begin index for the held count.
bool RTPSender::IsHeld(int32_t index) const
{
  const int32_t n = _storeSentPacketsNumber;
  if (index < 0 || index >= n) {
    return false;
  }
  const int32_t offset = (index - _prevSentPacketsStoreBeginIndex + n) % n;
  return offset < _realStoreSentPacketsNumber;
}

// Under the store lock: the slot of packetID, or -1. The slot the sequence
// numbers point at is tried first, then the held entries from the begin index.
int32_t RTPSender::FindStoredPacket(uint16_t packetID, int32_t newest) const
{
  const int32_t n = _storeSentPacketsNumber;
  const int32_t expected =
      newest - (static_cast<int32_t>(_prevSentPacketsSeqNum[newest]) - packetID);
  if (IsHeld(expected) && _prevSentPacketsSeqNum[expected] == packetID) {
    LVX_TRACE(kTraceDebug, _id,
              "RecRTCP_Nack_Log: m %d _prevPktSeqNum %u _prevPktStoreTime %u index %d "
              "_prevPktSeqNum %u prevPktStoreTime %u arqStrPktTime %d "
              "_realStoreSentPacketsNumber %d",
              newest, _prevSentPacketsSeqNum[newest], _prevSentPacketsStoreTime[newest], expected,
              _prevSentPacketsSeqNum[expected], _prevSentPacketsStoreTime[expected],
              _arqMaxStorePktTime, _realStoreSentPacketsNumber);
    return expected;
  }
  LVX_TRACE(kTraceDebug, _id,
            "RecRTCP_Nack_Log: _prevSentPacketsStoreBeginIndex %d _prevSentPacketsIndex %d "
            "packetID %u _realStoreSentPacketsNumber %d _storeSentPacketsNumber %d",
            _prevSentPacketsStoreBeginIndex, _prevSentPacketsIndex, packetID,
            _realStoreSentPacketsNumber, n);
  for (int32_t k = 0; k < _realStoreSentPacketsNumber; ++k) {
    const int32_t index = (_prevSentPacketsStoreBeginIndex + k) % n;
    if (_prevSentPacketsSeqNum[index] == packetID) {
      return index;
    }
  }
  return -1;
}

}  // namespace lvx_engine
