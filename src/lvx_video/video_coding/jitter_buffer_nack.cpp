// The NACK list: the numbers between the last finished one and the newest
// received one, less what the frames hold, and when to give up waiting.
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "jitter_buffer.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Travels in nackSize beside a null list, so callers must test for it before using nackSize as a
// length.
const uint16_t kNackKeyFrameNeeded = 0xFFFF;

// The newer of two highest sequence numbers; small numbers after the wrap win.
int32_t NewerSeqNum(int32_t a, int32_t b)
{
  // Only a number up to 4094 against one above 61440 counts as a wrap: 10 beats 65000, but 5000
  // does not.
  if (a <= 4094 && b > 61440) {
    return a;
  }
  if (b <= 4094 && a > 61440) {
    return b;
  }
  return a > b ? a : b;
}

// Candidates after low up to high; 0 when high lies shortly behind low.
int32_t NackDistance(int32_t low, int32_t high)
{
  if (low <= high) {
    return high - low;
  }
  // A high slightly behind low means older packets, not a wrap: 100 to 90 gives 0. From 65534 to 1
  // the distance is 1 + 65536 - 65534 = 3, for 65535, 0 and 1.
  if (low - high < 256) {
    return 0;
  }
  return high + 65536 - low;
}

bool HoldsMedia(VCMFrameBufferStateEnum state)
{
  return state == kStateIncomplete || state == kStateComplete || state == kStateDecodable;
}

}  // namespace

int32_t VCMJitterBuffer::HighestSequenceNumber() const
{
  int32_t high = -1;
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    const VCMFrameBuffer *frame = _frameBuffers[i];
    if (!HoldsMedia(frame->GetState())) {
      continue;
    }
    const int32_t frameHigh = frame->GetHighSeqNum();
    // The first frame seeds the result, because NewerSeqNum would take -1 for a number after the
    // wrap and keep it against 65000.
    high = high == -1 ? frameHigh : NewerSeqNum(high, frameHigh);
  }
  return high;
}

uint16_t *VCMJitterBuffer::GetNackList(uint16_t &nackSize, int &listExtended, uint16_t *copyTo,
                                       uint16_t capacity)
{
  // The lock spans building, timing and copying. The returned pointer is the member array the next
  // list overwrites; copyTo is filled only when the whole list fits.
  CriticalSectionScoped cs(_critSect);
  uint16_t *list = CreateNackList(nackSize, listExtended);
  if (list != nullptr && nackSize != 0 && nackSize != kNackKeyFrameNeeded) {
    const uint16_t first = list[0];
    const uint32_t nowMs = static_cast<uint32_t>(Clock::Get().RealTimeMs());
    if (first == minNackSeqNum && _minLastNackSeqNumTime != 0) {
      LVX_TRACE(kTraceInfo, TraceId(),
                "Nack_Log: minNackSeqNum[%u], now[%u], _minLastNackSeqNumTime[%u], _rttMs[%u] "
                "_arqMaxWaitResendPktTime %u",
                static_cast<uint32_t>(minNackSeqNum), nowMs, _minLastNackSeqNumTime, _rttMs,
                _arqMaxWaitResendPktTime);
      // The unsigned difference survives a wrap of the millisecond counter. Recycling changes the
      // buffer, so it stands behind the timeout test and short-circuiting holds it back.
      if (nowMs - _minLastNackSeqNumTime > _arqMaxWaitResendPktTime &&
          RecycleFramesUntilKeyFrame() == 0) {
        LVX_TRACE(kTraceWarning, TraceId(),
                  "Nack_Log: minNackSeqNum[%u], now -_minLastNackSeqNumTime=%u, "
                  "_arqMaxWaitResendPktTime %u",
                  static_cast<uint32_t>(minNackSeqNum), nowMs - _minLastNackSeqNumTime,
                  _arqMaxWaitResendPktTime);
        nackSize = kNackKeyFrameNeeded;
        list = nullptr;
      }
    } else {
      minNackSeqNum = first;
      _minLastNackSeqNumTime = nowMs;
    }
  }
  if (list != nullptr && copyTo != nullptr && nackSize <= capacity) {
    memcpy(copyTo, list, nackSize * sizeof(uint16_t));
  }
  return list;
}

// Runs under GetNackList's lock. Numbers after low up to high are written out, the frames strike
// out theirs, and the rest is published. Null with size 0 means nothing to request.
uint16_t *VCMJitterBuffer::CreateNackList(uint16_t &nackSize, int &listExtended)
{
  listExtended = 0;
  nackSize = 0;
  if (_nackMode == kNoNack || (_nackMode == kNackHybrid && _rttMs >= 100)) {
    return nullptr;
  }
  const int32_t high = HighestSequenceNumber();
  int32_t low = _lastDecodedSeqNum;
  // Applies once, and ahead of the -1 test so that it can supply a missing base. The start number
  // counts as finished: 500 with high 503 yields candidates 501 to 503.
  if (_enablestartseqnumforARQ) {
    _enablestartseqnumforARQ = 0;
    _lastDecodedSeqNum = low = _startseqnumforARQ;
    LVX_TRACE(kTraceWarning, TraceId(),
              "ARQ_TEST, after flush, setARQ startseqnumber!_enablestartseqnumforARQ "
              "%d,_startseqnumforARQ %d,_lastDecodedSeqNum %d",
              _enablestartseqnumforARQ, _startseqnumforARQ, _lastDecodedSeqNum);
  }
  if (high == -1 || low == -1) {
    return nullptr;
  }
  const int32_t n = NackDistance(low, high);
  if (n > kNackHistoryLength) {
    return NackListTooLarge(high, nackSize, listExtended);
  }
  for (int32_t i = 0; i < n; ++i) {
    _NACKSeqNumInternal[i] = (low + 1 + i) & 0xFFFF;
  }
  const int32_t left = MarkReceivedPackets(n);
  nackSize = static_cast<uint16_t>(left);
  // Must run before the copy loop, since it compares with the previous list still in _NACKSeqNum.
  listExtended = ListExtended(nackSize) ? 1 : 0;
  for (int32_t i = 0; i < left; ++i) {
    _NACKSeqNum[i] = static_cast<uint16_t>(_NACKSeqNumInternal[i]);
  }
  _NACKSeqNumLength = nackSize;
  return _NACKSeqNum;
}

uint16_t *VCMJitterBuffer::NackListTooLarge(int32_t high, uint16_t &nackSize, int &listExtended)
{
  LVX_TRACE(kTraceWarning, TraceId(),
            "Nack list too large, try to find a key frame and restart from seq: %d. Lowest seq in "
            "jb %d",
            high, _lastDecodedSeqNum);
  if (RecycleFramesUntilKeyFrame() == 0) {
    // Moving the base to high keeps the next list from overflowing on the same gap.
    _lastDecodedSeqNum = high;
    nackSize = kNackKeyFrameNeeded;
    listExtended = 1;
    LVX_TRACE(kTraceWarning, TraceId(),
              "\tNo key frame found, request one. _lastDecodedSeqNum[0] %d", _lastDecodedSeqNum);
    return nullptr;
  }
  const int32_t newHigh = HighestSequenceNumber();
  const int32_t m = newHigh == -1 ? 0 : NackDistance(_lastDecodedSeqNum, newHigh);
  if (m > kNackHistoryLength) {
    FlushLocked();
    LVX_TRACE(kTraceError, TraceId(), "%s  %s Nacklist len %d is more than %d JB flush",
              "Dfx_1_Bs_JB", "Dfx_1_NotSmth_JB", m, static_cast<int32_t>(kNackHistoryLength));
  }
  LVX_TRACE(kTraceWarning, TraceId(), "\tKey frame found. _lastDecodedSeqNum[0] %d",
            _lastDecodedSeqNum);
  nackSize = 0;
  return nullptr;
}

// Takes the frames' packets out of the first n candidates; returns how many are left.
int32_t VCMJitterBuffer::MarkReceivedPackets(int32_t n)
{
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    VCMFrameBuffer *frame = _frameBuffers[i];
    const VCMFrameBufferStateEnum state = frame->GetState();
    if (state == kStateFree || state == kStateEmpty || state == kStateDecoding) {
      continue;
    }
    if (_nackMode == kNackHybrid) {
      frame->ZeroOutSeqNumHybrid(_NACKSeqNumInternal, n, 1.0f);
      // Building the list has a side effect in hybrid mode: a frame not marked as retransmitted
      // becomes decodable here.
      if (!frame->IsRetransmitted()) {
        frame->SetState(kStateDecodable);
      }
    } else {
      frame->ZeroOutSeqNum(_NACKSeqNumInternal, n);
    }
  }
  int32_t left = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (_NACKSeqNumInternal[i] != -1 && _NACKSeqNumInternal[i] != -2) {
      // Compacts in place, which works because left cannot pass i: 101, -1, 103, -2 becomes 101,
      // 103 and returns 2.
      _NACKSeqNumInternal[left++] = _NACKSeqNumInternal[i];
    }
  }
  return left;
}

bool VCMJitterBuffer::ListExtended(uint32_t nackSize) const
{
  if (nackSize > _NACKSeqNumLength) {
    return true;
  }
  for (uint32_t i = 0; i < nackSize; ++i) {
    bool found = false;
    // The search may start at i because both lists run in the same order and the earlier entries
    // were all found, so a surviving number sits at i or later. Old 5, 7, 9 against new 7, 9 is
    // not extended; new 7, 10 is.
    for (uint32_t j = i; j < _NACKSeqNumLength && !found; ++j) {
      found = _NACKSeqNum[j] == _NACKSeqNumInternal[i];
    }
    if (!found) {
      return true;
    }
  }
  return false;
}

}  // namespace lvx_engine
