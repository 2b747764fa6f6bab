// The receive end of a channel: construction, settings and the two insert
// paths that check, unprotect, hook, decrypt and dump each datagram before the
// RTP/RTCP module parses it.
#include "vie_receiver.h"

#include <errno.h>
#include <string.h>

#include <srtp2/srtp.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "data_hook.h"
#include "rtp_dump.h"
#include "vie_rtp_dump.h"
#include "video_coding.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

constexpr uint32_t kHookRawType = 99;
constexpr uint32_t kHookCodecType = 23;

// Bytes 2 and 3 hold the number in network order: 0x12 0x34 gives 4660.
uint16_t SequenceNumberOf(const uint8_t *packet, int length)
{
  // A datagram too short to hold one shows 0.
  return length >= 4 ? static_cast<uint16_t>((packet[2] << 8) | packet[3]) : 0;
}

// Big-endian like the sequence number: bytes 00 01 00 02 give 65538. There is no length check
// here, so the caller must have at least eight bytes.
uint32_t TimestampOf(const uint8_t *packet)
{
  return (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
         (static_cast<uint32_t>(packet[6]) << 8) | packet[7];
}

// The leading 0x01 has zero in its top two bits, where RTCP carries version 2, so an ordinary RTCP
// packet cannot match. Four bytes are read unchecked; InsertRTCPPacket calls this after its
// minimum length check.
bool IsArqPacket(const uint8_t *packet)
{
  return packet[0] == 0x01 && packet[1] == 'A' && packet[2] == 'R' && packet[3] == 'Q';
}

// The record points at the packet itself, so a hook edits the bytes in place and reports a new
// size through the length field. Each hook gets its own record.
HookParams PacketHookParams(uint8_t *packet, int length)
{
  return HookParams{
      kHookRawType, kHookCodecType, 0, 0, packet, 1600, static_cast<uint32_t>(length)};
}

}  // namespace

// The arrival time starts at construction, so the first packet's gap is measured from there. The
// module may be null and can be supplied later through RegisterRTPRTCP.
ViEReceiver::ViEReceiver(int32_t engineId, int32_t channelId, RtpRtcp *rtpRtcp,
                         VideoCodingModule &vcm)
    // Re-entered: InsertRTPPacket runs the caller's hooks, the external decryption and the
    // RTP module under it; a hook or a looped-back transport may call the receiver again.
    : _receiveCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _engineId(engineId),
      _channelId(channelId),
      _rtpRtcp(rtpRtcp),
      _vcm(vcm),
      _pOriChannelVcm(nullptr),
      _oriChannel(nullptr),
      _srtpSession(nullptr),
      _srtpAuthType(static_cast<AuthenticationTypes>(0)),
      _srtpRecvauthTagLength(0),
      _srtcpAuthType(static_cast<AuthenticationTypes>(0)),
      _srtcpRecvauthTagLength(0),
      _srtpMKILength(0),
      _srtpMki(),
      _srtcpMKILength(0),
      _srtcpMki(),
      _srtcpSession(nullptr),
      _externalDecryption(nullptr),
      _decryptionBuffer(nullptr),
      _rtpDump(nullptr),
      _receiving(0),
      _recvDataHook(nullptr),
      _recvPreRecordHook(nullptr),
      _finishReceive(0),
      _rtxRemoteSsrc(0),
      _netAte(nullptr),
      _netAteRtx(nullptr),
      _lastGapSequenceNumber(0),
      _hasLastGapSequenceNumber(0),
      _lossStatistics(ViEId(engineId, channelId)),
      _lastRtpArrivalMs(Clock::Get().WallClockMs()),
      _lastRtpSequenceNumber(0),
      _packetBuffer()
{
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->RegisterIncomingVideoCallback(this);
  }
}

// Receiving must have ended before this runs, because the lock is deleted too. The SRTP sessions,
// hooks, external decryption and RTP module are only referenced and are not released here.
ViEReceiver::~ViEReceiver()
{
  delete _receiveCritsect;
  delete[] _decryptionBuffer;
  if (_rtpDump != nullptr) {
    _rtpDump->Stop();
    RtpDump::DestroyRtpDump(_rtpDump);
  }
}

int32_t ViEReceiver::TraceId() const
{
  return ViEId(_engineId, _channelId);
}

// A null module is accepted and returns 0; HandToModule then drops packets with result 0.
// Otherwise the answer is that of the callback registration.
int32_t ViEReceiver::RegisterRTPRTCP(RtpRtcp *rtpRtcp)
{
  _rtpRtcp = rtpRtcp;
  return _rtpRtcp != nullptr ? _rtpRtcp->RegisterIncomingVideoCallback(this) : 0;
}

// The flag gates only ReceivedRTPPacket and ReceivedRTCPPacket. IncomingRTPPacket and
// IncomingRTCPPacket do not look at it.
void ViEReceiver::StartReceive()
{
  _receiving = 1;
}

void ViEReceiver::StopReceive()
{
  _receiving = 0;
}

int ViEReceiver::ReceivedRTPPacket(const void *rtpPacket, int rtpPacketLength)
{
  if (_receiving == 0) {
    LVX_TRACE(kTraceError, TraceId(), "_receiving is null");
    return -1;
  }
  return InsertRTPPacket(static_cast<const int8_t *>(rtpPacket), rtpPacketLength);
}

int ViEReceiver::ReceivedRTCPPacket(const void *rtcpPacket, int rtcpPacketLength)
{
  if (_receiving == 0) {
    LVX_TRACE(kTraceError, TraceId(), "_receiving is null");
    return -1;
  }
  return InsertRTCPPacket(static_cast<const int8_t *>(rtcpPacket), rtcpPacketLength);
}

// The insert result is dropped, as this callback has no return value. The gap trace can still read
// the caller's bytes afterwards because InsertRTPPacket works on a copy, and it also runs for
// packets the insert rejected.
void ViEReceiver::IncomingRTPPacket(const int8_t *rtpPacket, int rtpPacketLength, const char *, int,
                                    uint16_t)
{
  InsertRTPPacket(rtpPacket, rtpPacketLength);
  TraceSequenceGap(rtpPacket, rtpPacketLength);
}

int ViEReceiver::IncomingRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength, const char *,
                                    int, uint16_t)
{
  return InsertRTCPPacket(rtcpPacket, rtcpPacketLength);
}

// Runs before the size check, so a null or malformed datagram also counts as an arrival and resets
// the gap. A null packet is recorded with sequence number 0.
void ViEReceiver::TraceArrivalGap(const int8_t *rtpPacket, int rtpPacketLength)
{
  const uint32_t nowMs = Clock::Get().WallClockMs();
  const uint16_t sequenceNumber =
      rtpPacket != nullptr
          ? SequenceNumberOf(reinterpret_cast<const uint8_t *>(rtpPacket), rtpPacketLength)
          : 0;
  // The unsigned difference stays right when the millisecond clock wraps: 5 minus 4294967290 gives
  // 11.
  const uint32_t gapMs = nowMs - _lastRtpArrivalMs;
  if (gapMs > kArrivalGapMs) {
    LVX_TRACE(kTraceError, TraceId(), "not Recv data :%ums, last seq:%u, cur seq:%u", gapMs,
              static_cast<unsigned>(_lastRtpSequenceNumber), static_cast<unsigned>(sequenceNumber));
  }
  _lastRtpArrivalMs = nowMs;
  _lastRtpSequenceNumber = sequenceNumber;
}

// Compares each packet with the one before it, not with the highest number seen. It only writes
// traces; the loss figures come from _lossStatistics.
void ViEReceiver::TraceSequenceGap(const int8_t *rtpPacket, int rtpPacketLength)
{
  // The sequence number and the timestamp need the first eight bytes.
  if (rtpPacket == nullptr || rtpPacketLength < 8 || rtpPacketLength >= kMaxRtpLength) {
    return;
  }
  const uint8_t *packet = reinterpret_cast<const uint8_t *>(rtpPacket);
  const uint16_t sequenceNumber = SequenceNumberOf(packet, rtpPacketLength);
  // Keeps the first packet from being compared with the initial 0.
  if (_hasLastGapSequenceNumber != 0) {
    const int step = getSNInterval(sequenceNumber, static_cast<uint16_t>(_lastGapSequenceNumber));
    // Both ends of the range wrap at 16 bits. After 65534 an arriving 2 gives step 4, and the
    // trace names 65535 - 1.
    const unsigned firstMissing = (_lastGapSequenceNumber + 1) & 0xFFFF;
    if (step == 2) {
      LVX_TRACE(kTraceInfo, TraceId(), "R#%d  lostSn %d %u ", _channelId, firstMissing,
                TimestampOf(packet));
    } else if (step > 2) {
      LVX_TRACE(kTraceInfo, TraceId(), "R#%d  lostSn %d - %d %u", _channelId, firstMissing,
                (sequenceNumber - 1) & 0xFFFF, TimestampOf(packet));
    }
  }
  _hasLastGapSequenceNumber = 1;
  _lastGapSequenceNumber = sequenceNumber;
}

// Returns -1 for a packet dropped on the way and otherwise the module's answer. The stages depend
// on their order, since each works on the bytes and the length the previous one left.
int ViEReceiver::InsertRTPPacket(const int8_t *rtpPacket, int rtpPacketLength)
{
  TraceArrivalGap(rtpPacket, rtpPacketLength);
  if (rtpPacket == nullptr || rtpPacketLength < kMinRtpLength || rtpPacketLength > kMaxRtpLength) {
    LVX_TRACE(kTraceError, TraceId(), "abnormal pkt:%d", rtpPacketLength);
    _lossStatistics.CountInvalidPacket();
    return -1;
  }
  const uint8_t *received = reinterpret_cast<const uint8_t *>(rtpPacket);
  // Counted as received, so the bytes include any MKI and tag. SRTP leaves the RTP header
  // unencrypted, which is why the sequence number can be read this early.
  _lossStatistics.ChrRcvLostStatistics(received, rtpPacketLength);
  // The top two bits must hold RTP version 2: 0x90 passes, 0x40 does not. A packet refused here is
  // already in the received totals and now counts as invalid too.
  if ((received[0] & 0xC0) != 0x80) {
    _lossStatistics.CountInvalidPacket();
    return -1;
  }

  // Held until the module has parsed the packet, because the packet pointer leads into
  // _packetBuffer or _decryptionBuffer, which all inserts share. It also keeps the SRTP session
  // and the dump from being replaced midway.
  CriticalSectionScoped lock(_receiveCritsect);
  // Goes back to 1 only in HandToModule, so it stays 0 when a later stage drops the packet.
  _finishReceive = 0;
  // SRTP works in place: on our copy, never on the caller's bytes.
  memcpy(_packetBuffer, received, static_cast<size_t>(rtpPacketLength));
  uint8_t *packet = _packetBuffer;
  int length = rtpPacketLength;
  if (_srtpSession != nullptr) {
    // The MKI has to be gone before srtp_unprotect, which then finds the tag directly behind the
    // payload. An authentication type of 1 or more means that a tag is present.
    if (!CutOutMki(packet, length, _srtpMKILength, _srtpAuthType >= 1, _srtpRecvauthTagLength,
                   false)) {
      return -1;
    }
    // The length goes in as the protected size and comes back as the plain size, without the tag.
    const srtp_err_status_t status = srtp_unprotect(_srtpSession, packet, &length);
    if (status != srtp_err_status_ok) {
      _lossStatistics.CountSrtpFailure();
      LVX_TRACE(kTraceError, TraceId(), "%s %s srtp_unprotect failed with error code:%d,seq %d",
                "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status),
                static_cast<int>(SequenceNumberOf(packet, length)));
      return -1;
    }
  }
  // The hooks see the packet after SRTP but before the external decryption, and the length they
  // leave is what gets decrypted.
  length = RunRecvHooks(packet, length);
  if (!DecryptExternally(packet, length, false)) {
    return -1;
  }
  return HandToModule(packet, length, 0);
}

// Follows the RTP path without loss statistics, version check or data hooks. Returns -1 for a
// dropped packet, otherwise the module's answer.
int ViEReceiver::InsertRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength)
{
  LVX_TRACE(kTraceDebug, TraceId(), "rtcpPacketLength: %d", rtcpPacketLength);
  if (rtcpPacket == nullptr || rtcpPacketLength < kMinRtcpLength ||
      rtcpPacketLength > kMaxRtcpLength) {
    LVX_TRACE(kTraceError, TraceId(), "abnormal RTCP pkt:%d", rtcpPacketLength);
    return -1;
  }
  const uint8_t *received = reinterpret_cast<const uint8_t *>(rtcpPacket);
  const bool arq = IsArqPacket(received);

  CriticalSectionScoped lock(_receiveCritsect);
  _finishReceive = 0;
  memcpy(_packetBuffer, received, static_cast<size_t>(rtcpPacketLength));
  uint8_t *packet = _packetBuffer;
  int length = rtcpPacketLength;
  // Packets with the ARQ mark skip the MKI cut and the SRTCP step but still pass through the
  // external decryption and on to the module.
  if (!arq && _srtcpSession != nullptr) {
    if (!CutOutMki(packet, length, _srtcpMKILength, _srtcpAuthType >= 1, _srtcpRecvauthTagLength,
                   true)) {
      return -1;
    }
    const srtp_err_status_t status = srtp_unprotect_rtcp(_srtcpSession, packet, &length);
    if (status != srtp_err_status_ok) {
      LVX_TRACE(kTraceError, TraceId(), "%s %s srtcp_unprotect failed with error code:%d!",
                "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status));
      return -1;
    }
  }
  if (!DecryptExternally(packet, length, true)) {
    return -1;
  }
  return HandToModule(packet, length, 1);
}

// Turns payload, MKI, tag into payload, tag. With length 100, a 4-byte MKI and a 10-byte tag, the
// MKI starts at 86, the tag moves from 90 to 86 and the length becomes 96. Without a tag the MKI
// is simply the end of the packet. An MKI length of 0 leaves the packet as it is.
bool ViEReceiver::CutOutMki(uint8_t *packet, int &length, uint32_t mkiLength, bool hasTag,
                            uint32_t tagLength, bool rtcp) const
{
  if (mkiLength == 0) {
    return true;
  }
  // Added in 64 bits so that two large 32-bit lengths cannot wrap to a small sum. At least one
  // byte must remain in front of the trailer.
  const uint64_t trailer = static_cast<uint64_t>(mkiLength) + (hasTag ? tagLength : 0);
  if (trailer >= static_cast<uint64_t>(length)) {
    if (hasTag) {
      LVX_TRACE(kTraceError, TraceId(),
                rtcp ? "rtcpPacketLength:%d <= _srtcpMKILength:%d + _srtcpRecvauthTagLength:%d"
                     : "rtpPacketLength:%d <= _srtpMKILength:%d + _srtpRecvauthTagLength:%d",
                length, static_cast<int>(mkiLength), static_cast<int>(tagLength));
    } else {
      LVX_TRACE(kTraceError, TraceId(),
                rtcp ? "rtcpPacketLength:%d <= _srtcpMKILength:%d"
                     : "rtpPacketLength:%d <= _srtpMKILength:%d",
                length, static_cast<int>(mkiLength));
    }
    return false;
  }
  uint8_t *mki = packet + length - trailer;
  memset(mki, 0, mkiLength);
  if (hasTag) {
    // The tag moves into the MKI's place, at most the 16 bytes a tag can have.
    if (tagLength > kMaxMkiLength) {
      LVX_TRACE(kTraceError, TraceId(), "memmove_s failed, err = %d\n", ERANGE);
    } else {
      // Source and destination overlap when the tag is longer than the MKI, which memcpy would not
      // allow.
      memmove(mki, mki + mkiLength, tagLength);
    }
  }
  length -= static_cast<int>(mkiLength);
  return true;
}

// Returns the length to go on with. Only the data hook can change it; the pre-record hook is shown
// the result, and a length it writes back is ignored.
int ViEReceiver::RunRecvHooks(uint8_t *packet, int length)
{
  if (_recvDataHook != nullptr) {
    HookParams params = PacketHookParams(packet, length);
    _recvDataHook->OutputHookData(&params);
    // The hook may change the packet within the buffer it was told of.
    if (params.length > kHookBufferSize) {
      LVX_TRACE(kTraceError, TraceId(), "hook length %u beyond the buffer of %u, kept %d",
                params.length, kHookBufferSize, length);
    } else {
      length = static_cast<int>(params.length);
    }
  }
  if (_recvPreRecordHook != nullptr) {
    HookParams params = PacketHookParams(packet, length);
    _recvPreRecordHook->OutputHookData(&params);
  }
  return length;
}

// Without an external decryption the packet passes unchanged. On success packet and length are
// redirected to the output in _decryptionBuffer, so the caller must go on with the updated values
// rather than with _packetBuffer.
bool ViEReceiver::DecryptExternally(uint8_t *&packet, int &length, bool rtcp)
{
  if (_externalDecryption == nullptr) {
    return true;
  }
  // Starts at 0 so that a decryption that reports no output size is treated as a failure.
  int32_t decrypted = 0;
  if (rtcp) {
    _externalDecryption->DecryptRtcp(_channelId, packet, _decryptionBuffer, length, &decrypted,
                                     kDecryptionBufferSize);
  } else {
    _externalDecryption->Decrypt(_channelId, packet, _decryptionBuffer, length, &decrypted,
                                 kDecryptionBufferSize);
  }
  if (decrypted <= 0) {
    LVX_TRACE(kTraceError, TraceId(), "RTP decryption failed");
    return false;
  }
  if (decrypted > kDecryptionBufferSize) {
    LVX_TRACE(kTraceError, TraceId(),
              "  %d bytes is allocated as RTP decrytption output => memory is now corrupted",
              kDecryptionBufferSize);
    return false;
  }
  packet = _decryptionBuffer;
  length = decrypted;
  return true;
}

// The dump gets the same bytes as the module, after SRTP and external decryption. Both insert
// paths call this with the receive lock held, so StopRTPDump cannot remove the dump in the middle
// of a write.
int ViEReceiver::HandToModule(const uint8_t *packet, int length, int32_t isRtcp)
{
  if (_rtpDump != nullptr) {
    _rtpDump->DumpPacket(packet, static_cast<uint16_t>(length));
  }
  const int result = _rtpRtcp != nullptr
                         ? _rtpRtcp->IncomingPacket(packet, static_cast<uint16_t>(length), isRtcp)
                         : 0;
  // Set whatever the module answered, and also when there is no module: it tells that the packet
  // went through, not that it was accepted.
  _finishReceive = 1;
  return result;
}

// The lock makes the switch fall between packets. The session is only referenced, so it must stay
// valid until it is deregistered or replaced.
int32_t ViEReceiver::RegisterSrtpSession(srtp_ctx_t_ *session)
{
  CriticalSectionScoped lock(_receiveCritsect);
  _srtpSession = session;
  return 0;
}

// Once this returns, no other thread is still unprotecting a packet with the old session. Later
// RTP packets skip the SRTP step.
int32_t ViEReceiver::DeregisterSrtpSession()
{
  CriticalSectionScoped lock(_receiveCritsect);
  _srtpSession = nullptr;
  return 0;
}

int32_t ViEReceiver::RegisterSrtcpSession(srtp_ctx_t_ *session)
{
  LVX_TRACE(kTraceDebug, TraceId(), "session:0x%x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(session)));
  CriticalSectionScoped lock(_receiveCritsect);
  _srtcpSession = session;
  return 0;
}

int32_t ViEReceiver::DeregisterSrtcpSession()
{
  LVX_TRACE(kTraceDebug, TraceId(), "session:0x%x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(_srtcpSession)));
  CriticalSectionScoped lock(_receiveCritsect);
  _srtcpSession = nullptr;
  return 0;
}

// CutOutMki uses these values to find the MKI in front of the tag; with an MKI length of 0 they
// have no effect.
void ViEReceiver::SetRecvRTPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength)
{
  _srtpAuthType = authType;
  _srtpRecvauthTagLength = tagLength;
}

void ViEReceiver::SetRecvRTCPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength)
{
  _srtcpAuthType = authType;
  _srtcpRecvauthTagLength = tagLength;
}

// Shared by the RTP and RTCP setters. Of what is stored, CutOutMki uses the length alone; it does
// not compare the MKI bytes with those in the packet.
void ViEReceiver::StoreMki(uint32_t mkiLength, const uint8_t *mki, uint32_t &storedLength,
                           uint8_t (&stored)[kMaxMkiLength]) const
{
  storedLength = mkiLength;
  if (mkiLength > kMaxMkiLength || (mki == nullptr && mkiLength > 0)) {
    LVX_TRACE(kTraceError, TraceId(), "memcpy_s failed, err = %d\n",
              mkiLength > kMaxMkiLength ? ERANGE : EINVAL);
    return;
  }
  if (mkiLength > 0) {
    memcpy(stored, mki, mkiLength);
  }
}

void ViEReceiver::SetSRTPMKI(uint32_t mkiLength, const uint8_t *mki)
{
  StoreMki(mkiLength, mki, _srtpMKILength, _srtpMki);
}

void ViEReceiver::SetSRTCPMKI(uint32_t mkiLength, const uint8_t *mki)
{
  StoreMki(mkiLength, mki, _srtcpMKILength, _srtcpMki);
}

// The zero length is what turns the MKI cut off for RTP; the stored bytes are wiped along with it.
int ViEReceiver::CleanSRTPMKI()
{
  _srtpMKILength = 0;
  memset(_srtpMki, 0, sizeof(_srtpMki));
  return 0;
}

int ViEReceiver::CleanSRTCPMKI()
{
  _srtcpMKILength = 0;
  memset(_srtcpMki, 0, sizeof(_srtcpMki));
  return 0;
}

// A second registration is refused with -1 until the first is removed. The output buffer is
// allocated before the pointer is set, so DecryptExternally can count on it whenever a decryption
// is registered.
int32_t ViEReceiver::RegisterExternalDecryption(Encryption *decryption)
{
  CriticalSectionScoped lock(_receiveCritsect);
  if (_externalDecryption != nullptr) {
    return -1;
  }
  if (_decryptionBuffer == nullptr) {
    _decryptionBuffer = new uint8_t[kDecryptionBufferSize];
  }
  _externalDecryption = decryption;
  return 0;
}

// Returns -1 when nothing is registered. The output buffer is kept for a later registration and
// freed in the destructor.
int32_t ViEReceiver::DeregisterExternalDecryption()
{
  CriticalSectionScoped lock(_receiveCritsect);
  if (_externalDecryption == nullptr) {
    return -1;
  }
  _externalDecryption = nullptr;
  return 0;
}

// Replaces an earlier hook without an error. Only the address is kept, so the hook must outlive
// its registration.
int32_t ViEReceiver::RegisterRecvDataHook(DataHook &hook)
{
  _recvDataHook = &hook;
  return 0;
}

int32_t ViEReceiver::DeregisterRecvDataHook()
{
  _recvDataHook = nullptr;
  return 0;
}

// A null hook switches the pre-record output off.
int32_t ViEReceiver::SetRecvPreRecord(DataHook *hook)
{
  _recvPreRecordHook = hook;
  return 0;
}

int32_t ViEReceiver::StartRTPDump(const char *fileNameUTF8)
{
  // Printing a null pointer with %s is undefined, hence the empty string in its place.
  LVX_TRACE(kTraceDebug, TraceId(), "fileNameUTF8: %s",
            fileNameUTF8 != nullptr ? fileNameUTF8 : "");
  // Packets are dumped under this lock, so the dump cannot change while one is being written.
  CriticalSectionScoped lock(_receiveCritsect);
  return StartRtpDumpFile(_rtpDump, fileNameUTF8, TraceId(), " Failed to start RTP dump");
}

int32_t ViEReceiver::StopRTPDump()
{
  LVX_TRACE(kTraceDebug, TraceId(), "%s", "");
  CriticalSectionScoped lock(_receiveCritsect);
  return StopRtpDumpFile(_rtpDump, TraceId());
}

// The receiver is registered as the module's callback but takes no action on this event or on the
// network, reference frame and drop frame events below.
void ViEReceiver::OnReceivedIntraFrameRequest(int32_t, uint8_t) {}

void ViEReceiver::OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t,
                                   uint16_t, uint16_t, uint8_t, uint16_t, uint16_t, uint16_t,
                                   int32_t)
{
}

void ViEReceiver::OnReceivedRefFrameRequest(int16_t) {}

void ViEReceiver::OnReceivedDropFrameRequest(int32_t) {}

// Reads 0 before the first packet, while one is being handled, and after one was dropped between
// the copy and the module.
int ViEReceiver::Finishreceive() const
{
  return static_cast<int>(_finishReceive.load());
}

// The unsigned difference read as signed handles the 32-bit wrap: 5 against 4294967291 gives 10,
// and the reverse gives -10.
int ViEReceiver::getTimeInterval(uint32_t a, uint32_t b)
{
  return static_cast<int>(a - b);
}

// Signed distance from b to a across the 16-bit wrap: 2 against 65535 gives 3, and 65535 against 2
// gives -3. The largest forward step is 32766; a difference of 32767 already counts as backward
// and gives -32769.
int ViEReceiver::getSNInterval(uint16_t a, uint16_t b)
{
  const int step = (a - b) & 0xFFFF;
  return step < 0x7FFF ? step : step - 65536;
}

int32_t ViEReceiver::GetChrVieRcvStatistics(LVX_V_DEC_CHR_VIE_RCV_STATISTICS *stats) const
{
  return _lossStatistics.GetChrVieRcvStatistics(stats);
}

void ViEReceiver::RegisterRecvNetATE(void *netAte, void *netAteRtx)
{
  _netAte = netAte;
  _netAteRtx = netAteRtx;
}

}  // namespace lvx_engine
