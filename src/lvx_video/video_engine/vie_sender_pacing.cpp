// "SendingThread": drains the sender's store at the target byte rate in
// 100 ms slots of a one-second window, whole frames at a time unless a frame
// is larger than its slot.
#include "clock.h"
#include "critical_section_scoped.h"
#include "rtp_utility.h"
#include "thread_wrapper.h"
#include "tick_time.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// A second holds ten slots of 100 ms. The second caps the bytes sent at the target rate, and each
// slot gets a share of what the second has left.
const int64_t kSecondMs = 1000;
const int64_t kSlotMs = 100;
const int kSlotsPerSecond = 10;
const int kIdleSleepMs = 5;

}  // namespace

// Returns 0 when a thread object already exists, even if SendProcess has meanwhile ended the loop
// by returning false; StopSendThread has to clear the pointer before a new thread can start. The
// thread lock is taken before the list lock, as in StopSendThread.
int ViESender::StartSendThread(int clearPackets)
{
  LVX_TRACE(kTraceDebug, TraceId(), "clearPkt: %d", clearPackets);
  CriticalSectionScoped threadLock(_threadCritsect);
  CriticalSectionScoped listLock(_listCritsect);
  if (_sendThread != nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "sending thread has started already!");
    return 0;
  }
  if (_stopDataSendFlag != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "StopDataSend! exit StartSendThread!");
    return -1;
  }
  if (_sendHead == nullptr) {
    CreatCycleList(0);
  }
  // Emptying clears the in-use flags and keeps the nodes. The write position must return to the
  // head, or the thread would wait at a free node while packets are stored elsewhere. Sending
  // stays off until StorePacket sees a key frame.
  if (clearPackets != 0) {
    MarkRingFree(_sendHead);
    _sendEnabled = 0;
    _sendWritePosition = _sendHead;
    if (_nackOn != 0 && _resendHead != nullptr) {
      MarkRingFree(_resendHead);
      _resendWritePosition = _resendHead;
    }
  }
  // No thread runs at this point, so the pacing fields can be reset without further care. A zero
  // _secondStartMs makes the first active SendProcess round open a new second.
  _inBytes = 0;
  _outBytes = 0;
  _lengthWindowStartMs = 0;
  _windowPackets = 0;
  _windowBytes = 0;
  _averagePacketLength = kInitialPacketLength;
  _slotsLeft = 0;
  _tmpDeltaBytes = 0;
  _cover = 0;
  _pacingSkip = 0;
  _secondStartMs = 0;
  _secondEndMs = 0;
  _slotEndMs = 0;
  _sentThisSecond = 0;
  _deltaSendBytes = 0;

  ThreadWrapper *thread =
      ThreadWrapper::CreateThread(SendThreadFunction, this, kRealtimePriority, "SendingThread");
  if (thread == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "create send thread failed!");
    return -1;
  }
  unsigned int threadId = 0;
  // _sendThread is set after a successful start, so a failed attempt leaves it null and the call
  // can be repeated.
  if (!thread->Start(threadId)) {
    delete thread;
    LVX_TRACE(kTraceError, TraceId(), "start send thread failed!");
    return -1;
  }
  _sendThread = thread;
  LVX_TRACE(kTraceDebug, TraceId(), "start send thread successful!");
  return 0;
}

// A thread that does not stop in time is waited for again: forgetting it
// would leave it running on a sender that may be gone.
int ViESender::StopSendThread()
{
  LVX_TRACE(kTraceWarning, TraceId(), "StopSendThread enter");
  CriticalSectionScoped threadLock(_threadCritsect);
  if (_sendThread == nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "sending thread not running!");
    return -1;
  }
  // The list lock must not be held while waiting here: the thread takes it in FreeResendRing, and
  // the two would wait for each other. That is why it is taken further down, once the thread is
  // gone.
  _sendThread->SetNotAlive();
  while (!_sendThread->Stop()) {
    LVX_TRACE(kTraceWarning, TraceId(), "could not stop sending thread!");
  }
  delete _sendThread;
  LVX_TRACE(kTraceDebug, TraceId(), "stop send thread successful!");
  LVX_TRACE(kTraceWarning, TraceId(), "StopSendThread leave");
  // After a stop the next packet stored has to open a key frame. CutBack takes this back when a
  // key frame already heads the ring.
  _waitForKeyFrame = 1;
  CriticalSectionScoped listLock(_listCritsect);
  _sendThread = nullptr;
  return 0;
}

int ViESender::SendThreadFunction(void *object)
{
  return static_cast<ViESender *>(object)->SendProcess() ? 1 : 0;
}

Transport *ViESender::CurrentTransport()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _ptrTransport;
}

// The new second starts at the given time and not at the old end, so bytes left unsent in the old
// second are not carried over. The first slot gets a tenth of the target.
void ViESender::StartSecond(int64_t nowMs)
{
  _secondStartMs = nowMs;
  _secondEndMs = nowMs + kSecondMs;
  _slotEndMs = nowMs + kSlotMs;
  _tmpDeltaBytes = _deltaByterate;
  _slotsLeft = kSlotsPerSecond;
  _sentThisSecond = 0;
  _deltaSendBytes = 0;
}

bool ViESender::SleepAndGoOn(int64_t ms)
{
  if (ms > 0) {
    TickTime::SleepMS(static_cast<int>(ms));
  }
  // The flag is read after the sleep, so a stop requested while the thread slept ends it now and
  // not one packet later.
  if (_stopDataSendFlag != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "StopDataSend! exit SendingThread!");
    return false;
  }
  return true;
}

// Two events open a new second: its time is up, or its bytes are spent. In the second case the
// thread first sleeps out the rest, which can take most of a second.
bool ViESender::PassSecondBoundary()
{
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (nowMs >= _secondEndMs) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "Current send bitrate:%d target bitrate:%d one second arrived!", _sentThisSecond * 8,
              _tagetByterate * 8);
    StartSecond(nowMs);
    return true;
  }
  if (_sentThisSecond < _tagetByterate) {
    return true;
  }
  const int64_t sleepMs = _secondEndMs - nowMs;
  const bool goOn = SleepAndGoOn(sleepMs);
  const int64_t afterMs = Clock::Get().RealTimeMs();
  LVX_TRACE(kTraceWarning, TraceId(),
            "Current send bitrate:%d target bitrate:%d sleep:%d ms startTime:%lld endTime:%lld "
            "before sleep curTimeMS:%lld curTimeMS:%lld! target byte arrived",
            _sentThisSecond * 8, _tagetByterate * 8, static_cast<int>(sleepMs),
            static_cast<long long>(_secondStartMs), static_cast<long long>(_secondEndMs),
            static_cast<long long>(nowMs), static_cast<long long>(afterMs));
  StartSecond(afterMs);
  return goOn;
}

// A slot ends when its time is up or its bytes are spent; in the latter case the thread sleeps
// until the slot's end first. False means that sending was stopped during that sleep.
bool ViESender::PassSlotBoundary()
{
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (nowMs < _slotEndMs && _deltaSendBytes < _tmpDeltaBytes) {
    return true;
  }
  bool goOn = true;
  if (nowMs < _slotEndMs) {
    const int64_t sleepMs = _slotEndMs - nowMs;
    goOn = SleepAndGoOn(sleepMs);
    LVX_TRACE(kTraceInfo, TraceId(),
              "Current delta send byte:%d target byte:%d sleep:%d ms index:%d deltaTime:%lld "
              "before sleep curTimeMS:%lld curTimeMS:%lld send:%d target:%d!",
              _deltaSendBytes, _tmpDeltaBytes, static_cast<int>(sleepMs), _slotsLeft,
              static_cast<long long>(_slotEndMs - _secondStartMs), static_cast<long long>(nowMs),
              static_cast<long long>(Clock::Get().RealTimeMs()), _sentThisSecond,
              _tagetByterate.load());
  } else {
    LVX_TRACE(kTraceDebug, TraceId(),
              "Current delta send byte:%d  delta target byte:%d index:%d send:%d target:%d!",
              _deltaSendBytes, _tmpDeltaBytes, _slotsLeft, _sentThisSecond, _tagetByterate.load());
  }
  --_slotsLeft;
  // What the second has left is spread over the remaining slots, so an overrun is paid back
  // gradually. With a target of 100000 bytes and 12000 sent in the first slot, each of the nine
  // left gets 88000 / 9 = 9777 bytes. The test also keeps the divisor above zero.
  if (_slotsLeft >= 1) {
    _tmpDeltaBytes = (_tagetByterate - _sentThisSecond) / _slotsLeft;
  }
  // The end moves on from the previous end and not from the current time, so a late round does not
  // shift the slots that follow.
  _slotEndMs += kSlotMs;
  _deltaSendBytes = 0;
  _pacingSkip = 0;
  return goOn;
}

void ViESender::SendStoredNode(Transport *transport, STRU_PKT_ITEM *node, const char *failure)
{
  const int length = static_cast<int>(node->length);
  if (transport->SendPacket(_channelId, node->buffer, length, node->keyFrame, 0, 0) < 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "%s", failure);
  }
  // The bytes count as sent even when the transport reports a failure: the node is released either
  // way, and the waiting total (_inBytes - _outBytes) has to shrink with it.
  _sentThisSecond += length;
  _deltaSendBytes += length;
  _outBytes += length;
}

int ViESender::SendResendHead(Transport *transport)
{
  STRU_PKT_ITEM *node = _resendHead;
  // Timestamp and sequence number are read before the node is released, because InputPkt may
  // refill the buffer as soon as the in-use flag is cleared.
  const uint32_t timestamp = ModuleRTPUtility::BufferToUWord32(node->buffer + 4);
  const int sequenceNumber = ModuleRTPUtility::BufferToUWord16(node->buffer + 2);
  SendStoredNode(transport, node, "reSend packet failed!");
  _resendHead = node->next;
  SetPacketInUse(node, 0);
  LVX_TRACE(kTraceDebug, TraceId(), "reSend timestamp:0x%x seqNum:%d !", timestamp, sequenceNumber);
  return 0;
}

// Null with haveEnd false when nothing whole is stored yet.
STRU_PKT_ITEM *ViESender::ChooseSendEnd(bool &haveEnd)
{
  STRU_PKT_ITEM *head = _sendHead;
  haveEnd = PacketInUse(head);
  // While _cover is set, a frame is being sent packet by packet, so the head alone is the end of
  // this round.
  if (!haveEnd || _cover != 0) {
    return haveEnd ? head : nullptr;
  }
  int frameBytes = 0;
  STRU_PKT_ITEM *end = nullptr;
  // Looks for the packet that closes the head's frame. Reaching a free node first means that the
  // frame is still being stored, and nothing of it is sent yet.
  for (STRU_PKT_ITEM *node = head; PacketInUse(node); node = node->next) {
    frameBytes += static_cast<int>(node->length);
    if (node->lastPacket != 0) {
      end = node;
      break;
    }
  }
  haveEnd = end != nullptr;
  if (!haveEnd) {
    return nullptr;
  }
  // A whole frame may overrun the slot by half. With a share of 10000 bytes and 8000 sent, a frame
  // of 6000 goes out at once (14000 <= 15000), while one of 8000 (16000) sets _cover and goes
  // packet by packet, with the slot checked before each.
  const bool sendAll =
      frameBytes < _tmpDeltaBytes && _deltaSendBytes + frameBytes <= _tmpDeltaBytes * 3 / 2;
  if (sendAll) {
    _pacingSkip = 0;
  } else {
    _cover = 1;
    end = head;
  }
  LVX_TRACE(kTraceDebug, TraceId(),
            "frameBytes:%d _tmpDeltaBytes:%d _deltaSendBytes:%d total:%d 3/2_tmpDeltaBytes:%d! "
            "sendAll:%d cover:%d",
            frameBytes, _tmpDeltaBytes, _deltaSendBytes, _deltaSendBytes + frameBytes,
            _tmpDeltaBytes * 3 / 2, sendAll ? 1 : 0, _cover);
  return end;
}

// Spreads the packets over the rest of the slot by sleeping 1 or 2 ms after a packet. Where the
// spacing would be 1 ms or less, it sleeps once after several packets instead.
bool ViESender::PaceAfterPacket()
{
  if (_pacingSkip == 1) {
    _pacingSkip = 0;
    return SleepAndGoOn(1);
  }
  if (_pacingSkip > 1) {
    --_pacingSkip;
    return true;
  }
  const int averageLength = _averagePacketLength > 0 ? _averagePacketLength.load() : 1;
  const int remainingPackets = (_tmpDeltaBytes - _deltaSendBytes) / averageLength;
  const int64_t slotLeftMs = _slotEndMs - Clock::Get().RealTimeMs();
  if (remainingPackets < 0 || slotLeftMs < 1) {
    return true;
  }
  // With 30000 bytes and 60 ms left and packets of 1000 bytes, the spacing is 60 / 31, about 1.9
  // ms, so the thread sleeps 1 ms.
  const double spacingMs = static_cast<double>(slotLeftMs) / (remainingPackets + 1);
  if (spacingMs > 3) {
    return SleepAndGoOn(2);
  }
  if (spacingMs > 1) {
    return SleepAndGoOn(1);
  }
  // With 30 packets and 10 ms left this gives 31 / 10 + 2 = 5: the next four packets pass without
  // a sleep and the fifth is followed by 1 ms.
  _pacingSkip = static_cast<int>((remainingPackets + 1) / slotLeftMs) + 2;
  return true;
}

bool ViESender::SendUpTo(const STRU_PKT_ITEM *end)
{
  for (STRU_PKT_ITEM *node = _sendHead;; node = node->next) {
    // The transport is fetched anew for each packet, so one deregistered in the middle of a frame
    // ends the thread with the remaining packets still stored.
    Transport *transport = CurrentTransport();
    if (transport == nullptr) {
      LVX_TRACE(kTraceWarning, TraceId(), "_ptrTransport==null ! exit SendingThread!");
      return false;
    }
    // The frame's last packet ends packet-by-packet sending, and resends may go between frames
    // again.
    if (node->lastPacket != 0) {
      _cover = 0;
    }
    SendStoredNode(transport, node, "send packet failed!");
    // The head moves on before the node is released; from then on InputPkt may write to it.
    _sendHead = node->next;
    SetPacketInUse(node, 0);
    if (!PaceAfterPacket()) {
      return false;
    }
    if (node == end) {
      return true;
    }
  }
}

// One round sends one resend packet, one packet of a large frame or one whole frame, so the second
// and slot limits are checked between these units and not inside a whole frame.
bool ViESender::SendProcess()
{
  UpdateBytesLeft(_inBytes - _outBytes, Clock::Get().RealTimeMs());
  if (_sendEnabled == 0) {
    TickTime::SleepMS(kIdleSleepMs);
    return true;
  }
  if (_stopDataSendFlag != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "StopDataSend! exit SendingThread!");
    return false;
  }
  if (_secondStartMs == 0) {
    StartSecond(Clock::Get().RealTimeMs());
  }
  if (!PassSecondBoundary() || !PassSlotBoundary()) {
    return false;
  }
  if (_sendHead == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "NULL == tmpItem!");
    return false;
  }
  // Resends go ahead of new frames but wait while _cover is set, so they do not split a frame that
  // is sent in pieces. With NACK off the thread itself frees the ring, as it is the one reading
  // from it.
  if (_nackOn == 0) {
    FreeResendRing();
  } else if (_resendHead != nullptr && PacketInUse(_resendHead) && _cover == 0) {
    Transport *transport = CurrentTransport();
    if (transport == nullptr) {
      LVX_TRACE(kTraceWarning, TraceId(), "_ptrTransport==null ! exit SendingThread!");
      return false;
    }
    SendResendHead(transport);
    return true;
  }
  bool haveEnd = false;
  const STRU_PKT_ITEM *end = ChooseSendEnd(haveEnd);
  if (!haveEnd) {
    return SleepAndGoOn(kIdleSleepMs);
  }
  return SendUpTo(end);
}

}  // namespace lvx_engine
