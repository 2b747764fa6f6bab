/*
 * Takes packets from the coding module, has the jitter buffer find a frame for each, checks the
 * frame's render time against the clock and then stores the packet. A render time too far off, or
 * too large a target delay, flushes the buffer and resets the timing; the packet that caused it is
 * remembered, so that later packets can set where NACKs restart. In the other direction, the
 * buffer's missing-packet answer becomes a status and a size for the caller. _critSect guards the
 * state and the flush bookkeeping, while several plain queries go straight to the jitter buffer.
 * Initialize has to run first, since it starts the buffer.
 */
#include "receiver.h"

#include "clock.h"
#include "critical_section_scoped.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

constexpr int32_t kOldPacket = -10;
constexpr int32_t kNoFrameStored = -9;
// Stands in the place of the list length, together with a null list, when the jitter buffer wants
// a key frame instead of resends.
constexpr uint16_t kNackKeyFrameNeeded = 0xFFFF;
// How far behind the render timeline, or how large the target delay, before
// the buffer starts over; render times further behind than an hour pass.
constexpr int64_t kMaxVideoDelayMs = 10000;
constexpr int64_t kIgnoredLagMs = 3600000;

}  // namespace

// The lock is created without reentry, so code that holds _critSect must not call State, NackMode
// or another method that takes it. The timing is held by reference and must outlive the receiver.
// _state stays kPassive until Initialize.
VCMReceiver::VCMReceiver(VCMTiming &timing, int32_t vcmId, int32_t receiverId, int32_t master,
                         int32_t arg)
    : _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _vcmId(vcmId),
      _receiverId(receiverId),
      _master(master),
      _jitterBuffer(vcmId, receiverId, master, arg),
      _timing(timing)
{
}

VCMReceiver::~VCMReceiver()
{
  delete _critSect;
}

// May be called again: a running buffer is flushed and not started twice. A master receiver begins
// to receive, any other is passive with NACK off, which makes the module's IncomingPacket and
// NackList pass over it.
int32_t VCMReceiver::Initialize()
{
  CriticalSectionScoped cs(_critSect);
  if (_jitterBuffer.Running()) {
    _jitterBuffer.Flush();
    LVX_TRACE(kTraceError, TraceId(), " VCMReceiver Initialize JB flush");
  } else {
    _jitterBuffer.Start();
  }
  if (_master) {
    _state = kReceiving;
  } else {
    _state = kPassive;
    _jitterBuffer.SetNackMode(kNoNack);
  }
  return 0;
}

void VCMReceiver::SetNackMode(VCMNackMode mode)
{
  CriticalSectionScoped cs(_critSect);
  _jitterBuffer.SetNackMode(mode);
  // A receiver that is not master stays passive whatever mode it is given.
  if (!_master) {
    _state = kPassive;
  }
}

VCMNackMode VCMReceiver::NackMode() const
{
  CriticalSectionScoped cs(_critSect);
  return _jitterBuffer.GetNackMode();
}

VCMReceiverState VCMReceiver::State() const
{
  CriticalSectionScoped cs(_critSect);
  return _state;
}

void VCMReceiver::UpdateRtt(uint32_t rttMs)
{
  _jitterBuffer.UpdateRtt(rttMs);
}

int32_t VCMReceiver::SetARQWaitPktTime(uint32_t ms)
{
  LVX_TRACE(kTraceInfo, TraceId(), "arqMaxWaitResendPktTime %d", ms);
  return _jitterBuffer.SetARQWaitPktTime(ms);
}

void VCMReceiver::SetTSMode(int32_t mode)
{
  CriticalSectionScoped cs(_critSect);
  _bRenderBaseTS = mode;
  LVX_TRACE(kTraceInfo, TraceId(), "bRenderBaseTS:%d", mode);
}

// GetFrame runs before _critSect is taken; everything after it, including the helpers below, runs
// with the lock held. An old packet may still move the NACK start, but it is not stored and the
// result is 0.
int32_t VCMReceiver::InsertPacket(const VCMPacket &packet, uint16_t, uint16_t)
{
  VCMEncodedFrame *frame = nullptr;
  const int32_t got = _jitterBuffer.GetFrame(packet, frame);
  // The flush state is the receive thread's, but a lock keeps readers honest.
  CriticalSectionScoped cs(_critSect);
  if (got == kOldPacket) {
    OnOldPacket(packet);
    return 0;
  }
  if (got != 0) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "_resetDecTimeStamp ox%x,_flushPktSeqNum %d,packet.timestamp:0x%x seqNum:%d "
              "_jitterBuffer.GetFrame failed!error:%d",
              _resetDecTimeStamp, _flushPktSeqNum, packet.timestamp, packet.seqNum, got);
    // This packet belongs to the frame that caused the last flush and follows the packet that did,
    // so NACKs start from here although no frame could be had.
    if (packet.timestamp == _resetDecTimeStamp && _flushPktSeqNum < packet.seqNum) {
      _jitterBuffer.SetARQstartSeqNum(packet.seqNum);
    }
    return got;
  }
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (_master) {
    LVX_TRACE(kTraceDebug, TraceId(), "Packet seqNo %u of frame 0x%x at %lld",
              static_cast<uint32_t>(packet.seqNum), packet.timestamp,
              static_cast<long long>(nowMs));
  }
  // Set before the timeline check, so a packet that is then dropped by a flush also counts as the
  // last one inserted.
  _lastInsertedSeqNum = packet.seqNum;
  const int64_t oldestMs = _jitterBuffer.GetOdestFrameLastPktTime();
  // After a flush the frame pointer must not be used any more, so the call ends here without
  // storing the packet.
  if (_bRenderBaseTS && FlushedForTimeline(packet, nowMs, oldestMs)) {
    return 0;
  }
  // A length of 0 means that the frame holds no data yet. The render time is thus set before the
  // first stored packet, and later packets of the frame do not move it.
  if (_jitterBuffer.FrameLength(frame) == 0) {
    SetRenderTime(frame, packet, nowMs, oldestMs);
  }
  if (_jitterBuffer.InsertPacket(frame, packet) < 0) {
    LVX_TRACE(kTraceError, TraceId(), "Error inserting packet seqNo=%u, timeStamp=%u",
              static_cast<uint32_t>(packet.seqNum), packet.timestamp);
    return kNoFrameStored;
  }
  return 0;
}

// Moves the NACK start for a packet the buffer called old, in two cases: it follows the flushing
// packet within the same frame, or it is ahead of both the last inserted packet and the last NACK
// start and its frame is newer than the last decoded one. With 65000 inserted last, packet 100
// counts as ahead because SeqNumBefore allows for the wrap.
void VCMReceiver::OnOldPacket(const VCMPacket &packet)
{
  LVX_TRACE(kTraceWarning, TraceId(),
            "_resetDecTimeStamp 0x%x,_flushPktSeqNum %d,packet.timestamp:0x%x seqNum:%d "
            "_jitterBuffer.GetFrame failed!error:%d",
            _resetDecTimeStamp, _flushPktSeqNum, packet.timestamp, packet.seqNum, kOldPacket);
  // Both values start at 0, which stands here for no flush so far.
  if (_resetDecTimeStamp != 0 && _flushPktSeqNum != 0 && packet.timestamp == _resetDecTimeStamp &&
      _flushPktSeqNum < packet.seqNum) {
    SetArqStart(packet.seqNum);
  } else if (SeqNumBefore(_lastInsertedSeqNum, packet.seqNum) &&
             SeqNumBefore(_lastArqStartSeqNum, packet.seqNum) &&
             _jitterBuffer.LastDecodedTimestamp() < int64_t{packet.timestamp}) {
    SetArqStart(packet.seqNum);
  }
}

void VCMReceiver::SetArqStart(uint16_t seqNum)
{
  _jitterBuffer.SetARQstartSeqNum(seqNum);
  // Remembered so that the second case in OnOldPacket only moves the start forward.
  _lastArqStartSeqNum = seqNum;
}

// Flushes on a negative render time, on one more than 10 s behind the clock, or on a target delay
// above 10 s. At a clock of 5000000 ms, a render time of 4989000 flushes, while 4990000 is not yet
// late.
bool VCMReceiver::FlushedForTimeline(const VCMPacket &packet, int64_t nowMs, int64_t oldestMs)
{
  const int64_t renderMs = _timing.RenderTimeMs(packet.timestamp, nowMs, oldestMs, 0);
  if (renderMs < 0) {
    LVX_TRACE(
        kTraceWarning, TraceId(), "JB flush:renderTimeMs:%lld < 0 Packet seqNo %u of frame %u",
        static_cast<long long>(renderMs), static_cast<uint32_t>(packet.seqNum), packet.timestamp);
    FlushForTimeline(packet);
    LVX_TRACE(kTraceError, TraceId(),
              "%s %s renderTimeMs less than 0  renderTimeMs:%lld < 0 Packet seqNo %u of frame %u "
              "JB flush",
              "Dfx_1_Bs_JB", "Dfx_1_NotSmth_JB", static_cast<long long>(renderMs),
              static_cast<uint32_t>(packet.seqNum), packet.timestamp);
    return true;
  }
  if (renderMs < nowMs - kMaxVideoDelayMs) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "JB_FLUSH:This frame(packet.timestamp:0x%x seqNum:%d)should have been rendered more "
              "than %u ms ago.Flushing jitter buffer and resetting timing.",
              packet.timestamp, packet.seqNum, static_cast<uint32_t>(kMaxVideoDelayMs));
    // A lag of more than an hour is logged but does not flush: at 5000000 ms, a render time of
    // 1300000 lies below the limit of 1400000 and the packet is kept. The target delay is not
    // checked in that case.
    if (renderMs >= nowMs - kIgnoredLagMs) {
      FlushForTimeline(packet);
      return true;
    }
  } else if (_timing.TargetVideoDelay() > kMaxVideoDelayMs) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "JB_FLUSH:More than %u ms target delay. Flushing jitter buffer and resetting timing.",
              static_cast<uint32_t>(kMaxVideoDelayMs));
    FlushForTimeline(packet);
    return true;
  }
  // Runs once after a flush, for the first kept packet whose timestamp is not below that of the
  // flushing packet. The NACK start is set one before it: 500 gives 499, and 0 wraps to 65535
  // through the cast.
  if (_enableseqnumforARQ && packet.timestamp >= _resetDecTimeStamp) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "_enableseqnumforARQ %d, set start seqNum is %d,_resetDecTimeStamp %u",
              _enableseqnumforARQ, (packet.seqNum - 1) & 0xFFFF, _resetDecTimeStamp);
    _jitterBuffer.SetARQstartSeqNum(static_cast<uint16_t>(packet.seqNum - 1));
    _enableseqnumforARQ = 0;
  }
  return false;
}

// Besides emptying the buffer, this records the packet for the NACK restart rules in InsertPacket
// and OnOldPacket and arms the one-time start in FlushedForTimeline. The timing is reset too, or
// the old timeline would go on judging the packets that follow.
void VCMReceiver::FlushForTimeline(const VCMPacket &packet)
{
  _resetDecTimeStamp = packet.timestamp;
  _flushPktSeqNum = packet.seqNum;
  _jitterBuffer.Flush();
  _enableseqnumforARQ = 1;
  _timing.Reset(-1);
}

void VCMReceiver::SetRenderTime(VCMEncodedFrame *frame, const VCMPacket &packet, int64_t nowMs,
                                int64_t oldestMs)
{
  int64_t renderMs;
  if (_bRenderBaseTS) {
    // A recovered packet with a recorded arrival time is timed by that and not by the present
    // moment, so the time spent on recovery is not taken for late arrival.
    const int64_t arrivalMs =
        packet.isRecovered && packet._firstPktComingTime != 0 ? packet._firstPktComingTime : nowMs;
    renderMs = _timing.RenderTimeMs(packet.timestamp, arrivalMs, oldestMs, 0);
    // FlushedForTimeline tested the render time for the present moment; an earlier arrival time
    // can still give a negative one, and the frame is then due at once.
    if (renderMs < 0) {
      renderMs = nowMs;
    }
    LVX_TRACE(kTraceWarning, TraceId(),
              "timestamp:%u _firstPktComingTime:%lld nowMs:%lld renderTimeMs:%lld delta:%lld "
              "seqNum:%d",
              packet.timestamp, static_cast<long long>(packet._firstPktComingTime),
              static_cast<long long>(nowMs), static_cast<long long>(renderMs),
              static_cast<long long>(renderMs - nowMs), packet.seqNum);
  } else {
    renderMs = _timing.GetCurTime(nowMs);
    LVX_TRACE(kTraceInfo, TraceId(),
              "timestamp:0x%x, seqNum:%d, _firstPktComingTime:%lld, nowMs:%lld, renderTimeMs:%lld",
              packet.timestamp, packet.seqNum, static_cast<long long>(packet._firstPktComingTime),
              static_cast<long long>(nowMs), static_cast<long long>(renderMs));
  }
  _jitterBuffer.SetFrameRenderTime(frame, renderMs);
}

// The buffer answers with a pointer and a count. Null with 0xFFFF asks for a key frame, non-null
// with another count is a list, and every other pair is reported as an empty list with kNackOk. If
// 25 entries are needed and 10 fit, size becomes 25 and the status kNackNeedMoreMemory.
int32_t VCMReceiver::NackList(uint16_t *nackList, uint16_t &size)
{
  // No destination holds nothing.
  const uint16_t capacity = nackList != nullptr ? size : 0;
  uint16_t needed = 0;
  int listExtended = 0;
  const uint16_t *internal = _jitterBuffer.GetNackList(needed, listExtended, nackList, capacity);
  if (internal == nullptr && needed == kNackKeyFrameNeeded) {
    uint32_t requests;
    {
      // The lock covers the counter alone, not the call into the buffer; the copy lets the trace
      // run after it is released.
      CriticalSectionScoped cs(_critSect);
      requests = ++_keyFrameRequests;
    }
    LVX_TRACE(kTraceError, TraceId(), "%s return kNackKeyFrameRequest!_uiArqReqstCnt %d ",
              "Dfx_1_NotSmth_Arq", requests);
    size = 0;
    return kNackKeyFrameRequest;
  }
  if (internal != nullptr && needed != kNackKeyFrameNeeded) {
    if (needed > capacity) {
      LVX_TRACE(kTraceWarning, TraceId(), "return kNackNeedMoreMemory!nackListSize(%d) > size(%d)",
                needed, capacity);
      size = needed;
      return kNackNeedMoreMemory;
    }
    size = needed;
    return kNackOk;
  }
  LVX_TRACE(kTraceDebug, TraceId(), "internalNackList:0x%x nackListSize:%d",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(internal)), needed);
  size = 0;
  return kNackOk;
}

int32_t VCMReceiver::ReceivedFrameCount(VCMFrameCount &frameCount) const
{
  return _jitterBuffer.GetFrameStatistics(frameCount.numDeltaFrames, frameCount.numKeyFrames);
}

int32_t VCMReceiver::GetJBDepthMs() const
{
  return _jitterBuffer.GetJBDepthMs();
}

uint64_t VCMReceiver::GetJBDiscardBytes() const
{
  return _jitterBuffer.GetJBDiscardBytes();
}

uint64_t VCMReceiver::GetJBRcvFrameCounts() const
{
  return _jitterBuffer.GetJBRcvFrameCounts();
}

void VCMReceiver::SetSessionStarting(int32_t isStarting)
{
  LVX_TRACE(kTraceInfo, TraceId(), "isSessionStarting %d", isStarting);
}

int32_t VCMReceiver::GetSessionRxBrRaw(uint32_t intervalMs, uint16_t &out)
{
  LVX_TRACE(kTraceInfo, TraceId(), "usRxBrRaw %d", out);
  return _jitterBuffer.GetSessionRxBrRaw(intervalMs, out);
}

}  // namespace lvx_engine
