// Storing packets into frames, frame completion and the estimators fed by it.
#include "clock.h"
#include "critical_section_scoped.h"
#include "jitter_buffer.h"
#include "latest_timestamp.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

const int64_t kIncompleteSampleAgeMs = 2000;

}  // namespace

int32_t VCMJitterBuffer::InsertPacket(VCMEncodedFrame *encodedFrame, const VCMPacket &packet)
{
  CriticalSectionScoped cs(_critSect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (packet.frameType != kFrameEmpty) {
    NoteMediaPacket(packet, nowMs);
  }
  VCMFrameBuffer *frame = static_cast<VCMFrameBuffer *>(encodedFrame);
  if (frame == nullptr) {
    return 0;
  }
  // Read before the packet is stored, since storing may change the state, and the old one tells
  // whether this packet is the frame's first.
  const VCMFrameBufferStateEnum stateBefore = frame->GetState();
  if (IsFinishedFramePadding(frame, packet)) {
    return 0;
  }
  int32_t result = frame->InsertPacket(packet, nowMs);
  if (result >= kIncomplete) {
    _usRxBrRaw += packet.sizeBytes;
    if (stateBefore == kStateEmpty) {
      // A frame of padding stays empty across its packets; list it once.
      if (FindListedFrame(frame->TimeStamp()) != frame) {
        _frameList.Insert(frame);
      }
    }
  }
  // Kept apart because result may become kFirstPacket next. A single packet that both starts and
  // completes a frame must still reach UpdateFrameState.
  const int32_t frameResult = result;
  if (result >= kIncomplete && stateBefore == kStateEmpty) {
    result = kFirstPacket;
  }
  if (frameResult == kCompleteSession) {
    UpdateFrameState(frame);
  } else if (frameResult == kSizeError || frameResult == kTimeStampError ||
             frameResult == kStateError) {
    ReleaseFrame(frame);
  }
  return result;
}

// Adds the packet to the pending sample when the time stamps match. Otherwise a sample whose last
// packet came at 10000 ms is given to the estimators as incomplete from 12000 ms on, and then
// cleared; -1 marks a sample with nothing in it.
void VCMJitterBuffer::NoteMediaPacket(const VCMPacket &packet, int64_t nowMs)
{
  if (_firstPacket) {
    _delayEstimate.Reset();
    _firstPacket = 0;
  }
  if (packet.timestamp == _waitingForCompletion.timestamp) {
    _waitingForCompletion.frameSize += packet.sizeBytes;
    _waitingForCompletion.latestPacketTime = nowMs;
  } else if (_waitingForCompletion.latestPacketTime != -1 &&
             nowMs >= _waitingForCompletion.latestPacketTime + kIncompleteSampleAgeMs) {
    FeedEstimators(_waitingForCompletion.timestamp, kFrameEmpty, _waitingForCompletion.frameSize,
                   _waitingForCompletion.latestPacketTime, true);
    _waitingForCompletion = VCMJitterSample();
  }
}

bool VCMJitterBuffer::IsFinishedFramePadding(VCMFrameBuffer *frame, const VCMPacket &packet)
{
  // An unknown position of -1 never matches, because the packet's time stamp is widened unsigned.
  if (packet.sizeBytes != 0 || _lastDecodedTimeStamp != int64_t{packet.timestamp}) {
    return false;
  }
  // The second test covers the 16-bit wrap: with 65530 last decoded, sequence number 3 is smaller
  // but still moves the position on.
  if (packet.seqNum > _lastDecodedSeqNum || (packet.seqNum <= 4094 && _lastDecodedSeqNum > 61440)) {
    _lastDecodedSeqNum = packet.seqNum;
  }
  ReleaseFrame(frame);
  LVX_TRACE(kTraceWarning, TraceId(), "fec pkt from last frame timestamp:0x%x seqNum:%d!",
            packet.timestamp, packet.seqNum);
  return true;
}

void VCMJitterBuffer::UpdateFrameState(VCMFrameBuffer *frame)
{
  if (_master) {
    LVX_TRACE(kTraceDebug, TraceId(),
              "JB(0x%x) FB(0x%x): Complete frame added to jitter buffer, size:%d type %d "
              "lstDecodeTS %lld",
              Handle(this), Handle(frame), frame->Length(),
              static_cast<int32_t>(frame->FrameType()),
              static_cast<long long>(_lastDecodedTimeStamp));
  }
  // A frame not newer than the last decoded one is given back instead of completed, an equal time
  // stamp included. The 61st such frame in a row flushes the buffer, so that a stream which
  // restarted at lower time stamps can be taken up.
  if (_lastDecodedTimeStamp != -1) {
    const uint32_t last = static_cast<uint32_t>(_lastDecodedTimeStamp);
    if (LatestTimestamp(last, frame->TimeStamp()) == last) {
      ReleaseFrame(frame);
      LVX_TRACE(kTraceInfo, TraceId(), "JB(0x%x) FB(0x%x): Dropping old frame in Jitter buffer",
                Handle(this), Handle(frame));
      ++_dropCount;
      LVX_TRACE(kTraceWarning, TraceId(),
                "Jitter buffer drop count: %d, consecutive drops: %u lastDecTS %lld", _dropCount,
                _numConsecutiveOldFrames, static_cast<long long>(_lastDecodedTimeStamp));
      ++_numConsecutiveOldFrames;
      if (_numConsecutiveOldFrames > kMaxConsecutiveOldFrames) {
        FlushLocked();
      }
      return;
    }
  }
  _numConsecutiveOldFrames = 0;
  // Has to precede CompleteByContinuity, which calls back into this method for the first listed
  // frame and stops once that frame is complete; this ends the recursion.
  frame->SetState(kStateComplete);
  const int32_t type = frame->FrameType();
  // The range test also keeps the index within the four counters.
  if (frame->IsSessionComplete() && type >= kVideoFrameKey && type <= kVideoFrameKey + 3) {
    ++_receiveStatistics[type - kVideoFrameKey];
  }
  CompleteByContinuity();
}

// Completes the oldest frame when just its end marker is missing and the next frame starts right
// after it. The mask handles the wrap: a highest number of 65535 has to be followed by 0.
void VCMJitterBuffer::CompleteByContinuity()
{
  ListItem *firstItem = _frameList.First();
  if (firstItem == nullptr) {
    return;
  }
  VCMFrameBuffer *first = static_cast<VCMFrameListItem *>(firstItem)->GetItem();
  ListItem *nextItem = _frameList.Next(firstItem);
  if (first->GetState() == kStateComplete || first->HaveLastPacket() || nextItem == nullptr) {
    return;
  }
  VCMFrameBuffer *next = static_cast<VCMFrameListItem *>(nextItem)->GetItem();
  if (next->GetLowSeqNum() != ((first->GetHighSeqNum() + 1) & 0xFFFF)) {
    return;
  }
  if (first->ForceSetHaveLastPacket() == 0) {
    return;
  }
  UpdateFrameState(first);
  // Checked again because UpdateFrameState may have released the frame as too old, in which case
  // it must not feed the estimators.
  if (first->GetState() == kStateComplete && first->Length() > 0) {
    FeedEstimators(first->TimeStamp(), first->FrameType(), first->Length(),
                   first->LatestPacketTimeMs(), false);
  }
}

void VCMJitterBuffer::FeedEstimators(uint32_t timestamp, int32_t frameType, uint32_t frameSize,
                                     int64_t latestPacketTime, bool incomplete)
{
  // Without this test CalculateDelay would read the negative time as a request for the current
  // time and measure a false delay.
  if (latestPacketTime == -1) {
    return;
  }
  // The multiplier is 0 only in hybrid NACK mode with a round trip above 20 ms; at exactly 20 it
  // stays 1. The estimate read with it goes into the trace line, before this frame updates the
  // estimator.
  const double multiplier = (_nackMode == kNackHybrid && _rttMs > 20) ? 0.0 : 1.0;
  const uint32_t estimate = static_cast<uint32_t>(_jitterEstimate.GetJitterEstimate(multiplier));
  LVX_TRACE(kTraceDebug, TraceId(),
            "Received %s frame timestamp %u frame type %d frame size %u at time %u, jitter "
            "estimate was %u",
            incomplete ? "incomplete" : "complete", timestamp, frameType, frameSize,
            static_cast<uint32_t>(latestPacketTime), estimate);
  int64_t frameDelayMs = 0;
  // A frame older than the previous one gives false and leaves the jitter estimate as it was.
  if (_delayEstimate.CalculateDelay(timestamp, &frameDelayMs, latestPacketTime)) {
    _jitterEstimate.UpdateEstimate(frameDelayMs, frameSize, incomplete ? 1 : 0);
  }
}

}  // namespace lvx_engine
