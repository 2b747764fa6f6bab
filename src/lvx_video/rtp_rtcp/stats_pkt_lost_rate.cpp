/*
 * Estimates packet loss by comparing how many packets arrived with how many the range from the
 * window's first to its highest sequence number should hold. CountPacket extends the range,
 * GetPktLossRate reads it, and Reset opens the next window; one lock guards the shared state.
 */
#include "stats_pkt_lost_rate.h"

#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

StatsPktLostRate::StatsPktLostRate(int32_t id)
    : _id(id),
      _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _minSeqNum(0),
      _maxSeqNum(0),
      totalPktNum(0),
      _isWrap(0),
      _enable(0)
{
  LVX_TRACE(kTraceInfo, _id, "created StatsPktLostRate");
}

StatsPktLostRate::~StatsPktLostRate()
{
  delete _critSect;
}

void StatsPktLostRate::SetEnable(int32_t enable)
{
  CriticalSectionScoped lock(_critSect);
  _enable = enable;
}

int32_t StatsPktLostRate::Enabled() const
{
  CriticalSectionScoped lock(_critSect);
  return _enable;
}

void StatsPktLostRate::CountPacket(uint16_t sequenceNumber)
{
  CriticalSectionScoped lock(_critSect);
  if (totalPktNum == 0 && _minSeqNum == 0 && _maxSeqNum == 0) {
    _minSeqNum = sequenceNumber;
    _maxSeqNum = sequenceNumber;
  } else if (static_cast<int16_t>(sequenceNumber - _maxSeqNum) > 0) {
    // The signed 16-bit difference tells newer from late across the wrap: after 65534, number 2 is
    // 4 ahead yet smaller, so it marks a wrap. Late packets only raise the count.
    if (sequenceNumber < _maxSeqNum) {
      _isWrap = 1;
    }
    _maxSeqNum = sequenceNumber;
  }
  totalPktNum++;
}

// For a window from 65534 to 2, expect is 2 + 1 + 2 = 5; four packets counted give 20 percent.
float StatsPktLostRate::GetPktLossRate() const
{
  CriticalSectionScoped lock(_critSect);
  if (totalPktNum == 0) {
    return 0.0f;
  }
  // 32-bit arithmetic: a window that ends at 65535 must not wrap to 0.
  const uint32_t expect = _isWrap != 0
                              ? static_cast<uint32_t>(_maxSeqNum) + (_minSeqNum ^ 0xFFFFu) + 2
                              : static_cast<uint32_t>(_maxSeqNum) - _minSeqNum + 1;
  const float pktLoss =
      (static_cast<float>(expect) - static_cast<float>(totalPktNum)) / static_cast<float>(expect);
  LVX_TRACE(kTraceDebug, _id,
            "totalPktNum:%d _isWrap:%d _maxSeqNum:%d _minSeqNum:%d expect:%d pktLoss:%f",
            totalPktNum, _isWrap, _maxSeqNum, _minSeqNum, expect, pktLoss);
  return pktLoss * 100;
}

void StatsPktLostRate::Reset(int32_t full)
{
  CriticalSectionScoped lock(_critSect);
  if (_enable == 0) {
    return;
  }
  totalPktNum = 0;
  _isWrap = 0;
  if (full != 0) {
    _minSeqNum = 0;
    _maxSeqNum = 0;
  } else if (_maxSeqNum != 0) {
    // The next number is already expected: after 99 the window starts at 100, so if 102 comes
    // first, 3 are expected and 1 is counted.
    _minSeqNum = static_cast<uint16_t>(_maxSeqNum + 1);
    _maxSeqNum = _minSeqNum;
  }
}

}  // namespace lvx_engine
