/*
 * Passes one channel's finished RTP and RTCP packets to the registered transport, adding dumps,
 * hooks, statistics and SRTP protection on the way. An RTP packet is checked, dumped, counted,
 * offered to the hooks, protected and sent, in that order, so the dump and the hooks see it
 * unencrypted. RTCP takes a shorter path without hooks and uses a session of its own. The setters
 * and both send paths share _sendCritsect, so a change made on another thread waits until the
 * packet in progress is done. A transport must be registered before anything can go out.
 */
#include "vie_sender.h"

#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "data_hook.h"
#include "rtp_dump.h"
#include "vie_rtp_dump.h"
#include "rtp_rtcp.h"
#include "rtp_utility.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// The smallest packet whose RTP header fields can be read.
// The sequence number and time stamp end at byte 8; the RTP intra request
// the module sends is an 8-byte FIR.
const int kShortestPacketLength = 8;
// The room the send-data hooks are told they have.
const uint32_t kHookCapacity = 1600;
const int64_t kRtcpLogIntervalMs = 1000;

// The record points at the packet itself, so a hook's edits land directly in the caller's buffer
// and a new length comes back in params.length. For a 900-byte packet length is 900 while
// bufferSize stays 1600, so the memory behind packet must really have that room.
HookParams PacketRecord(uint8_t *packet, int length)
{
  HookParams params;
  params.rawVideoType = 99;
  params.codecType = 23;
  params.width = 0;
  params.height = 0;
  params.data = packet;
  params.bufferSize = kHookCapacity;
  params.length = static_cast<uint32_t>(length);
  return params;
}

// The length test comes first, so memcmp does not read past a shorter packet. Ordinary RTCP cannot
// match: its version 2 in the top two bits makes the first byte 0x80 to 0xBF, not 0x01.
bool IsArqPacket(const uint8_t *packet, int length)
{
  static const uint8_t kArq[4] = {0x01, 'A', 'R', 'Q'};
  return length >= 4 && memcmp(packet, kArq, sizeof(kArq)) == 0;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order listed here.
// _statisticsWindowStartMs copies _lastSendTimeMs, so that member must stay declared before it.
ViESender::ViESender(int engineId, int channelId)
    : _engineId(engineId),
      _channelId(channelId),
      _sendWritePosition(nullptr),
      _sendHead(nullptr),
      _sendThread(nullptr),
      _tagetByterate(0),
      _clearByterate(0),
      _deltaByterate(0),
      _inBytes(0),
      _outBytes(0),
      _frameSizes(),
      _frameSizeState(0),
      _lastStoredTimestamp(0),
      _secondStartMs(0),
      _secondEndMs(0),
      _slotEndMs(0),
      _sentThisSecond(0),
      _deltaSendBytes(0),
      _tmpDeltaBytes(0),
      _slotsLeft(0),
      _maxByterate(kMaxByterate),
      _uiTotalMallocNum(0),
      _windowPackets(0),
      _windowBytes(0),
      _averagePacketLength(kInitialPacketLength),
      _lengthWindowStartMs(0),
      _waitForKeyFrame(1),
      // Re-entered: SendPacket and SendRTCPPacket call the caller's hooks and transport under
      // it; a hook or a looped-back transport may call the sender again.
      _sendCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _srtpSession(nullptr),
      _rtpAuthType(kAuthNull),
      _rtpAuthTagLength(0),
      _rtcpAuthType(kAuthNull),
      _rtcpAuthTagLength(0),
      _srtpMkiLength(0),
      _srtpMki(),
      _srtcpMkiLength(0),
      _srtcpMki(),
      _srtcpSession(nullptr),
      _ptrTransport(nullptr),
      _rtpDump(nullptr),
      _sendDataHook(nullptr),
      _sendPreRecordHook(nullptr),
      _idrRequestCallback(nullptr),
      _sendEnabled(0),
      _listCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _threadCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _inputAllowed(1),
      _inputBusy(1),
      _cover(0),
      _pacingSkip(0),
      _stopDataSendFlag(0),
      _nackOn(0),
      _resendWritePosition(nullptr),
      _resendHead(nullptr),
      _resendMallocNum(0),
      _bandwidthSwitch(0),
      _minByterate(0),
      _currentTimestampBytes(0),
      _currentTimestamp(0),
      _statisticsStartMs(Clock::Get().RealTimeMs()),
      _bytesLeftCurrent(0),
      _bytesLeftMaximum(0),
      _bytesLeftMinimum(0),
      _bytesLeftAverage(0),
      _debugPoint("ViESender", "SendPacket", 1),
      _seqTrackingStarted(0),
      _lastSequenceNumber(0),
      _lastSendTimeMs(Clock::Get().WallClockMs()),
      _lastRtpTimestamp(0),
      _statisticsWindowStartMs(_lastSendTimeMs),
      _reorderedCount(0),
      _lateOver100(0),
      _late50To100(0),
      _early50To100(0),
      _earlyOver100(0),
      _sentPacketCount(0),
      _lastRtcpLogTimeMs(0)
{
}

// The sender deletes its locks and its dump. The transport, the hooks and the callback are
// borrowed pointers and are not deleted here.
ViESender::~ViESender()
{
  // The thread is stopped before the lists and locks it could use are deleted.
  if (_sendThread != nullptr) {
    StopSendThread();
  }
  DeleteCycleList(0);
  DeleteCycleList(1);
  delete _listCritsect;
  delete _threadCritsect;
  {
    // The sessions are only forgotten, not freed. The inner block ends the scoped lock before the
    // lock object itself is deleted; without it, the unlock would touch deleted memory.
    CriticalSectionScoped lock(_sendCritsect);
    _srtpSession = nullptr;
    _srtcpSession = nullptr;
  }
  delete _sendCritsect;
  if (_rtpDump != nullptr) {
    _rtpDump->Stop();
    RtpDump::DestroyRtpDump(_rtpDump);
  }
}

int ViESender::TraceId() const
{
  return ViEId(_engineId, _channelId);
}

// A second transport is refused with -1 and the first stays in place, so replacing one takes
// DeregisterSendTransport first. The pointer is kept, so the transport must live until it is
// deregistered.
int ViESender::RegisterSendTransport(Transport *transport)
{
  CriticalSectionScoped lock(_sendCritsect);
  if (_ptrTransport != nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_ptrTransport != NULL");
    return -1;
  }
  _ptrTransport = transport;
  return 0;
}

// Both send paths call the transport under this lock, so once this returns, a packet being sent by
// another thread has left the transport.
int ViESender::DeregisterSendTransport()
{
  CriticalSectionScoped lock(_sendCritsect);
  if (_ptrTransport == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_ptrTransport == NULL");
    return -1;
  }
  _ptrTransport = nullptr;
  return 0;
}

int ViESender::StartRTPDump(const char *fileNameUTF8)
{
  // Null is replaced by an empty string for the trace alone, as %s needs a valid string; the
  // helper still gets the name as passed.
  LVX_TRACE(kTraceDebug, TraceId(), "fileNameUTF8: %s",
            fileNameUTF8 != nullptr ? fileNameUTF8 : "");
  CriticalSectionScoped lock(_sendCritsect);
  return StartRtpDumpFile(_rtpDump, fileNameUTF8, TraceId(), "Failed to start RTP dump");
}

int ViESender::StopRTPDump()
{
  CriticalSectionScoped lock(_sendCritsect);
  return StopRtpDumpFile(_rtpDump, TraceId());
}

// Unlike a transport, a new hook silently replaces the old one, and removing a hook that was not
// set still gives 0.
int ViESender::RegisterSendDataHook(DataHook &hook)
{
  CriticalSectionScoped lock(_sendCritsect);
  _sendDataHook = &hook;
  return 0;
}

int ViESender::DeregisterSendDataHook()
{
  CriticalSectionScoped lock(_sendCritsect);
  _sendDataHook = nullptr;
  return 0;
}

int ViESender::SetSendPreRecord(DataHook *hook)
{
  CriticalSectionScoped lock(_sendCritsect);
  _sendPreRecordHook = hook;
  return 0;
}

int ViESender::SetKeyFrameReqCallback(RtpVideoFeedback *callback)
{
  CriticalSectionScoped lock(_sendCritsect);
  _idrRequestCallback = callback;
  return 0;
}

int ViESender::SetStopDataSendFlag(int flag)
{
  CriticalSectionScoped lock(_sendCritsect);
  LVX_TRACE(kTraceWarning, TraceId(), "enter SetStopDataSendFlag!");
  _stopDataSendFlag = flag;
  return 0;
}

uint64_t ViESender::GetTotalSendPktNum()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _sentPacketCount;
}

// Returns the transport's result, or -1 if the packet was stopped before it. The unnamed arguments
// are ignored, and the lock is held through the hooks and the transport call, so a slow one delays
// other senders.
int ViESender::SendPacket(int /*channel*/, const void *data, int length, int /*lastPacket*/,
                          int /*keyFrame*/, int /*retransmission*/)
{
  if (data == nullptr || length < kShortestPacketLength) {
    LVX_TRACE(kTraceError, TraceId(), "no RTP packet: %d bytes", length);
    return -1;
  }
  const uint8_t *rtp = static_cast<const uint8_t *>(data);
  const uint16_t sequenceNumber = ModuleRTPUtility::BufferToUWord16(rtp + 2);
  const uint32_t timestamp = ModuleRTPUtility::BufferToUWord32(rtp + 4);
  // Read before the lock is taken, so time spent waiting for it does not count in the send time
  // given to the statistics.
  const uint32_t nowMs = Clock::Get().WallClockMs();

  CriticalSectionScoped lock(_sendCritsect);
  if (_ptrTransport == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_ptrTransport == NULL");
    return -1;
  }
  // Must come before the narrowing to 16 bits for the dump and the copy into the working buffer,
  // both of which rely on a bounded length.
  if (length > kMaxPacketLength) {
    return -1;
  }
  if (_rtpDump != nullptr) {
    _rtpDump->DumpPacket(rtp, static_cast<uint16_t>(length));
  }
  // Counted before protection and sending, so a packet that fails later is still in the
  // statistics.
  UpdateStreamStatistics(sequenceNumber, timestamp, nowMs);

  // The hooks write into a copy: their record promises room the caller's
  // packet may not have.
  uint8_t buffer[kWorkingBufferLength];
  const uint8_t *packet = rtp;
  if (_sendDataHook != nullptr || _sendPreRecordHook != nullptr) {
    memcpy(buffer, rtp, static_cast<size_t>(length));
    packet = buffer;
    length = OfferToSendHooks(buffer, length);
  }
  // The source may be the caller's packet or, after the hooks, buffer itself; the result is in
  // buffer either way. A failure drops the packet instead of sending it unprotected.
  if (_srtpSession != nullptr) {
    const Protection protection = {
        _srtpSession, srtp_protect,      "srtp_protect", SRTP_MAX_TRAILER_LEN,
        _rtpAuthType, _rtpAuthTagLength, _srtpMki,       _srtpMkiLength};
    length = Protect(protection, packet, length, buffer);
    if (length < 0) {
      return -1;
    }
    packet = buffer;
  }
  return _ptrTransport->SendPacket(_channelId, packet, length, 0, 0, 0);
}

// The hooks may only shorten the packet; a longer length would read bytes the
// packet does not have.
int ViESender::OfferToSendHooks(uint8_t *packet, int length)
{
  if (_sendDataHook != nullptr) {
    HookParams params = PacketRecord(packet, length);
    _sendDataHook->OutputHookData(&params);
    // For a 1000-byte packet a returned 960 is taken, while 1100 is traced and 1000 kept. The
    // bytes the hook has changed stay changed in both cases.
    if (params.length <= static_cast<uint32_t>(length)) {
      length = static_cast<int>(params.length);
    } else {
      LVX_TRACE(kTraceWarning, TraceId(), "send-data hook raised the length to %u of %d; kept %d",
                params.length, length, length);
    }
  }
  // Runs second, so it sees the packet as the first hook left it. Its returned length is ignored,
  // but edits to the bytes still reach the transport.
  if (_sendPreRecordHook != nullptr) {
    HookParams params = PacketRecord(packet, length);
    _sendPreRecordHook->OutputHookData(&params);
  }
  return length;
}

// A result of 0 can mean an empty queue or no transport; the caller cannot tell which.
int ViESender::GetSocketUnsentDataLen()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _ptrTransport != nullptr ? _ptrTransport->GetSocketUnsentDataLen() : 0;
}

int ViESender::GetUnsentPktCount()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _ptrTransport != nullptr ? _ptrTransport->GetUnsentPktCount() : 0;
}

int ViESender::SendRTCPPacket(int /*channel*/, const void *data, int length)
{
  CriticalSectionScoped lock(_sendCritsect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (nowMs - _lastRtcpLogTimeMs > kRtcpLogIntervalMs) {
    LVX_TRACE(kTraceDebug, TraceId(), "len: %d", length);
    _lastRtcpLogTimeMs = nowMs;
  }
  if (data == nullptr || length <= 0) {
    return -1;
  }
  LVX_TRACE(kTraceDebug, TraceId(), "len: %d", length);
  const uint8_t *rtcp = static_cast<const uint8_t *>(data);
  // Dumped before the transport check, so RTCP is recorded even while no transport is registered,
  // unlike RTP.
  if (_rtpDump != nullptr) {
    _rtpDump->DumpPacket(rtcp, static_cast<uint16_t>(length));
  }
  if (_ptrTransport == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_ptrTransport == NULL");
    return -1;
  }
  // Retransmission requests go out in the clear, as the peer reads them.
  if (IsArqPacket(rtcp, length) || _srtcpSession == nullptr) {
    // Without an SRTCP session, ordinary RTCP also takes this way and leaves unprotected.
    return _ptrTransport->SendRTCPPacket(_channelId, rtcp, length);
  }
  uint8_t buffer[kWorkingBufferLength];
  // SRTCP appends a 32-bit word with the encryption flag and packet index besides the tag, hence
  // four bytes more than for RTP.
  const Protection protection = {
      _srtcpSession, srtp_protect_rtcp,  "srtcp_protect", SRTP_MAX_TRAILER_LEN + 4,
      _rtcpAuthType, _rtcpAuthTagLength, _srtcpMki,       _srtcpMkiLength};
  const int protectedLength = Protect(protection, rtcp, length, buffer);
  if (protectedLength < 0) {
    return -1;
  }
  return _ptrTransport->SendRTCPPacket(_channelId, buffer, protectedLength);
}

// The callback is called outside the send lock: the encoder holds its own
// lock while it sends.
int ViESender::OnReceivedIntraFrameRequest()
{
  // Copied under the lock and used after it, so SetKeyFrameReqCallback may return while the old
  // callback is still running; that object must outlive such a call.
  RtpVideoFeedback *callback;
  {
    CriticalSectionScoped lock(_sendCritsect);
    callback = _idrRequestCallback;
  }
  // A missing callback is traced but still gives 0, so the return value does not show whether the
  // request was passed on.
  if (callback == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_idrRequestCallback == NULL!");
    return 0;
  }
  callback->OnReceivedIntraFrameRequest(_channelId, 0);
  return 0;
}

int ViESender::SetRefIndex(int /*index*/, short * /*refs*/, short /*count*/, unsigned int /*flags*/)
{
  CriticalSectionScoped lock(_sendCritsect);
  return 0;
}

int ViESender::SendFir()
{
  return 0;
}

}  // namespace lvx_engine
