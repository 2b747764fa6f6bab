/*
 * Keeps a pool of reusable frame buffers and a time-stamp-ordered list of those holding packets.
 * GetFrame finds a packet's listed frame or takes a free one, which InsertPacket then fills and
 * lists; when the pool is exhausted, old frames are recycled up to the next key frame. The last
 * decoded sequence number and time stamp, -1 when unknown, decide what is too old. Start must come
 * before frames can be had; Stop and a flush empty the list and forget the decoding position. One
 * lock guards this state, and helpers that take it themselves are called while it is free.
 */
#include "jitter_buffer.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "latest_timestamp.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

int32_t MatchesTimestamp(VCMFrameBuffer *frame, const void *timestamp)
{
  return frame->TimeStamp() == *static_cast<const uint32_t *>(timestamp) ? 1 : 0;
}

// Known last timestamp and t not newer than it (an equal one is not newer).
bool NotNewerThan(int64_t lastTimestamp, uint32_t t)
{
  // Caught before the cast, which would turn -1 into 0xFFFFFFFF, a valid time stamp.
  if (lastTimestamp == -1) {
    return false;
  }
  const uint32_t last = static_cast<uint32_t>(lastTimestamp);
  return LatestTimestamp(last, t) == last;
}

}  // namespace

// The lock is created without re-entry, so a method that holds it must not call one that takes it;
// that is why FlushLocked exists beside Flush. Filling with 0xFF bytes makes the internal NACK
// entries -1 and the 16-bit ones 65535.
VCMJitterBuffer::VCMJitterBuffer(int32_t vcmId, int32_t receiverId, int32_t master, int32_t)
    : _vcmId(vcmId),
      _receiverId(receiverId),
      _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _master(master),
      _jitterEstimate(vcmId, receiverId)
{
  memset(_NACKSeqNumInternal, 0xFF, sizeof(_NACKSeqNumInternal));
  memset(_NACKSeqNum, 0xFF, sizeof(_NACKSeqNum));
  for (int32_t i = 0; i < kStartNumberOfFrames; ++i) {
    _frameBuffers[i] = new VCMFrameBuffer();
  }
  _maxNumberOfFrames = kStartNumberOfFrames;
}

VCMJitterBuffer::~VCMJitterBuffer()
{
  // Stop takes the lock, so it has to run before the lock is deleted.
  Stop();
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    delete _frameBuffers[i];
  }
  delete _critSect;
}

// Clears counters and the pending sample but not the decoding position, which Stop and FlushLocked
// reset to -1. Setting _firstPacket makes the next media packet reset the delay estimator.
void VCMJitterBuffer::Start()
{
  CriticalSectionScoped cs(_critSect);
  _jbDiscardBytes = 0;
  _jbRcvFrameCounts = 0;
  _running = 1;
  memset(_receiveStatistics, 0, sizeof(_receiveStatistics));
  _numConsecutiveOldFrames = 0;
  _numConsecutiveOldPackets = 0;
  _NACKSeqNumLength = 0;
  _firstPacket = 1;
  _waitingForCompletion = VCMJitterSample();
  _rttMs = 0;
  LVX_TRACE(kTraceInfo, TraceId(), "JB(0x%x): Jitter buffer: start", Handle(this));
}

void VCMJitterBuffer::Stop()
{
  CriticalSectionScoped cs(_critSect);
  _running = 0;
  _lastDecodedSeqNum = -1;
  _lastDecodedTimeStamp = -1;
  _frameList.Flush();
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    _frameBuffers[i]->SetState(kStateFree);
  }
  LVX_TRACE(kTraceInfo, TraceId(), "JB(0x%x): Jitter buffer: stop", Handle(this));
}

int32_t VCMJitterBuffer::Running() const
{
  CriticalSectionScoped cs(_critSect);
  return _running;
}

void VCMJitterBuffer::Flush()
{
  CriticalSectionScoped cs(_critSect);
  FlushLocked();
}

// The caller must hold the lock. The bytes of the whole pool are added to the discard count, and
// with the decoding position back at -1 the next packet is accepted whatever its time stamp.
void VCMJitterBuffer::FlushLocked()
{
  _frameList.Flush();
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    _jbDiscardBytes += _frameBuffers[i]->Length();
    _frameBuffers[i]->SetState(kStateFree);
  }
  _lastDecodedSeqNum = -1;
  _lastDecodedTimeStamp = -1;
  _numConsecutiveOldFrames = 0;
  _numConsecutiveOldPackets = 0;
  _jitterEstimate.Reset();
  _delayEstimate.Reset();
  _waitingForCompletion = VCMJitterSample();
  _NACKSeqNumLength = 0;
  _firstPacket = 1;
  LVX_TRACE(kTraceError, TraceId(), "%s JB(0x%x): JB flush", "Dfx_1_Bs_JB", Handle(this));
}

void VCMJitterBuffer::SetARQstartSeqNum(uint16_t seqNum)
{
  CriticalSectionScoped cs(_critSect);
  _startseqnumforARQ = seqNum;
  _enablestartseqnumforARQ = 1;
}

VCMFrameBuffer *VCMJitterBuffer::FindListedFrame(uint32_t timestamp) const
{
  return _frameList.FindFrame(MatchesTimestamp, &timestamp);
}

bool VCMJitterBuffer::RemoveFromList(VCMFrameBuffer *frame)
{
  for (ListItem *at = _frameList.First(); at != nullptr; at = _frameList.Next(at)) {
    if (static_cast<VCMFrameListItem *>(at)->GetItem() == frame) {
      _frameList.Erase(at);
      return true;
    }
  }
  return false;
}

void VCMJitterBuffer::ReleaseFrame(VCMFrameBuffer *frame)
{
  // The list search compares pointers and not time stamps, so the frame is still found after its
  // contents are reset. It must leave the list before it is marked free, or a listed frame could
  // be handed out again.
  frame->Reset();
  RemoveFromList(frame);
  frame->SetState(kStateFree);
}

void VCMJitterBuffer::CountOldPacket(const VCMPacket &packet)
{
  LVX_TRACE(kTraceWarning, TraceId(),
            "Failed _numConsecutiveOldPackets[%d], packet.timestamp[0x%x], packet.seqNum[%d] "
            "latestTs %lld",
            _numConsecutiveOldPackets, packet.timestamp, packet.seqNum,
            static_cast<long long>(_lastDecodedTimeStamp));
  ++_numConsecutiveOldPackets;
  // The 301st old packet in a row flushes the buffer. So many suggest that the stream has moved to
  // lower time stamps, and without the flush every further packet would be refused as old.
  if (_numConsecutiveOldPackets > kMaxConsecutiveOldPackets) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "_numConsecutiveOldPackets[%d] > kMaxConsecutiveOldPackets[%d]",
              _numConsecutiveOldPackets, static_cast<int32_t>(kMaxConsecutiveOldPackets));
    FlushLocked();
  }
}

int32_t VCMJitterBuffer::GetFrame(const VCMPacket &packet, VCMEncodedFrame *&frame)
{
  if (!Running()) {
    LVX_TRACE(kTraceWarning, TraceId(), "Not start");
    return -7;
  }
  {
    CriticalSectionScoped cs(_critSect);
    // An empty packet passes even when old, so that InsertPacket can recognise padding of the last
    // decoded frame and move the sequence number on.
    if (packet.sizeBytes > 0 && NotNewerThan(_lastDecodedTimeStamp, packet.timestamp)) {
      CountOldPacket(packet);
      return -10;
    }
    _numConsecutiveOldPackets = 0;
    VCMFrameBuffer *listed = FindListedFrame(packet.timestamp);
    if (listed != nullptr) {
      frame = listed;
      return 0;
    }
  }
  // Called outside the block above because it takes the lock itself. The lock is taken again for
  // recycling and let go once more before the second try.
  VCMFrameBuffer *empty = GetEmptyFrame();
  if (empty == nullptr) {
    {
      CriticalSectionScoped cs(_critSect);
      if (RecycleFramesUntilKeyFrame() == 0) {
        LVX_TRACE(kTraceWarning, TraceId(), "iRet %d", 0);
      }
    }
    empty = GetEmptyFrame();
    if (empty == nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "Failed");
      return -9;
    }
  }
  frame = empty;
  return 0;
}

uint32_t VCMJitterBuffer::FrameLength(const VCMEncodedFrame *frame) const
{
  CriticalSectionScoped cs(_critSect);
  return frame->Length();
}

void VCMJitterBuffer::SetFrameRenderTime(VCMEncodedFrame *frame, int64_t renderTimeMs)
{
  CriticalSectionScoped cs(_critSect);
  frame->SetRenderTime(renderTimeMs);
}

VCMFrameBuffer *VCMJitterBuffer::GetEmptyFrame()
{
  if (!Running()) {
    LVX_TRACE(kTraceWarning, TraceId(), "Not start");
    return nullptr;
  }
  CriticalSectionScoped cs(_critSect);
  // Marking the frame empty reserves it, so a second call cannot return it before it is listed.
  // The pool starts at 6 frames, grows by one when none is free, stops at 100 and shrinks only on
  // destruction.
  for (int32_t i = 0; i < _maxNumberOfFrames; ++i) {
    if (_frameBuffers[i]->GetState() == kStateFree) {
      _frameBuffers[i]->SetState(kStateEmpty);
      ++_jbRcvFrameCounts;
      return _frameBuffers[i];
    }
  }
  if (_maxNumberOfFrames >= kMaxNumberOfFrames) {
    return nullptr;
  }
  VCMFrameBuffer *frame = new VCMFrameBuffer();
  frame->SetState(kStateEmpty);
  _frameBuffers[_maxNumberOfFrames++] = frame;
  LVX_TRACE(kTraceInfo, TraceId(), "JB(0x%x) FB(0x%x): Jitter buffer increased to:%d frames",
            Handle(this), Handle(frame), _maxNumberOfFrames);
  ++_jbRcvFrameCounts;
  return frame;
}

int32_t VCMJitterBuffer::RecycleFramesUntilKeyFrame()
{
  // Frees frames from the oldest on, with the lock held by the caller. With delta, delta, key in
  // the list, both deltas are freed and counted as drops, the key frame stays at the head and the
  // result is 1; 0 means the list ran empty.
  bool first = true;
  while (!_frameList.Empty()) {
    VCMFrameBuffer *frame = static_cast<VCMFrameListItem *>(_frameList.First())->GetItem();
    const bool key = frame->FrameType() == kVideoFrameKey;
    if (first || !key) {
      ++_dropCount;
    }
    first = false;
    _lastDecodedSeqNum = static_cast<uint16_t>(frame->GetHighSeqNum());
    _lastDecodedTimeStamp = frame->TimeStamp() == 0 ? -1 : int64_t{frame->TimeStamp()};
    if (key) {
      // Places the decoding position just before the key frame, so that its own packets still
      // count as new. The cast handles the wrap: a lowest sequence number of 0 gives 65535.
      _lastDecodedSeqNum = static_cast<uint16_t>(frame->GetLowSeqNum() - 1);
      _lastDecodedTimeStamp = int64_t{frame->TimeStamp()} - 1;
      return 1;
    }
    LVX_TRACE(kTraceWarning, TraceId(), "Jitter buffer drop count:%d, lowSeq %d", _dropCount,
              frame->GetLowSeqNum());
    _frameList.PopFront();
    LVX_TRACE(kTraceInfo, TraceId(), "JB(0x%x) FB(0x%x): RecycleFrame, size:%d", Handle(this),
              Handle(frame), frame->Length());
    _jbDiscardBytes += frame->Length();
    frame->SetState(kStateFree);
  }
  return 0;
}

int32_t VCMJitterBuffer::SetARQWaitPktTime(uint32_t ms)
{
  CriticalSectionScoped cs(_critSect);
  _arqMaxWaitResendPktTime = ms;
  LVX_TRACE(kTraceInfo, TraceId(), "arqMaxWaitResendPktTime %d", ms);
  return 0;
}

void VCMJitterBuffer::SetNackMode(VCMNackMode mode)
{
  CriticalSectionScoped cs(_critSect);
  _nackMode = mode;
  if (mode == kNoNack) {
    _jitterEstimate.ResetNackCount();
  }
}

VCMNackMode VCMJitterBuffer::GetNackMode() const
{
  CriticalSectionScoped cs(_critSect);
  return _nackMode;
}

void VCMJitterBuffer::UpdateRtt(uint32_t rttMs)
{
  CriticalSectionScoped cs(_critSect);
  _rttMs = rttMs;
  _jitterEstimate.UpdateRtt(rttMs);
}

int32_t VCMJitterBuffer::GetFrameStatistics(uint32_t &delta, uint32_t &key) const
{
  CriticalSectionScoped cs(_critSect);
  // The index is the frame type minus kVideoFrameKey; slots 1 and 3 are reported as delta frames,
  // 0 and 2 as key frames.
  delta = uint32_t{_receiveStatistics[1]} + _receiveStatistics[3];
  key = uint32_t{_receiveStatistics[0]} + _receiveStatistics[2];
  return 0;
}

uint64_t VCMJitterBuffer::GetJBDiscardBytes() const
{
  CriticalSectionScoped cs(_critSect);
  return _jbDiscardBytes;
}

uint64_t VCMJitterBuffer::GetJBRcvFrameCounts() const
{
  CriticalSectionScoped cs(_critSect);
  return _jbRcvFrameCounts;
}

int64_t VCMJitterBuffer::GetOdestFrameLastPktTime() const
{
  CriticalSectionScoped cs(_critSect);
  if (_frameList.Empty()) {
    return 0;
  }
  return static_cast<VCMFrameListItem *>(_frameList.First())->GetItem()->LatestPacketTimeMs();
}

int64_t VCMJitterBuffer::LastDecodedTimestamp() const
{
  CriticalSectionScoped cs(_critSect);
  return _lastDecodedTimeStamp;
}

int32_t VCMJitterBuffer::GetSessionRxBrRaw(uint32_t intervalMs, uint16_t &out) const
{
  // Guards the division below. Bytes times 8 over milliseconds gives kbit/s: 125000 bytes over
  // 1000 ms make 1000.
  if (intervalMs == 0) {
    LVX_TRACE(kTraceError, TraceId(), "recvTimeInterval is zero");
    return -1;
  }
  CriticalSectionScoped cs(_critSect);
  // In integers: a float product beyond 32 bits would not convert.
  const uint32_t rate = static_cast<uint32_t>(_usRxBrRaw * 8 / intervalMs);
  out = static_cast<uint16_t>(rate);
  LVX_TRACE(kTraceInfo, TraceId(), "_usRxBrRaw %f, recvTimeInterval %u, usRxBrRaw %u",
            static_cast<double>(_usRxBrRaw), intervalMs, static_cast<uint32_t>(out));
  return 0;
}

}  // namespace lvx_engine
