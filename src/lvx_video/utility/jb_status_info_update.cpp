/*
 * Keeps the frame records in a circular list ordered by timestamp and derives all statistics by
 * walking it. InsertPkt finds or takes a record, updates it, then ages the list. Going forward,
 * _cleanItem is the oldest record kept, _readItem the start of the 3 s window and _writeItem the
 * next free record, so the newest frame is the one before _writeItem. The walks stop at the first
 * unused record, so used ones must stay contiguous. The rates and the reorder maximum are cached
 * in fields that the depth adaptation reads.
 */
#include "jb_status_info_update.h"

#include <string.h>
#include <time.h>

#include "trace.h"

namespace lvx_engine {

namespace {

constexpr int kMaxSteps = JBStatusInfoUpdate::kItemCount;
constexpr int kMaxSearchSteps = 288;
constexpr int64_t kLateMs = 1501;      // a frame's packets stop counting
constexpr int64_t kWindowMs = 3001;    // records leave the statistics window
constexpr int64_t kHistoryMs = 10001;  // records are cleared
constexpr int64_t kResetGapMs = 5000;
constexpr int kMaxLost = 6;
// Timestamps from here up count as belonging to the time before a wrap while both ranges are in
// the list.
constexpr uint32_t kHalfRange = 0x80000000u;

// Distance of a sequence span, wrapped into 0..65535 (negative spans + 65536).
int Span(uint16_t maxSeq, uint16_t minSeq)
{
  // For maxSeq 2 and minSeq 65534 this is -65531, which becomes 5: the packets 65534, 65535, 0, 1
  // and 2.
  int span = static_cast<int>(maxSeq) - static_cast<int>(minSeq) + 1;
  return span < 0 ? span + 65536 : span;
}

// Scales a ratio to 0..255, so 5 of 100 gives 12. A zero or negative numerator, as duplicates can
// produce, gives 0.
uint8_t Rate255(int numerator, int denominator)
{
  if (denominator <= 0 || numerator <= 0) {
    return 0;
  }
  const unsigned rate =
      static_cast<unsigned>(numerator) * 255u / static_cast<unsigned>(denominator);
  return static_cast<uint8_t>(rate > 255 ? 255 : rate);
}

}  // namespace

JBStatusInfoUpdate::JBStatusInfoUpdate(int maxDepth, int minDepth, int initDepth, int depthUnit,
                                       const JBClock *clock)
    : _clock(clock),
      _maxInorderFrame(0),
      _pktLossRate(0),
      _pktInorderRate(0),
      _latestpktInorderRate(0),
      _frameRate(20),
      _lastUpdateTime(0),
      _tsWrap(0),
      _tsWrapItem(nullptr),
      _maxJBDepth(maxDepth),
      _minJBDepth(minDepth),
      _depthUnitMs(depthUnit),
      _jbDepthNow(initDepth),
      _initJBDepth(initDepth),
      _usRxLostNum{0, 0, 0, 0, 0, 0},
      _ucRxMaxFecRate(0),
      _ucRxMaxFecNum(0)
{
  for (IncompleteFrameInfo *&item : _items) {
    item = new IncompleteFrameInfo();
    memset(item, 0, sizeof(*item));
  }
  // Closes the records into a ring. Later moves relink them, so after that the array order serves
  // only for deletion.
  for (int i = 0; i < kItemCount; ++i) {
    _items[i]->next = _items[(i + 1) % kItemCount];
    _items[i]->prev = _items[(i + kItemCount - 1) % kItemCount];
  }
  // All cursors on one unused record is the empty state that FindCorrectLocation recognises.
  _readItem = _writeItem = _compensateItem = _cleanItem = _items[0];
  _lastUpdateTime = Now();
  LVX_TRACE(kTraceWarning, -1, "jb malloc %d item!", kItemCount);
}

JBStatusInfoUpdate::~JBStatusInfoUpdate()
{
  for (IncompleteFrameInfo *item : _items) {
    delete item;
  }
}

int64_t JBStatusInfoUpdate::Now() const
{
  if (_clock != nullptr) {
    return _clock->NowMs();
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Frees a record in place. The links must survive, and the timestamp, arrival time and sequence
// range may stay stale because UpdateFrameInfo rewrites them on the next first packet.
void JBStatusInfoUpdate::ResetItem(IncompleteFrameInfo *item)
{
  item->recvPktNum = 0;
  item->dataPktNum = 0;
  item->fecPktNum = 0;
  item->inorderPktNum = 0;
  item->inorderDist = 0;
  item->used = 0;
  item->tsWrapMark = 0;
  item->seqWrap = 0;
  item->compensatePending = 0;
  item->marker = 0;
  item->fecCounted = 0;
  item->lostNum = 0;
}

void JBStatusInfoUpdate::ResetStatus()
{
  ResetStatusAt(Now());
}

void JBStatusInfoUpdate::ResetStatusAt(int64_t now)
{
  // Goes once round the ring, so the starting record does not matter. The FEC peaks and loss
  // counts are not touched, and neither is the depth variable held by the caller.
  IncompleteFrameInfo *item = _cleanItem;
  for (int i = 0; i < kItemCount; ++i, item = item->next) {
    ResetItem(item);
  }
  _readItem = _writeItem = _compensateItem = _cleanItem;
  _pktLossRate = _pktInorderRate = _latestpktInorderRate = 0;
  _maxInorderFrame = 0;
  _frameRate = 20;
  _lastUpdateTime = now;
  _tsWrap = 0;
  _tsWrapItem = nullptr;
  _jbDepthNow = _initJBDepth;
}

// Order matters: periodic statistics first, then the record for this packet, then ageing. A packet
// with no place in the list still drives the ageing, and after a reset the packet is recorded even
// though the result is -1.
int JBStatusInfoUpdate::InsertPkt(uint32_t timestamp, uint16_t seqNum, int64_t now, int marker,
                                  int &depth, int kind)
{
  if (_writeItem == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "jb _writeItem = NULL");
    return -1;
  }
  int result = 0;
  if (now - _lastUpdateTime >= 1000) {
    // Must come before a possible reset, which would wipe the records that still have to be
    // counted.
    UpdateFecInfo(now);
    if (now - _lastUpdateTime > kResetGapMs) {
      ResetStatusAt(now);
      LVX_TRACE(kTraceWarning, -1, "jb  UpdateFrameRate failed! reset status");
      result = -1;
    } else {
      EstimateFrameRate(now);
    }
  }
  IncompleteFrameInfo *item = nullptr;
  FindCorrectLocation(timestamp, item);
  if (item != nullptr) {
    UpdateFrameInfo(timestamp, seqNum, item, now, marker, depth, kind);
  }
  ClearOldestFrames(depth, now);
  return result;
}

// Refuses after a gap of more than 5 s and leaves the rate and the update time as they were.
// InsertPkt makes the same check itself because it resets the state in that case.
int JBStatusInfoUpdate::UpdateFrameRate(int64_t now)
{
  if (now - _lastUpdateTime > kResetGapMs) {
    return -1;
  }
  EstimateFrameRate(now);
  return 0;
}

// Frames whose first packet came within the last 2 s, over the time since the
// oldest of them.
void JBStatusInfoUpdate::EstimateFrameRate(int64_t now)
{
  IncompleteFrameInfo *item = Newest();
  IncompleteFrameInfo *oldest = nullptr;
  int count = 0;
  while (count < kItemCount && item->used && now - item->firstPktComeTime <= 2000) {
    oldest = item;
    ++count;
    item = item->prev;
  }
  const int delta = oldest == nullptr ? 0 : static_cast<int>(now - oldest->firstPktComeTime);
  // With no recent frame, or all of them in the current millisecond, the old rate stays. Otherwise
  // 40 frames over 1950 ms give 20 + 1 = 21; the added 1 keeps the rate above zero, which
  // UpdateFrameInfo needs for its division.
  if (delta >= 1) {
    _frameRate = count * 1000 / delta + 1;
  }
  LVX_TRACE(kTraceInfo, -1,
            "jb frame num:%d delta time:%d frame rate:%d! _lastUpdateTime:%lld now:%lld", count,
            delta, _frameRate, static_cast<long long>(_lastUpdateTime),
            static_cast<long long>(now));
  _lastUpdateTime = now;
}

// Unlinks the free record _writeItem (which moves on) and links it after item.
IncompleteFrameInfo *JBStatusInfoUpdate::TakeWriteItemAfter(IncompleteFrameInfo *item)
{
  IncompleteFrameInfo *taken = _writeItem;
  // Advancing first keeps Newest right in both cases: a record left in place becomes the newest,
  // while one moved further back leaves the former newest in front of _writeItem.
  _writeItem = taken->next;
  if (item == taken->prev) {
    return taken;  // already in place
  }
  // Closes the gap at the old place before linking at the new one. With frames A, B, C and a free
  // W, inserting after A gives A, W, B, C.
  taken->prev->next = taken->next;
  taken->next->prev = taken->prev;
  taken->prev = item;
  taken->next = item->next;
  item->next->prev = taken;
  item->next = taken;
  return taken;
}

// Links a free record directly before item, for a frame that is older than it.
IncompleteFrameInfo *JBStatusInfoUpdate::FindOneItem(IncompleteFrameInfo *item)
{
  return TakeWriteItemAfter(item->prev);
}

int JBStatusInfoUpdate::SearchBack(IncompleteFrameInfo *from, uint32_t timestamp,
                                   IncompleteFrameInfo *&item)
{
  IncompleteFrameInfo *cur = from;
  int steps = 0;
  // Stops at the first record that is not newer, or at an unused one. Among 1000, 2000 and 4000, a
  // timestamp of 3000 stops at 2000 and gets a new record after it.
  while (steps < kMaxSteps && cur->used && cur->timestamp > timestamp) {
    cur = cur->prev;
    ++steps;
  }
  // Too far back: item stays as the caller set it, so the packet is not recorded.
  if (steps > kMaxSearchSteps) {
    return -1;
  }
  item = (cur->used && cur->timestamp == timestamp) ? cur : TakeWriteItemAfter(cur);
  return 0;
}

// Finds the record for a timestamp or takes a free one at its sorted place. The item must be null
// on entry, because it is left alone when the timestamp does not fit; a result of 0 alone does not
// mean that a record was found.
int JBStatusInfoUpdate::FindCorrectLocation(uint32_t timestamp, IncompleteFrameInfo *&item)
{
  IncompleteFrameInfo *const R = _readItem;
  // The window is empty, at the start, after a reset or once all its frames have aged out. With
  // nothing to compare against, any timestamp is accepted.
  if (R == _writeItem && !R->used) {
    item = R;
    _writeItem = R->next;
    LVX_TRACE(kTraceWarning, -1,
              "jb first pkt! ts:%u _readItem == _writeItem:0x%x cur _writeItem:0x%x", timestamp,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(R)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(_writeItem)));
    return 0;
  }
  // The ring is full: the next record to write is also the oldest one kept. That one is given up,
  // and cursors standing on it move on.
  if (_writeItem == _cleanItem && _writeItem->used) {
    LVX_TRACE(kTraceWarning, -1, "jb  covering occurs!");
    IncompleteFrameInfo *covered = _cleanItem;
    ResetItem(covered);
    _cleanItem = covered->next;
    // The window cannot start on a record that is free again.
    if (_readItem == covered) {
      _readItem = covered->next;
    }
    if (_compensateItem == covered) {
      _compensateItem = covered->next;
    }
  }
  IncompleteFrameInfo *const N = Newest();
  const uint32_t t = timestamp;
  if (!_tsWrap) {
    if (t > N->timestamp) {
      if (N->timestamp >= _readItem->timestamp) {
        item = TakeWriteItemAfter(N);
      } else {
        LVX_TRACE(kTraceWarning, -1, "jb what happened? ts:0x%x", t);
      }
    } else if (t >= _readItem->timestamp) {
      // Inside the window, either the frame exists or it belongs between two others.
      return SearchBack(N, t, item);
    } else if (t < N->timestamp) {
      // Tells a wrap from an old packet by the signed difference. From 0xFFFFFF00 to 0x100 it is
      // 0xFFFFFE00, negative, so a wrap; from 5000 to 1000 it is 4000, so the packet is too old.
      if (static_cast<int32_t>(N->timestamp - t) < 0) {
        _tsWrap = 1;
        item = TakeWriteItemAfter(N);
        item->tsWrapMark = 1;
        _tsWrapItem = item;
        LVX_TRACE(kTraceWarning, -1, "jb ts:0x%x ts wrap occurs", t);
      } else {
        LVX_TRACE(kTraceWarning, -1, "jb ts:0x%x too old pkt", t);
      }
    } else {
      LVX_TRACE(kTraceWarning, -1, "jb what happened? ts:0x%x", t);
    }
    return 0;
  }
  IncompleteFrameInfo *const P = _tsWrapItem->prev;  // newest of the epoch before the wrap
  // While both epochs are in the list, plain comparison works only within one of them, so the
  // upper half is searched back from P and the lower half from N.
  if (t >= kHalfRange) {
    if (t > P->timestamp) {
      item = TakeWriteItemAfter(P);
    } else if (t < _readItem->timestamp) {
      // too old
    } else if (P->timestamp == t) {
      item = P;
    } else {
      return SearchBack(P, t, item);
    }
  } else if (t > N->timestamp) {
    item = TakeWriteItemAfter(N);
  } else if (t < _tsWrapItem->timestamp) {
    // An even earlier frame of the new epoch turned up. The mark has to move to it, because
    // _tsWrapItem->prev must remain the last frame before the wrap and ClearOldestFrames ends the
    // epoch at the marked record.
    item = FindOneItem(_tsWrapItem);
    _tsWrapItem->tsWrapMark = 0;
    item->tsWrapMark = 1;
    _tsWrapItem = item;
  } else {
    return SearchBack(N, t, item);
  }
  return 0;
}

// Sequence numbers near the wrap: 0xFF01.. belongs before 0..254.
void JBStatusInfoUpdate::UpdateSequenceRange(IncompleteFrameInfo *item, uint16_t s)
{
  // Traced for 65534, 65535, 0, 1: the maximum goes 65534, 65535, then 0 with seqWrap set, then 1,
  // while the minimum stays 65534.
  if (s > item->maxSeq) {
    if (!(s > 0xFF00 && item->maxSeq < 255)) {
      item->maxSeq = s;
    }
  } else if (s <= 254 && item->maxSeq > 0xFF00) {
    item->maxSeq = s;
    item->seqWrap = 1;
  }
  if (s <= item->minSeq) {
    if (!(s <= 254 && item->minSeq > 0xFF00)) {
      item->minSeq = s;
    }
  } else if (s > 0xFF00 && item->minSeq <= 254) {
    // The mirrored case: a packet from before the wrap arrives after one from behind it, such as
    // 65535 after 0.
    item->minSeq = s;
    item->seqWrap = 1;
  }
}

bool JBStatusInfoUpdate::Complete(const IncompleteFrameInfo *item)
{
  // With a wrap the difference is negative, so 65536 is added: from 65534 to 1 it is 1 - 65534 +
  // 65537 = 4 packets. FEC packets count on both sides, since they extend the sequence range too.
  const int expected =
      static_cast<int>(item->maxSeq) - static_cast<int>(item->minSeq) + (item->seqWrap ? 65537 : 1);
  return item->recvPktNum == expected;
}

// Adds one packet to its frame, measures how far the frame lies behind the newest, and completes a
// pending depth correction when the frame turns out whole.
int JBStatusInfoUpdate::UpdateFrameInfo(uint32_t timestamp, uint16_t seqNum,
                                        IncompleteFrameInfo *item, int64_t now, int marker,
                                        int &depth, int kind)
{
  if (item->used) {
    // From this age on the frame may already be in the FEC statistics and judged by
    // LateCompensation, so its counts must no longer change.
    if (now - item->firstPktComeTime >= kLateMs) {
      LVX_TRACE(kTraceWarning, -1,
                "jb timestamp:%d firstPktComeTime:%lld now:%lld now-firstPktComeTime:%d",
                static_cast<int>(timestamp), static_cast<long long>(item->firstPktComeTime),
                static_cast<long long>(now), static_cast<int>(now - item->firstPktComeTime));
      return 0;
    }
    UpdateSequenceRange(item, seqNum);
    item->recvPktNum += 1;
  } else {
    // First packet of a free record. The counters not set here are zero from the constructor or
    // ResetItem.
    item->timestamp = timestamp;
    item->firstPktComeTime = now;
    item->recvPktNum = 1;
    item->minSeq = item->maxSeq = seqNum;
    item->used = 1;
    item->lostNum = 0;
    item->marker = marker;
    item->fecCounted = 0;
  }
  if (marker) {
    item->marker = 1;
  }
  if (kind == 1) {
    item->fecPktNum += 1;
  } else {
    item->dataPktNum += 1;
  }
  IncompleteFrameInfo *const newest = Newest();
  int distance = 0;
  // Counts the frames newer than this one: 0 for the newest itself, 2 when two later frames
  // already have records.
  for (IncompleteFrameInfo *cur = item; cur != newest && distance < kItemCount; cur = cur->next) {
    ++distance;
  }
  if (item != newest) {
    item->inorderPktNum += 1;
  }
  int candidate = _jbDepthNow;
  if (distance > item->inorderDist) {
    item->inorderDist = distance;
    // Three frames at 20 frames per second are 150 ms. The candidate reaches the depth only
    // through CompletionCompensation.
    const int reorder = _depthUnitMs ? distance * 1000 / _frameRate : distance;
    if (reorder > candidate) {
      candidate = reorder;
    }
  }
  IncompleteFrameInfo *const following = item->next;
  // The frame's own count cannot show packets missing at its end. Requiring the next frame to
  // start at the following number rules that out; the cast lets 65535 be followed by 0.
  if (item->compensatePending && Complete(item) && following->used &&
      following->minSeq == static_cast<uint16_t>(item->maxSeq + 1)) {
    CompletionCompensation(item, candidate, depth, now);
  }
  return 0;
}

// Ages the list in two stages: frames leave the 3 s window first but stay as history until they
// are 10 s old, where OldLossAndInorderAt and the loss histograms still read them.
void JBStatusInfoUpdate::ClearOldestFrames(int &depth, int64_t now)
{
  IncompleteFrameInfo *item = _cleanItem;
  // Stopping at _readItem keeps the clearing out of the statistics window.
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime >= kHistoryMs &&
                  item != _readItem;
       ++i) {
    ResetItem(item);
    item = item->next;
  }
  _cleanItem = item;

  item = _readItem;
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime >= kWindowMs; ++i) {
    // Once the first frame after the wrap leaves the window, the frames still in it share one
    // epoch and plain comparison is enough again.
    if (_tsWrap && item->tsWrapMark) {
      _tsWrap = 0;
      _tsWrapItem = nullptr;
    }
    // The compensation cursor must not fall behind the window start.
    if (_compensateItem == item) {
      _compensateItem = item->next;
    }
    _readItem = item->next;
    item = _readItem;
  }
  LateCompensation(depth, now);
}

int JBStatusInfoUpdate::UpdateFecInfo(int64_t now)
{
  int fecTotal = 0;
  int dataTotal = 0;
  IncompleteFrameInfo *item = _cleanItem;
  for (int i = 0; i < kItemCount && item->used; ++i, item = item->next) {
    if (i > 0 && item == _cleanItem) {
      break;
    }
    // A frame is counted once, and not before it is too old to take more packets, so its loss is
    // final.
    if (now - item->firstPktComeTime < kLateMs || item->fecCounted) {
      continue;
    }
    const int expected = getPacketNum(item->maxSeq, item->minSeq);
    int lost = item->recvPktNum > expected ? 0 : expected - item->recvPktNum;
    // Six or more lost packets share the last slot: 9 expected and 2 received are 7 lost, stored
    // as 6 in slot 5.
    if (lost > kMaxLost) {
      lost = kMaxLost;
    }
    if (lost > 0) {
      _usRxLostNum[lost - 1] += 1;
    }
    fecTotal += item->fecPktNum;
    dataTotal += item->dataPktNum;
    if (item->fecPktNum > _ucRxMaxFecNum) {
      _ucRxMaxFecNum = static_cast<uint8_t>(item->fecPktNum > 255 ? 255 : item->fecPktNum);
    }
    item->fecCounted = 1;
  }
  // Two FEC packets for ten data packets give 51. The field holds the highest rate over the
  // passes, as much FEC as data counts as 255, and a pass that finds no data packets sets it back
  // to 0.
  if (dataTotal > 0 && fecTotal < dataTotal) {
    const uint8_t rate = Rate255(fecTotal, dataTotal);
    if (rate > _ucRxMaxFecRate) {
      _ucRxMaxFecRate = rate;
    }
  } else if (dataTotal > 0) {
    _ucRxMaxFecRate = 255;
  } else {
    _ucRxMaxFecRate = 0;
  }
  LVX_TRACE(kTraceDebug, -1,
            "session _ucRxMaxFecRate:%d, _ucRxMaxFecNum:%d, tempFecPktNum:%d,tempDataPktNum:%d",
            _ucRxMaxFecRate, _ucRxMaxFecNum, fecTotal, dataTotal);
  return 0;
}

void JBStatusInfoUpdate::GetLossAndInorder()
{
  LossAndInorderAt(Now());
}

// Splits the last 3 s in two. The newest 1500 ms give only the latest reorder rate, as their
// missing packets may still come; the loss rate is taken from the older half.
void JBStatusInfoUpdate::LossAndInorderAt(int64_t now)
{
  IncompleteFrameInfo *const newest = Newest();
  IncompleteFrameInfo *item = newest;
  IncompleteFrameInfo *oldestA = nullptr;
  int lateA = 0;
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime < 1500; ++i) {
    lateA += item->inorderPktNum;
    oldestA = item;
    item = item->prev;
  }
  const int spanA = oldestA == nullptr ? 0 : Span(newest->maxSeq, oldestA->minSeq);

  // The first walk stopped at the newest frame that is at least 1500 ms old, which is where the
  // older half begins.
  IncompleteFrameInfo *const startB = item;
  IncompleteFrameInfo *oldestB = nullptr;
  int recvB = 0;
  int lateB = 0;
  int countB = 0;
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime < 3000; ++i) {
    recvB += item->recvPktNum;
    lateB += item->inorderPktNum;
    oldestB = item;
    ++countB;
    item = item->prev;
  }
  if (oldestB == nullptr || recvB == 0) {
    _pktLossRate = 0;
    _pktInorderRate = 0;
  } else {
    // Expected packets are taken from the sequence range across the frames, so frames lost
    // entirely between them count too. With 95 of 100 received the loss rate is 5 * 255 / 100 =
    // 12.
    const int spanB = Span(startB->maxSeq, oldestB->minSeq);
    if (spanB >= 1) {
      // Duplicates can make more packets than the span: no loss then.
      _pktLossRate = Rate255(spanB - recvB, spanB);
      _pktInorderRate = Rate255(lateB, spanB);
    }
  }
  // Without a frame in the newest half, the previous value stays.
  if (spanA != 0) {
    _latestpktInorderRate = Rate255(lateA, spanA);
  }
  LVX_TRACE(kTraceInfo, -1, "jb inorderPktNumLast:%d  _pktLossRate:%d _pktInorderRate:%d count:%d",
            lateA, _pktLossRate, _pktInorderRate, countB);
}

void JBStatusInfoUpdate::GetOldLossAndInorder(int &lostPkt, int &inorderPkt)
{
  OldLossAndInorderAt(Now(), lostPkt, inorderPkt);
}

// Gives packet counts, not rates, for the frames just behind the window start and less than 10 s
// old. Both are 0 when there is no such frame; duplicates can push the loss below 0.
void JBStatusInfoUpdate::OldLossAndInorderAt(int64_t now, int &lostPkt, int &inorderPkt)
{
  IncompleteFrameInfo *const first = _readItem->prev;
  IncompleteFrameInfo *item = first;
  IncompleteFrameInfo *oldest = nullptr;
  int recv = 0;
  int late = 0;
  int count = 0;
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime < 10000; ++i) {
    recv += item->recvPktNum;
    late += item->inorderPktNum;
    oldest = item;
    ++count;
    item = item->prev;
  }
  lostPkt = oldest == nullptr ? 0 : Span(first->maxSeq, oldest->minSeq) - recv;
  inorderPkt = late;
  LVX_TRACE(kTraceInfo, -1, "jb lossPkt:%d inorderPkt:%d count:%d", lostPkt, inorderPkt, count);
}

void JBStatusInfoUpdate::GetMaxInorder(int64_t window)
{
  MaxInorderAt(window, Now());
}

// Overwrites _maxInorderFrame, so its meaning depends on the last window asked for. Callers must
// run this just before they read it or MaxInorderTime.
void JBStatusInfoUpdate::MaxInorderAt(int64_t window, int64_t now)
{
  int maxInorder = 0;
  int count = 0;
  IncompleteFrameInfo *item = Newest();
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime < window; ++i) {
    if (item->inorderDist > maxInorder) {
      maxInorder = item->inorderDist;
    }
    ++count;
    item = item->prev;
  }
  _maxInorderFrame = maxInorder;
  LVX_TRACE(kTraceInfo, -1, "jb maxInorder:%d count:%d", maxInorder, count);
}

uint16_t JBStatusInfoUpdate::getPacketNum(uint16_t maxSeq, uint16_t minSeq)
{
  // The cast to 16 bits handles the wrap: 1 - 65534 + 1 becomes 4.
  return static_cast<uint16_t>(maxSeq - minSeq + 1);
}

// The length arguments are not used: each array must hold kLossLevels entries. Counts are added to
// what is there, so the caller clears the arrays first.
int JBStatusInfoUpdate::getLostpacketSatistics(uint16_t *recent, int, uint16_t *report, int,
                                               uint16_t *history, int, uint8_t framesPerGroup)
{
  return LostPacketStatisticsAt(Now(), recent, report, history, framesPerGroup);
}

// Walks from the newest frame back and sorts the loss per group of framesPerGroup frames into
// histograms of 0 to 6: up to about 5 s old into recent and report, older ones up to 9 s into
// history. An unfinished last group is dropped, and with framesPerGroup 0 no group is ever
// completed.
int JBStatusInfoUpdate::LostPacketStatisticsAt(int64_t now, uint16_t *recent, uint16_t *report,
                                               uint16_t *history, uint8_t framesPerGroup)
{
  IncompleteFrameInfo *item = Newest();
  int carry = 0;
  int groupSum = 0;
  int groupSize = 0;
  int processed = 0;
  for (; processed < kItemCount && item->used && now - item->firstPktComeTime <= 4999;
       ++processed) {
    IncompleteFrameInfo *const older = item->prev;
    const int expected = getPacketNum(item->maxSeq, item->minSeq);
    int lost;
    if (item->recvPktNum > expected) {
      LVX_TRACE(kTraceWarning, -1,
                "repeated packets!minSeq %d maxseq %d packetNumInframe %d lostNum %d", item->minSeq,
                item->maxSeq, expected, item->recvPktNum);
      lost = 0;
    } else {
      lost = expected - item->recvPktNum;
    }
    lost += carry;
    // One means the two frames follow each other directly; the cast keeps this right across a
    // sequence wrap.
    const uint16_t distance = static_cast<uint16_t>(item->minSeq - older->maxSeq);
    if (older->used && distance >= 2) {
      // A gap between two frames: without a marker on the older frame, its
      // end may be missing too, so the gap is shared.
      const int gap = distance - 1;
      // The marker shows that the older frame's end arrived, so the whole gap belongs to this
      // frame. Otherwise, with older ending at 10 and this one starting at 14, the gap of 3 is
      // split: 2 carried to the older frame, 1 kept here.
      if (older->marker) {
        lost += gap;
        carry = 0;
      } else {
        const int toOlder = (gap + 1) / 2;
        carry = toOlder;
        lost += gap - toOlder;
      }
    } else {
      carry = 0;
    }
    if (lost > kMaxLost) {
      lost = kMaxLost;
    }
    if (now - older->firstPktComeTime >= 1500) {
      // Kept for the history part of later calls, once the older neighbour has aged enough for the
      // gap to be settled.
      item->lostNum = static_cast<uint16_t>(lost);
    }
    // The sum saturates at 6 because it is the histogram index. Two frames with losses of 1 and 3
    // add one to slot 4.
    groupSum = groupSum + lost > kMaxLost ? kMaxLost : groupSum + lost;
    if (++groupSize == framesPerGroup) {
      (now - older->firstPktComeTime < 1500 ? recent : report)[groupSum] += 1;
      groupSum = 0;
      groupSize = 0;
    }
    item = older;
  }
  if (processed == 0) {
    LVX_TRACE(kTraceInfo, -1, "no RTP packet has comed!!");
    return -1;
  }
  // The walk ended on the first record outside the 5 s range, or on an unused one.
  const int64_t age = now - item->firstPktComeTime;
  if (item->used && age >= 5001 && age <= 8999) {
    groupSum = 0;
    groupSize = 0;
    for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime < 9000; ++i) {
      if (item->lostNum > kMaxLost) {
        LVX_TRACE(kTraceError, -1, "error!!!!lost packet num %d exceed maxLost packet num(%d)",
                  item->lostNum, kMaxLost);
        return -2;
      }
      // Uses the losses stored by earlier calls instead of working them out again. A frame that no
      // call visited in time still has 0 here.
      groupSum = groupSum + item->lostNum > kMaxLost ? kMaxLost : groupSum + item->lostNum;
      if (++groupSize == framesPerGroup) {
        history[groupSum] += 1;
        groupSum = 0;
        groupSize = 0;
      }
      item = item->prev;
    }
  }
  LVX_TRACE(kTraceDebug, -1, "#lostnum#!!multiframeNum %d statistics data: ", framesPerGroup);
  LVX_TRACE(
      kTraceDebug, -1,
      "#lostnum#!!recent 0 times %u 1 times %u 2 times %u  3 times %u 4 times %u 5 times %u 6 "
      "times %u",
      recent[0], recent[1], recent[2], recent[3], recent[4], recent[5], recent[6]);
  LVX_TRACE(
      kTraceDebug, -1,
      "#lostnum#!!report 0 times %u 1 times %u 2 times %u  3 times %u 4 times %u 5 times %u 6 "
      "times %u",
      report[0], report[1], report[2], report[3], report[4], report[5], report[6]);
  LVX_TRACE(kTraceDebug, -1,
            "#lostnum#!!history 0 times %u 1 times %u 2 times %u  3 times %u 4 times %u 5 times %u "
            "6 times %u",
            history[0], history[1], history[2], history[3], history[4], history[5], history[6]);
  return 0;
}

// Level 5 goes before 4, but times adds up both, so one of each already counts as two occurrences.
void JBStatusInfoUpdate::getHighLostNumStatics(const uint16_t *histogram, int &level, int &times)
{
  level = histogram[5] > 0 ? 5 : (histogram[4] > 0 ? 4 : 0);
  times = histogram[4] + histogram[5];
  LVX_TRACE(kTraceInfo, -1, "high lostPacketNum %d lostTimes %d!!!", level, times);
}

// Takes the highest level from 3 down to 1 that occurred; times covers that level alone. Level 0
// means none of them did.
void JBStatusInfoUpdate::getNormalLostNumStatics(const uint16_t *histogram, int &level, int &times)
{
  level = histogram[3] > 0 ? 3 : (histogram[2] > 0 ? 2 : (histogram[1] > 0 ? 1 : 0));
  times = histogram[level];
  LVX_TRACE(kTraceInfo, -1, "normal lostPacketNum %d lostTimes %d!!!", level, times);
}

// Trusts a high loss level only if it was seen twice in report, or once there and again in
// history. A single 5 in report with a 4 in history gives 5; a single 4 without history falls
// through to the levels 3 to 0. The recent histogram has no influence.
int JBStatusInfoUpdate::getResultContinuelostNum(const uint16_t *, const uint16_t *report,
                                                 const uint16_t *history)
{
  if (report[6] >= 2 || (report[6] == 1 && history[6] >= 1)) {
    return 6;
  }
  int level = 0;
  int times = 0;
  getHighLostNumStatics(report, level, times);
  if (times >= 2) {
    return level;
  }
  if (times == 1) {
    int historyLevel = 0;
    int historyTimes = 0;
    getHighLostNumStatics(history, historyLevel, historyTimes);
    if (historyTimes != 0) {
      return level > historyLevel ? level : historyLevel;
    }
  }
  getNormalLostNumStatics(report, level, times);
  return level;
}

// Yields the loss level, 0 to 6, for groups of the given size. A failed evaluation also gives 0,
// so the caller cannot tell it from no loss.
uint8_t JBStatusInfoUpdate::getMaxlostnumInnerFrame(uint8_t framesPerGroup)
{
  uint16_t recent[kLossLevels] = {0};
  uint16_t report[kLossLevels] = {0};
  uint16_t history[kLossLevels] = {0};
  const int result = LostPacketStatisticsAt(Now(), recent, report, history, framesPerGroup);
  if (result < 0) {
    LVX_TRACE(kTraceWarning, -1, "getLostpacketSatistics failed,return %d multiframeNum %d", result,
              framesPerGroup);
    return 0;
  }
  const int level = getResultContinuelostNum(recent, report, history);
  LVX_TRACE(kTraceInfo, -1, "getMaxlostnumInnerFrame returnNum %d multiframeNum %d", level,
            framesPerGroup);
  return static_cast<uint8_t>(level);
}

// Copies the figures that UpdateFecInfo gathered and clears nothing, so repeated calls see the
// same running counts.
int JBStatusInfoUpdate::GetFecInfo(uint8_t &maxFecRate, uint8_t &maxFecNum, uint16_t lostNum[6])
{
  for (int i = 0; i < 6; ++i) {
    lostNum[i] = _usRxLostNum[i];
    LVX_TRACE(kTraceDebug, -1, "session _usRxLostNum[%d]: %d", i, _usRxLostNum[i]);
  }
  maxFecRate = _ucRxMaxFecRate;
  maxFecNum = _ucRxMaxFecNum;
  LVX_TRACE(kTraceInfo, -1, "session _ucRxMaxFecRate:%d, _ucRxMaxFecNum:%d", _ucRxMaxFecRate,
            _ucRxMaxFecNum);
  return 0;
}

}  // namespace lvx_engine
