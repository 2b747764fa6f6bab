// The sender's paced store: InputPkt keeps RTP packets in rings of nodes for
// "SendingThread", keeps frames whole and cuts the store back to the next key
// frame when too much waits.
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "vie_memory_queue.h"
#include "rtp_rtcp.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Sizes a ring starts with; MakeRoom and MakeResendRoom enlarge it when it fills up.
const int kSendRingNodes = 256;
const int kResendRingNodes = 128;
// Past these the rings stop growing.
const int kMaxSendNodes = 1872;
const int kMaxResendNodes = 384;
const unsigned kMaxMinByterate = 15000000;
const unsigned kRtpHeaderLength = 12;
const int64_t kLengthWindowMs = 300;
const int64_t kBytesLeftStartMs = 1000;

// Full keeps one node free: the write position never runs onto the head.
bool RingFull(const STRU_PKT_ITEM *writePosition, const STRU_PKT_ITEM *head)
{
  return writePosition->next == head && PacketInUse(head);
}

// Copies the timestamp bytes without swapping them to host order. That is enough to tell whether
// two packets belong to the same frame, but not to calculate with. memcpy also avoids an unaligned
// read.
uint32_t StoredTimestamp(const unsigned char *packet)
{
  uint32_t timestamp;
  memcpy(&timestamp, packet + 4, sizeof(timestamp));
  return timestamp;
}

}  // namespace

int ViESender::SetBandWidthParams(unsigned byteRate, int enable)
{
  LVX_TRACE(kTraceDebug, TraceId(), "byteRate: %d,enableSetBW %d", byteRate, enable);
  CriticalSectionScoped lock(_sendCritsect);
  _bandwidthSwitch = enable;
  // The minimum is capped here and takes effect in SetTargetByterate, as long as the switch is on.
  _minByterate = byteRate < kMaxMinByterate ? byteRate : kMaxMinByterate;
  return 0;
}

int ViESender::SetTargetByterate(unsigned byteRate, int arsOn, int complementArs)
{
  {
    CriticalSectionScoped lock(_sendCritsect);
    // With the switch on, the minimum applies when both flags are off, and the rate is multiplied
    // by four when both are on. With just one of them on, it stays as given.
    if (_bandwidthSwitch != 0) {
      if (arsOn == 0 && complementArs == 0 && byteRate < _minByterate) {
        byteRate = _minByterate;
      } else if (arsOn != 0 && complementArs != 0) {
        byteRate *= 4;
      }
    }
  }
  LVX_TRACE(kTraceDebug, TraceId(), "byteRate: %d", byteRate);
  if (byteRate != 0 && static_cast<int>(byteRate) != _tagetByterate) {
    // The store drains at twice the given rate. 50000 gives a target of 100000 bytes a second, a
    // first slot of 10000 bytes and a cut-back limit of 100000 waiting bytes, which is one second
    // of sending. A rate of zero leaves the old values in place.
    _tagetByterate = static_cast<int>(2 * byteRate);
    _clearByterate = _tagetByterate.load();
    _deltaByterate = _tagetByterate / 10;
  }
  if (static_cast<int>(byteRate) > _maxByterate) {
    LVX_TRACE(kTraceDebug, TraceId(), "enter SetMaxByterate! maxBitRate:%d bps",
              _clearByterate * 8);
  }
  LVX_TRACE(kTraceInfo, TraceId(),
            "byteRate:%d _tagetByterate:%d _clearByterate:%d _deltaByterate:%d!", byteRate,
            _tagetByterate.load(), _clearByterate.load(), _deltaByterate.load());
  return 0;
}

int ViESender::SetMaxByterate(int maxByterate)
{
  LVX_TRACE(kTraceDebug, TraceId(), "enter SetMaxByterate! maxBitRate:%d bps", maxByterate * 8);
  return 0;
}

int ViESender::SetNackStatus(int enable)
{
  CriticalSectionScoped lock(_sendCritsect);
  CriticalSectionScoped listLock(_listCritsect);
  // The ring exists before the flag is set, so whoever sees NACK on finds a ring. Switching off
  // just clears the flag: the thread may be reading the head, so the ring is left for
  // FreeResendRing to delete.
  if (enable != 0 && _resendHead == nullptr) {
    CreatCycleList(1);
  }
  _nackOn = enable;
  return 0;
}

// Links the last node back to the head. All nodes are value-initialized, and a count below two
// still gives a ring of one node that points to itself.
STRU_PKT_ITEM *ViESender::CreateRing(int nodes)
{
  STRU_PKT_ITEM *head = new STRU_PKT_ITEM();
  STRU_PKT_ITEM *last = head;
  for (int i = 1; i < nodes; ++i) {
    last->next = new STRU_PKT_ITEM();
    last = last->next;
  }
  last->next = head;
  return head;
}

// The head is both start and end of the walk, hence the test after the first step. The head must
// not be null.
void ViESender::MarkRingFree(STRU_PKT_ITEM *head)
{
  STRU_PKT_ITEM *node = head;
  do {
    SetPacketInUse(node, 0);
    node = node->next;
  } while (node != head);
}

void ViESender::CreatCycleList(int resend)
{
  const int nodes = resend != 0 ? kResendRingNodes : kSendRingNodes;
  STRU_PKT_ITEM *head = CreateRing(nodes);
  if (resend != 0) {
    _resendWritePosition = head;
    _resendHead = head;
    _resendMallocNum += nodes;
  } else {
    _sendWritePosition = head;
    _sendHead = head;
    _uiTotalMallocNum += nodes;
  }
}

// The walk ends on returning to the head, with the node count as a second bound, so the count has
// to include the nodes added by growing. Nobody else may be using the ring during this call.
void ViESender::DeleteCycleList(int resend)
{
  STRU_PKT_ITEM *head = resend != 0 ? _resendHead.load() : _sendHead.load();
  int &count = resend != 0 ? _resendMallocNum : _uiTotalMallocNum;
  STRU_PKT_ITEM *node = head;
  for (int i = 0; node != nullptr && i < count; ++i) {
    STRU_PKT_ITEM *next = node->next;
    delete node;
    node = next == head ? nullptr : next;
  }
  count = 0;
  if (resend != 0) {
    _resendWritePosition = nullptr;
    _resendHead = nullptr;
  } else {
    _sendWritePosition = nullptr;
    _sendHead = nullptr;
  }
}

// The thread's half of switching NACK off.
void ViESender::FreeResendRing()
{
  CriticalSectionScoped listLock(_listCritsect);
  // The flag is tested again under the lock, since SetNackStatus may have switched NACK back on
  // after the thread looked at it.
  if (_nackOn == 0 && _resendHead != nullptr) {
    DeleteCycleList(1);
  }
}

bool ViESender::GrowRing(STRU_PKT_ITEM *position, int &nodeCount)
{
  CriticalSectionScoped listLock(_listCritsect);
  unsigned added = 0;
  const int result = AddMemoryQueue(&position, position->next, &added);
  // The count is updated before the result is checked, so nodes reported along with a failure are
  // included too.
  nodeCount += static_cast<int>(added);
  if (result != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "AddMemoryQueue fail!_uiTotalMallocNum:%d", nodeCount);
    return false;
  }
  LVX_TRACE(kTraceWarning, TraceId(),
            "AddMemoryQueue success! CurTotalMallocNum:%d, uiGetMallocNum:%d  !", nodeCount, added);
  return true;
}

RtpVideoFeedback *ViESender::FeedbackCallback()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _idrRequestCallback;
}

// Keeps the sizes of the three latest frames; a frame is a run of packets with the same timestamp.
// After 5000, 2000 and 2000, a packet of 1000 bytes with a new timestamp leaves 2000, 2000 and
// 1000.
void ViESender::CountFrameSize(uint32_t timestamp, unsigned length)
{
  const int bytes = static_cast<int>(length);
  if (_frameSizeState != 0 && timestamp == _lastStoredTimestamp) {
    _frameSizes[_frameSizeState - 1] += bytes;
  } else if (_frameSizeState < 3) {
    _frameSizes[_frameSizeState++] = bytes;
  } else {
    _frameSizes[0] = _frameSizes[1];
    _frameSizes[1] = _frameSizes[2];
    _frameSizes[2] = bytes;
  }
  _lastStoredTimestamp = timestamp;
}

// CutBack calls this with the thread stopped, as it moves the head that the thread otherwise
// advances. Of key, key, delta, delta, key the first four are freed and the last becomes the head.
// Without a later key frame the ring ends up empty and the head rests on the first free node.
void ViESender::DropUntilKeyFrame()
{
  STRU_PKT_ITEM *head = _sendHead;
  while (PacketInUse(head) && head->keyFrame != 0) {
    SetPacketInUse(head, 0);
    head = head->next;
  }
  while (PacketInUse(head) && head->keyFrame == 0) {
    SetPacketInUse(head, 0);
    head = head->next;
  }
  _sendHead = head;
}

int ViESender::StoreInRing(STRU_PKT_ITEM *&writePosition, const unsigned char *packet,
                           unsigned length, int keyFrame, int lastPacket)
{
  // A queued packet is never overwritten.
  if (PacketInUse(writePosition)) {
    LVX_TRACE(kTraceError, TraceId(), "store full, packet of %u bytes dropped", length);
    return -1;
  }
  // InputPkt has checked the length against the buffer size; this copy relies on that.
  memcpy(writePosition->buffer, packet, length);
  writePosition->length = length;
  writePosition->storedTimeMs = Clock::Get().RealTimeMs();
  writePosition->keyFrame = keyFrame;
  writePosition->lastPacket = lastPacket;
  // The flag is set last: it hands the node to the thread, which must find the buffer and all
  // other fields complete.
  SetPacketInUse(writePosition, 1);
  writePosition = writePosition->next;
  return 0;
}

bool ViESender::MakeRoom()
{
  if (!RingFull(_sendWritePosition, _sendHead)) {
    return true;
  }
  LVX_TRACE(kTraceWarning, TraceId(), "send rtp pkt list occurs covering!listNum:%d",
            _uiTotalMallocNum);
  // The limit is tested before growing, so the last growth can take the count beyond it. False
  // makes StorePacket cut the store back.
  if (_uiTotalMallocNum > kMaxSendNodes) {
    LVX_TRACE(kTraceWarning, TraceId(), "_uiTotalMallocNum:%d too large!", _uiTotalMallocNum);
    return false;
  }
  return GrowRing(_sendWritePosition, _uiTotalMallocNum);
}

// Unlike the send ring, a full resend ring does not lead to a cut-back. When it cannot grow,
// StoreInRing refuses packets as soon as the write position meets a node in use. The list lock
// keeps the thread from deleting the ring meanwhile.
void ViESender::MakeResendRoom()
{
  CriticalSectionScoped listLock(_listCritsect);
  if (_nackOn == 0 || _resendHead == nullptr || !RingFull(_resendWritePosition, _resendHead)) {
    return;
  }
  LVX_TRACE(kTraceWarning, TraceId(), "resend rtp pkt list occurs covering!listNum:%d",
            _resendMallocNum);
  if (_resendMallocNum > kMaxResendNodes) {
    return;
  }
  unsigned added = 0;
  if (AddMemoryQueue(&_resendWritePosition, _resendWritePosition->next, &added) == 0) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "AddMemoryQueue success! CurTotalMallocNum:%d, uiGetMallocNum:%d!",
              _resendMallocNum + static_cast<int>(added), added);
  }
  _resendMallocNum += static_cast<int>(added);
}

// Must be called without the list lock: StopSendThread waits for the thread, which may need that
// lock to finish. False tells StorePacket to give up the packet.
bool ViESender::CutBack(int keyFrame)
{
  LVX_TRACE(kTraceWarning, TraceId(), "leftBytes:%d >= clearBytes:%d, now drop some pkt until IDR!",
            _inBytes - _outBytes, _clearByterate.load());
  _frameSizes[0] = _frameSizes[1] = _frameSizes[2] = 0;
  _frameSizeState = 0;
  _lastStoredTimestamp = 0;
  // From here until StartSendThread the head belongs to the caller, which lets DropUntilKeyFrame
  // move it.
  StopSendThread();
  DropUntilKeyFrame();
  // Nothing is left to send and the new packet cannot start a decodable picture either. Sending is
  // switched off, a key frame is requested, and the thread idles until StorePacket receives one.
  if (!PacketInUse(_sendHead) && keyFrame == 0) {
    _sendEnabled = 0;
    _waitForKeyFrame = 1;
    RtpVideoFeedback *callback = FeedbackCallback();
    if (callback != nullptr) {
      callback->OnReceivedIntraFrameRequest(_channelId, 0);
    }
    StartSendThread(0);
    return false;
  }
  // StopSendThread has set the flag, but a stored key frame now heads the ring, so the packets
  // that follow it are welcome.
  if (PacketInUse(_sendHead)) {
    _waitForKeyFrame = 0;
  }
  StartSendThread(0);
  return true;
}

void ViESender::CountPacketLength(unsigned length)
{
  const int64_t nowMs = Clock::Get().RealTimeMs();
  ++_windowPackets;
  _windowBytes += static_cast<int>(length);
  // The average is renewed with the first packet that arrives more than 300 ms after the window
  // began. That packet is already counted, so the divisor is at least one. PaceAfterPacket uses
  // the result to estimate how many packets still fit in a slot.
  if (nowMs - _lengthWindowStartMs > kLengthWindowMs) {
    _averagePacketLength = _windowBytes / _windowPackets;
    _windowPackets = 0;
    _windowBytes = 0;
    _lengthWindowStartMs = nowMs;
  }
}

int ViESender::StorePacket(const unsigned char *packet, unsigned length, int keyFrame,
                           int lastPacket, int resend)
{
  // A key frame packet ends the waiting and switches the thread to sending. Until then, other
  // packets are dropped and each one requests a key frame through the callback.
  if (_waitForKeyFrame != 0) {
    if (keyFrame != 0) {
      _sendEnabled = 1;
      _waitForKeyFrame = 0;
    } else if (RtpVideoFeedback *callback = FeedbackCallback()) {
      callback->OnReceivedIntraFrameRequest(_channelId, 0);
      return 0;
    }
  }
  // Room is made before the packet is stored, because a growing ring gets its new nodes between
  // the write position and the head.
  bool overflowing = !MakeRoom();
  MakeResendRoom();

  const uint32_t timestamp = StoredTimestamp(packet);
  CountFrameSize(timestamp, length);
  const int waitingBytes = _inBytes - _outBytes;
  const int recentFrameBytes = _frameSizes[0] + _frameSizes[1] + _frameSizes[2];
  // The second condition spares a backlog made up of the latest three frames. With a limit of
  // 100000, 120000 waiting bytes are kept if those frames total 130000, but cut back if they total
  // 60000. From half the target on, here 50000, the callback is asked to drop frames instead.
  if (overflowing || (waitingBytes >= _clearByterate && waitingBytes > recentFrameBytes)) {
    if (!CutBack(keyFrame)) {
      return 0;
    }
  } else if (waitingBytes >= _tagetByterate / 2) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "leftBytes:%d >= targetBytes:%d, now notify ars to decrease bitrate!", waitingBytes,
              _tagetByterate.load());
    if (RtpVideoFeedback *callback = FeedbackCallback()) {
      callback->OnReceivedDropFrameRequest(_channelId);
    }
  }

  if (resend != 0) {
    // The lock is held from the check to the end of the copy; otherwise FreeResendRing could
    // delete the ring in between.
    CriticalSectionScoped listLock(_listCritsect);
    if (_nackOn == 0 || _resendHead == nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "NACK is not enable currrently!");
      return static_cast<int>(length);
    }
    if (StoreInRing(_resendWritePosition, packet, length, keyFrame, lastPacket) != 0) {
      return 0;
    }
  } else if (StoreInRing(_sendWritePosition, packet, length, keyFrame, lastPacket) != 0) {
    return 0;
  }

  // Both rings add to the same total, just as SendStoredNode adds the bytes of both to _outBytes.
  _inBytes += static_cast<int>(length);
  CountPacketLength(length);
  const uint16_t sequenceNumber = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
  LVX_TRACE(kTraceDebug, TraceId(),
            "pt:%d timestamp:0x%x seqNum:%d len:%d lastPkt:%d bKeyFrame:%d reSend:%d inBytes:%d "
            "outBytes:%d leftBytes:%d targetByterate:%d deltaPktLen:%d",
            packet[1] & 0x7F, timestamp, sequenceNumber, length, lastPacket, keyFrame, resend,
            _inBytes.load(), _outBytes.load(), _inBytes - _outBytes, _tagetByterate.load(),
            _averagePacketLength.load());
  if (timestamp == _currentTimestamp) {
    _currentTimestampBytes += static_cast<int>(length);
  } else {
    _currentTimestamp = timestamp;
    _currentTimestampBytes = static_cast<int>(length);
  }
  return static_cast<int>(length);
}

int ViESender::InputPkt(unsigned char *packet, unsigned length, int keyFrame, int lastPacket,
                        int resend)
{
  if (_inputAllowed == 0) {
    return static_cast<int>(length);
  }
  if (_stopDataSendFlag != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "StopDataSend! not Input Pkt into local buf !");
    return 0;
  }
  // The lower bound covers the reads of the sequence number and timestamp in the header, the upper
  // one the copy into the node.
  if (packet == nullptr || length < kRtpHeaderLength ||
      length > static_cast<unsigned>(STRU_PKT_ITEM::kBufferLength)) {
    LVX_TRACE(kTraceError, TraceId(), "no RTP packet for the store: %u bytes", length);
    return 0;
  }
  // Without a send ring there is nowhere to store; CreatCycleList, which StartSendThread calls
  // when needed, builds it.
  if (_sendHead == nullptr) {
    return 0;
  }
  _inputBusy = 1;
  const int result = StorePacket(packet, length, keyFrame, lastPacket, resend);
  _inputBusy = 0;
  return result;
}

void ViESender::UpdateBytesLeft(int64_t waitingBytes, int64_t nowMs)
{
  const int64_t elapsedMs = nowMs - _statisticsStartMs;
  // The first second gives no figures, which also keeps the divisor away from zero. After that,
  // 6000 waiting bytes at 3000 ms are reported as 2000 bytes a second.
  if (elapsedMs <= kBytesLeftStartMs) {
    return;
  }
  // Both start times are the construction time, so every figure is the current one.
  const unsigned current = static_cast<unsigned>(waitingBytes * 1000 / elapsedMs);
  _bytesLeftCurrent = current;
  _bytesLeftMaximum = current;
  _bytesLeftMinimum = current;
  _bytesLeftAverage = current;
}

void ViESender::BytesLeft(int bytes)
{
  UpdateBytesLeft(bytes, Clock::Get().RealTimeMs());
}

unsigned ViESender::GetBytesLeft(VieStatusType type)
{
  switch (type) {
    case kVieStatusCurrent:
      return _bytesLeftCurrent;
    case kVieStatusAverage:
      return _bytesLeftAverage;
    case kVieStatusMin:
      return _bytesLeftMinimum;
    case kVieStatusMax:
      return _bytesLeftMaximum;
  }
  return 0;
}

}  // namespace lvx_engine
