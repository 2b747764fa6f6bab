// Target jitter-buffer depth: moved in steps of 100 or 200 ms (a tenth or a
// fifth of the frame rate in frame unit) towards the span over which packets
// recently arrived out of order.
#include "jb_status_info_update.h"
#include "trace.h"

namespace lvx_engine {

namespace {

int Max(int a, int b)
{
  return a > b ? a : b;
}

int Min(int a, int b)
{
  return a < b ? a : b;
}

}  // namespace

// Turns the reorder distance from frames into time: 3 frames at 20 frames per second give 150 ms.
// A rate below 1 falls back to the minimum depth instead of dividing by zero.
int JBStatusInfoUpdate::MaxInorderTime() const
{
  return _frameRate < 1 ? _minJBDepth : _maxInorderFrame * 1000 / _frameRate;
}

// Limits are held in milliseconds. In frame unit, 100 ms at 20 frames per second become 100 * 20 /
// 1000 + 1 = 3 frames.
int JBStatusInfoUpdate::ToDepthUnit(int ms) const
{
  return _depthUnitMs ? ms : ms * _frameRate / 1000 + 1;
}

// The minimum is applied last, so it wins if the two limits ever cross.
int JBStatusInfoUpdate::Clamp(int depth) const
{
  return Max(Min(depth, ToDepthUnit(_maxJBDepth)), ToDepthUnit(_minJBDepth));
}

int JBStatusInfoUpdate::ActiveDepth(int c) const
{
  const int L = _pktLossRate;
  const int I = _pktInorderRate;
  const int IL = _latestpktInorderRate;
  const int T = MaxInorderTime();
  const int MF = _maxInorderFrame;
  const int r = Max(_frameRate, 1);
  if (I == 0 && IL == 0) {
    return ToDepthUnit(_minJBDepth);
  }
  if (_depthUnitMs) {
    if (L == 0) {
      if (c < T) {
        return T + 100;
      }
      // Without loss the depth settles 200 ms above T. With T = 150, a depth of 200 goes to 350,
      // 350 stays, and 400 drops to 300.
      const int d = c - T;
      return d < 200 ? T + 200 : (d == 200 ? c : c - 100);
    }
    if (L > I) {
      // When loss outweighs reordering, the depth approaches T by at most 100 ms a call and does
      // not step past it.
      return c >= T ? Max(c - 100, T) : Min(c + 100, T);
    }
    if (L == I) {
      return c;
    }
    return c < T ? Max(c + 100, T) : (c - T > 200 ? c - 100 : c);
  }
  if (L == 0) {
    if (c < MF) {
      return MF + r / 10 + 1;
    }
    const int m = (c - MF) * 1000 / r;
    // One frame time is the tolerance around 200 ms, since whole frames cannot hit it exactly. At
    // 20 frames per second with MF = 3, a depth of 5 goes to 8, 8 stays (m = 250), and 9 drops to
    // 6.
    const int t = 1000 / r;
    return m < 200 - t ? MF + r / 5 + 1 : (m > t + 200 ? c - r / 10 - 1 : c);
  }
  if (L > I) {
    return c >= MF ? Max(c - r / 10 - 1, MF) : Min(c + r / 10 + 1, MF);
  }
  if (L == I) {
    return c;
  }
  return c < MF ? Max(c + r / 10 + 1, MF) : ((c - MF) * 1000 / r >= 201 ? c - r / 10 : c);
}

// Picks the target after a frame was decoded incomplete. Besides the depth it reports the
// direction in adjustType, which the two compensation methods read later to correct a wrong guess.
int JBStatusInfoUpdate::PassiveDepth(int c, int64_t now, int &adjustType)
{
  const int L = _pktLossRate;
  const int I = _pktInorderRate;
  const int IL = _latestpktInorderRate;
  const int T = MaxInorderTime();
  const int MF = _maxInorderFrame;
  const int r = Max(_frameRate, 1);
  const bool ms = _depthUnitMs != 0;
  if (I == 0 && IL == 0 && L == 0) {
    int p = 0;
    int q = 0;
    // Nothing was lost or late in the last 3 s, so the frames that already left that window
    // decide. With 3 lost and none reordered at 20 frames per second, the depth falls by 50 + 100
    // = 150 ms.
    OldLossAndInorderAt(now, p, q);
    if (p > q) {
      adjustType = 2;
      return ms ? c - 1000 / r - (q == 0 ? 100 : 0) : c - 1 - (q == 0 ? r / 10 : 0);
    }
    if (q > p) {
      adjustType = 1;
      return ms ? c + 1000 / r + (p == 0 ? 100 : 0) : (p != 0 ? c + 1 : c + r / 10 + 2);
    }
    adjustType = 0;
    return c;
  }
  if (I == 0 && IL == 0) {
    // Packets are missing but none came late, so waiting longer would not have brought them.
    adjustType = 2;
    return ToDepthUnit(_minJBDepth);
  }
  const int ref = ms ? T : MF;
  const int span = ms ? c - T : (c - MF) * 1000 / r;  // how far the depth is above it, in ms
  const int tenth = ms ? 100 : r / 10 + 1;
  if (L == 0) {
    if (c < ref) {
      adjustType = 1;
      return ref + tenth;
    }
    if (span <= 199) {
      adjustType = 1;
      // The step starts from the current depth here, whereas ActiveDepth sets its target from T or
      // MF.
      return ms ? c + 200 : c + r / 5 + 1;
    }
    adjustType = 0;
    return c;
  }
  if (L > I) {
    if (c < ref) {
      adjustType = 1;
      return Min(c + tenth, ref);
    }
    adjustType = 2;
    return Max(c - tenth, ref);
  }
  if (L == I) {
    adjustType = 0;
    return c;
  }
  if (c < ref) {
    adjustType = 1;
    return Max(c + tenth, ref);
  }
  if (span <= 200) {
    adjustType = 1;
    // Close above the reorder span, the depth grows by a single frame time, 50 ms at 20 frames per
    // second.
    return ms ? c + 1000 / r : c + 1;
  }
  adjustType = 2;
  return ms ? c - 100 : c - r / 10;
}

int JBStatusInfoUpdate::UpdateJBDepth(int &depth, int active, uint32_t timestamp)
{
  if (_readItem == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "jb _readItem = NULL");
    return -1;
  }
  const int64_t now = Now();
  // Both calls refill the fields that ActiveDepth and PassiveDepth read, so they must run before
  // either, with the same time.
  LossAndInorderAt(now);
  MaxInorderAt(3000, now);
  const int c = depth;
  int newDepth;
  IncompleteFrameInfo *item = nullptr;
  if (active) {
    newDepth = ActiveDepth(c);
    LVX_TRACE(kTraceDebug, -1,
              "jb isActive:true timestamp:0x%x maxInorderTime:%d _maxInorderFrame:%d "
              "_frameRate:%d _pktInorderRate:%d _latestpktInorderRate:%d _pktLossRate:%d "
              "jbDepth:%d newJBDepth:%d",
              timestamp, MaxInorderTime(), _maxInorderFrame, _frameRate, _pktInorderRate,
              _latestpktInorderRate, _pktLossRate, c, newDepth);
  } else {
    FindCorrectLocation(timestamp, item);
    if (item == nullptr) {
      LVX_TRACE(kTraceWarning, -1, "some problem occurs!");
      return 0;
    }
    // Marks the frame for a second look: CompletionCompensation if it still completes, otherwise
    // LateCompensation once it is too old.
    item->compensatePending = 1;
    newDepth = PassiveDepth(c, now, item->adjustType);
    LVX_TRACE(kTraceWarning, -1,
              " isActive:false timestamp:0x%x maxInorderTime:%d _maxInorderFrame:%d "
              "_frameRate:%d _pktInorderRate:%d _latestpktInorderRate:%d _pktLossRate:%d "
              "jbDepth:%d newJBDepth:%d adjustType:%d",
              timestamp, MaxInorderTime(), _maxInorderFrame, _frameRate, _pktInorderRate,
              _latestpktInorderRate, _pktLossRate, c, newDepth, item->adjustType);
  }
  newDepth = Clamp(newDepth);
  if (newDepth != c) {
    _jbDepthNow = newDepth;
    depth = newDepth;
  }
  if (item != nullptr) {
    item->depth = newDepth;
  }
  return 0;
}

// The marked frame completed after all: its late packets show how far the
// depth has to reach.
void JBStatusInfoUpdate::CompletionCompensation(IncompleteFrameInfo *item, int candidate,
                                                int &depth, int64_t now)
{
  // This frame's own late packets are already in its inorderDist, so the new maximum includes
  // them.
  MaxInorderAt(1500, now);
  const int reach = _depthUnitMs ? MaxInorderTime() : _maxInorderFrame;
  if (_jbDepthNow < reach) {
    // The depth proved too short. An unchanged depth goes up to the reach; one that had been
    // lowered also gets a margin, for example from 200 to 400 ms with a reach of 300. After a
    // raise the caller's candidate stands.
    if (item->adjustType == 0) {
      candidate = reach;
    } else if (item->adjustType == 2) {
      candidate = _depthUnitMs ? reach + 100 : reach + _frameRate / 10 + 1;
    }
  }
  LVX_TRACE(kTraceInfo, -1,
            "jb compensate timestamp:0x%x maxInorderTime:%d _maxInorderFrame:%d _frameRate:%d "
            "_jbDepthNow:%d curJBDepth:%d adjustType:%d",
            item->timestamp, MaxInorderTime(), _maxInorderFrame, _frameRate, _jbDepthNow, candidate,
            item->adjustType);
  // Clearing the mark keeps LateCompensation from adjusting for the same frame again.
  item->compensatePending = 0;
  if (candidate != _jbDepthNow) {
    _jbDepthNow = Clamp(candidate);
    depth = _jbDepthNow;
  }
}

// Marked frames that stayed incomplete past 1500 ms: the depth may come down.
void JBStatusInfoUpdate::LateCompensation(int &depth, int64_t now)
{
  // Resumes after the last record examined and moves towards newer frames until one is still young
  // enough to receive packets.
  IncompleteFrameInfo *item = _compensateItem->next;
  for (int i = 0; i < kItemCount && item->used && now - item->firstPktComeTime >= 1501; ++i) {
    if (item->compensatePending) {
      MaxInorderAt(3000, now);
      const int D = _jbDepthNow;
      const int r = _frameRate < 1 ? 1 : _frameRate;
      const int above = _depthUnitMs ? D - MaxInorderTime() : (D - _maxInorderFrame) * 1000 / r;
      int newDepth = D;
      // Takes back depth that did not help. For a raised frame with a depth of 500 ms and a
      // reorder time of 250, the excess of 250 lowers it to 300. Frames whose depth was already
      // lowered (type 2) change nothing.
      if (item->adjustType == 0 && (_depthUnitMs ? above > 100 : above >= 101)) {
        newDepth = _depthUnitMs ? D - 100 : D - r / 10;
      } else if (item->adjustType == 1 && above >= 201) {
        newDepth = _depthUnitMs ? D - 200 : D - r / 5;
      } else if (item->adjustType == 1 && above >= 101) {
        newDepth = _depthUnitMs ? D - 100 : D - r / 10;
      }
      LVX_TRACE(kTraceWarning, -1,
                "jb timestamp:0x%x _maxInorderFrame:%d maxInorderTime:%d adjustType:%d "
                "curJBDepth:%d _jbDepthNow:%d _jbDepthNow-maxInorderTime:%d",
                item->timestamp, _maxInorderFrame, MaxInorderTime(), item->adjustType, newDepth, D,
                D - MaxInorderTime());
      if (newDepth != D) {
        _jbDepthNow = Clamp(newDepth);
        depth = _jbDepthNow;
      }
      item->compensatePending = 0;
    }
    _compensateItem = item;
    item = item->next;
  }
}

}  // namespace lvx_engine
