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

uint16_t SequenceNumberOf(const uint8_t *packet, int length)
{
  // A datagram too short to hold one shows 0.
  return length >= 4 ? static_cast<uint16_t>((packet[2] << 8) | packet[3]) : 0;
}

uint32_t TimestampOf(const uint8_t *packet)
{
  // The casts come before the shifts because a byte promotes to signed int, where a first byte of
  // 0x80 or more shifted by 24 would not fit.
  return (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
         (static_cast<uint32_t>(packet[6]) << 8) | packet[7];
}

bool IsArqPacket(const uint8_t *packet)
{
  // Reads four bytes unchecked; the caller must have tested the length first.
  return packet[0] == 0x01 && packet[1] == 'A' && packet[2] == 'R' && packet[3] == 'Q';
}

HookParams PacketHookParams(uint8_t *packet, int length)
{
  // The 1600 is the room a hook is told it may use. It has to agree with kHookBufferSize, which
  // RunRecvHooks tests against, and stay within packetBuffer_.
  return HookParams{
      kHookRawType, kHookCodecType, 0, 0, packet, 1600, static_cast<uint32_t>(length)};
}

}  // namespace

ViEReceiver::ViEReceiver(int32_t engineId, int32_t channelId, RtpRtcp *rtpRtcp,
                         VideoCodingModule &vcm)
    // Re-entered: InsertRTPPacket runs the caller's hooks, the external decryption and the
    // RTP module under it; a hook or a looped-back transport may call the receiver again.
    : receiveCritsect_(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      engineId_(engineId),
      channelId_(channelId),
      rtpRtcp_(rtpRtcp),
      _vcm(vcm),
      _pOriChannelVcm(nullptr),
      oriChannel_(nullptr),
      srtpSession_(nullptr),
      srtpAuthType_(static_cast<AuthenticationTypes>(0)),
      _srtpRecvauthTagLength(0),
      srtcpAuthType_(static_cast<AuthenticationTypes>(0)),
      _srtcpRecvauthTagLength(0),
      _srtpMKILength(0),
      srtpMki_(),
      _srtcpMKILength(0),
      srtcpMki_(),
      srtcpSession_(nullptr),
      externalDecryption_(nullptr),
      decryptionBuffer_(nullptr),
      rtpDump_(nullptr),
      _receiving(0),
      recvDataHook_(nullptr),
      recvPreRecordHook_(nullptr),
      finishReceive_(0),
      rtxRemoteSsrc_(0),
      netAte_(nullptr),
      netAteRtx_(nullptr),
      lastGapSequenceNumber_(0),
      hasLastGapSequenceNumber_(0),
      lossStatistics_(ViEId(engineId, channelId)),
      lastRtpArrivalMs_(Clock::Get().WallClockMs()),
      lastRtpSequenceNumber_(0),
      packetBuffer_()
{
  // Done in the body, when all members are initialised, because the module receives a pointer to
  // this object.
  if (rtpRtcp_ != nullptr) {
    rtpRtcp_->RegisterIncomingVideoCallback(this);
  }
}

ViEReceiver::~ViEReceiver()
{
  // No insert, register or dump call may be running or follow, since they take this lock. The
  // sessions, hooks, decryptor and RTP module are not owned and are left alone.
  delete receiveCritsect_;
  delete[] decryptionBuffer_;
  if (rtpDump_ != nullptr) {
    rtpDump_->Stop();
    RtpDump::DestroyRtpDump(rtpDump_);
  }
}

int32_t ViEReceiver::TraceId() const
{
  return ViEId(engineId_, channelId_);
}

int32_t ViEReceiver::RegisterRTPRTCP(RtpRtcp *rtpRtcp)
{
  rtpRtcp_ = rtpRtcp;
  // Null is accepted and returns 0; HandToModule then skips parsing and returns 0 for each packet.
  return rtpRtcp_ != nullptr ? rtpRtcp_->RegisterIncomingVideoCallback(this) : 0;
}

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
  // The flag is tested in this call and in ReceivedRTCPPacket; the Incoming... pair goes to the
  // insert paths without consulting it.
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

void ViEReceiver::IncomingRTPPacket(const int8_t *rtpPacket, int rtpPacketLength, const char *, int,
                                    uint16_t)
{
  // The insert result is dropped, as this entry returns nothing. The gap trace can still read the
  // caller's bytes afterwards because the insert path works on a copy.
  InsertRTPPacket(rtpPacket, rtpPacketLength);
  TraceSequenceGap(rtpPacket, rtpPacketLength);
}

int ViEReceiver::IncomingRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength, const char *,
                                    int, uint16_t)
{
  return InsertRTCPPacket(rtcpPacket, rtcpPacketLength);
}

void ViEReceiver::TraceArrivalGap(const int8_t *rtpPacket, int rtpPacketLength)
{
  // Runs before the size check, so a rejected datagram also restarts the measurement, and a null
  // one is recorded with sequence number 0. For the first packet the gap is measured from
  // construction.
  const uint32_t nowMs = Clock::Get().WallClockMs();
  const uint16_t sequenceNumber =
      rtpPacket != nullptr
          ? SequenceNumberOf(reinterpret_cast<const uint8_t *>(rtpPacket), rtpPacketLength)
          : 0;
  // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 504 is
  // 510 ms, which is over the limit and traced.
  const uint32_t gapMs = nowMs - lastRtpArrivalMs_;
  if (gapMs > kArrivalGapMs) {
    LVX_TRACE(kTraceError, TraceId(), "not Recv data :%ums, last seq:%u, cur seq:%u", gapMs,
              static_cast<unsigned>(lastRtpSequenceNumber_), static_cast<unsigned>(sequenceNumber));
  }
  lastRtpArrivalMs_ = nowMs;
  lastRtpSequenceNumber_ = sequenceNumber;
}

void ViEReceiver::TraceSequenceGap(const int8_t *rtpPacket, int rtpPacketLength)
{
  // The sequence number and the timestamp need the first eight bytes.
  if (rtpPacket == nullptr || rtpPacketLength < 8 || rtpPacketLength >= kMaxRtpLength) {
    return;
  }
  const uint8_t *packet = reinterpret_cast<const uint8_t *>(rtpPacket);
  const uint16_t sequenceNumber = SequenceNumberOf(packet, rtpPacketLength);
  // Without an earlier packet there is nothing to compare with; this one only becomes the
  // reference.
  if (hasLastGapSequenceNumber_ != 0) {
    const int step = getSNInterval(sequenceNumber, static_cast<uint16_t>(lastGapSequenceNumber_));
    // Masked so that the number after 65535 is shown as 0. From 10 to 12 the step is 2 and only 11
    // is named; from 10 to 14 the range 11 - 13 is.
    const unsigned firstMissing = (lastGapSequenceNumber_ + 1) & 0xFFFF;
    if (step == 2) {
      LVX_TRACE(kTraceInfo, TraceId(), "R#%d  lostSn %d %u ", channelId_, firstMissing,
                TimestampOf(packet));
    } else if (step > 2) {
      LVX_TRACE(kTraceInfo, TraceId(), "R#%d  lostSn %d - %d %u", channelId_, firstMissing,
                (sequenceNumber - 1) & 0xFFFF, TimestampOf(packet));
    }
  }
  hasLastGapSequenceNumber_ = 1;
  lastGapSequenceNumber_ = sequenceNumber;
}

int ViEReceiver::InsertRTPPacket(const int8_t *rtpPacket, int rtpPacketLength)
{
  TraceArrivalGap(rtpPacket, rtpPacketLength);
  // Twelve bytes is the fixed RTP header, so the header reads below need no further length checks.
  // The upper bound keeps the copy within packetBuffer_.
  if (rtpPacket == nullptr || rtpPacketLength < kMinRtpLength || rtpPacketLength > kMaxRtpLength) {
    LVX_TRACE(kTraceError, TraceId(), "abnormal pkt:%d", rtpPacketLength);
    lossStatistics_.CountInvalidPacket();
    return -1;
  }
  const uint8_t *received = reinterpret_cast<const uint8_t *>(rtpPacket);
  lossStatistics_.ChrRcvLostStatistics(received, rtpPacketLength);
  // The top two bits are the RTP version, which must be 2: 0x90 passes, 0x40 does not. The packet
  // has already entered the loss statistics, so a refused one counts as both received and invalid.
  if ((received[0] & 0xC0) != 0x80) {
    lossStatistics_.CountInvalidPacket();
    return -1;
  }

  // Held until the module returns: the RTP and RTCP paths share packetBuffer_ and
  // decryptionBuffer_, and the session and decryptor must not be replaced in mid-packet.
  CriticalSectionScoped lock(receiveCritsect_);
  // Only HandToModule sets this back to 1, so a packet dropped by SRTP or the decryptor leaves
  // Finishreceive() at 0.
  finishReceive_ = 0;
  // SRTP works in place: on our copy, never on the caller's bytes.
  memcpy(packetBuffer_, received, static_cast<size_t>(rtpPacketLength));
  uint8_t *packet = packetBuffer_;
  int length = rtpPacketLength;
  if (srtpSession_ != nullptr) {
    // The MKI has to go first: srtp_unprotect is not told of one and would take its bytes for part
    // of the protected payload.
    if (!CutOutMki(packet, length, _srtpMKILength, srtpAuthType_ >= 1, _srtpRecvauthTagLength,
                   false)) {
      return -1;
    }
    // On success the length is reduced to the unprotected packet, without the tag.
    const srtp_err_status_t status = srtp_unprotect(srtpSession_, packet, &length);
    if (status != srtp_err_status_ok) {
      lossStatistics_.CountSrtpFailure();
      LVX_TRACE(kTraceError, TraceId(), "%s %s srtp_unprotect failed with error code:%d,seq %d",
                "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status),
                static_cast<int>(SequenceNumberOf(packet, length)));
      return -1;
    }
  }
  // Hooks see the packet after SRTP but before the external decryptor, so with one registered they
  // get its input. The RTCP path runs no hooks.
  length = RunRecvHooks(packet, length);
  if (!DecryptExternally(packet, length, false)) {
    return -1;
  }
  return HandToModule(packet, length, 0);
}

int ViEReceiver::InsertRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength)
{
  LVX_TRACE(kTraceDebug, TraceId(), "rtcpPacketLength: %d", rtcpPacketLength);
  // The minimum of 8 also covers the four bytes IsArqPacket reads; the maximum of 2048 exactly
  // fills packetBuffer_.
  if (rtcpPacket == nullptr || rtcpPacketLength < kMinRtcpLength ||
      rtcpPacketLength > kMaxRtcpLength) {
    LVX_TRACE(kTraceError, TraceId(), "abnormal RTCP pkt:%d", rtcpPacketLength);
    return -1;
  }
  const uint8_t *received = reinterpret_cast<const uint8_t *>(rtcpPacket);
  const bool arq = IsArqPacket(received);

  CriticalSectionScoped lock(receiveCritsect_);
  finishReceive_ = 0;
  memcpy(packetBuffer_, received, static_cast<size_t>(rtcpPacketLength));
  uint8_t *packet = packetBuffer_;
  int length = rtcpPacketLength;
  // A packet that opens with the ARQ mark skips the MKI and SRTCP steps, but is still offered to
  // the external decryptor and handed on as RTCP.
  if (!arq && srtcpSession_ != nullptr) {
    // In SRTCP the index word stands before the MKI; cutting the MKI out leaves index and tag
    // adjacent, as srtp_unprotect_rtcp expects them.
    if (!CutOutMki(packet, length, _srtcpMKILength, srtcpAuthType_ >= 1, _srtcpRecvauthTagLength,
                   true)) {
      return -1;
    }
    const srtp_err_status_t status = srtp_unprotect_rtcp(srtcpSession_, packet, &length);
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

bool ViEReceiver::CutOutMki(uint8_t *packet, int &length, uint32_t mkiLength, bool hasTag,
                            uint32_t tagLength, bool rtcp) const
{
  // A length of 0 means no MKI is in use, and the packet is left as it is.
  if (mkiLength == 0) {
    return true;
  }
  // Added in 64 bits so that two large 32-bit lengths cannot wrap to a small trailer. The test
  // below requires at least one byte in front of the trailer.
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
  // The MKI stands directly before the tag. With 100 bytes, an MKI of 4 and a tag of 10, the
  // trailer is 14 and the MKI starts at 86; the tag moves from 90 to 86 and the length becomes 96.
  uint8_t *mki = packet + length - trailer;
  memset(mki, 0, mkiLength);
  if (hasTag) {
    // The tag moves into the MKI's place, at most the 16 bytes a tag can have.
    if (tagLength > kMaxMkiLength) {
      LVX_TRACE(kTraceError, TraceId(), "memmove_s failed, err = %d\n", ERANGE);
    } else {
      // The ranges overlap when the tag is longer than the MKI, which memcpy does not allow.
      memmove(mki, mki + mkiLength, tagLength);
    }
  }
  length -= static_cast<int>(mkiLength);
  return true;
}

int ViEReceiver::RunRecvHooks(uint8_t *packet, int length)
{
  if (recvDataHook_ != nullptr) {
    HookParams params = PacketHookParams(packet, length);
    // The hook works directly on the packet and reports a new size through params.length.
    recvDataHook_->OutputHookData(&params);
    // The hook may change the packet within the buffer it was told of.
    if (params.length > kHookBufferSize) {
      LVX_TRACE(kTraceError, TraceId(), "hook length %u beyond the buffer of %u, kept %d",
                params.length, kHookBufferSize, length);
    } else {
      length = static_cast<int>(params.length);
    }
  }
  if (recvPreRecordHook_ != nullptr) {
    // Built afresh so that this hook sees the first hook's bytes and length. Its own params.length
    // is not read back, so it cannot resize the packet.
    HookParams params = PacketHookParams(packet, length);
    recvPreRecordHook_->OutputHookData(&params);
  }
  return length;
}

bool ViEReceiver::DecryptExternally(uint8_t *&packet, int &length, bool rtcp)
{
  if (externalDecryption_ == nullptr) {
    return true;
  }
  // Starting at 0 makes a decryptor that never sets the output length count as a refusal.
  int32_t decrypted = 0;
  if (rtcp) {
    externalDecryption_->DecryptRtcp(channelId_, packet, decryptionBuffer_, length, &decrypted,
                                     kDecryptionBufferSize);
  } else {
    externalDecryption_->Decrypt(channelId_, packet, decryptionBuffer_, length, &decrypted,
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
  // From here the caller's packet pointer refers to the shared decryption buffer, so it is good
  // only while the receive lock is held.
  packet = decryptionBuffer_;
  length = decrypted;
  return true;
}

int ViEReceiver::HandToModule(const uint8_t *packet, int length, int32_t isRtcp)
{
  // The dump comes after SRTP and the external decryptor, so the file holds what the module is
  // given to parse.
  if (rtpDump_ != nullptr) {
    rtpDump_->DumpPacket(packet, static_cast<uint16_t>(length));
  }
  // The narrowing to 16 bits loses nothing: the earlier steps keep the length at 2048 or less.
  const int result = rtpRtcp_ != nullptr
                         ? rtpRtcp_->IncomingPacket(packet, static_cast<uint16_t>(length), isRtcp)
                         : 0;
  // Set whatever the module returned; it tells that the packet was handed on, not that it was
  // accepted.
  finishReceive_ = 1;
  return result;
}

int32_t ViEReceiver::RegisterSrtpSession(srtp_ctx_t_ *session)
{
  // Waits for a packet in progress on another thread, which finishes with the session it began
  // with. The receiver keeps only the pointer and never frees the session.
  CriticalSectionScoped lock(receiveCritsect_);
  srtpSession_ = session;
  return 0;
}

int32_t ViEReceiver::DeregisterSrtpSession()
{
  // Once this returns, no other thread's insert call is still using the session. Later packets
  // skip the MKI and SRTP steps.
  CriticalSectionScoped lock(receiveCritsect_);
  srtpSession_ = nullptr;
  return 0;
}

int32_t ViEReceiver::RegisterSrtcpSession(srtp_ctx_t_ *session)
{
  LVX_TRACE(kTraceDebug, TraceId(), "session:0x%x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(session)));
  CriticalSectionScoped lock(receiveCritsect_);
  srtcpSession_ = session;
  return 0;
}

int32_t ViEReceiver::DeregisterSrtcpSession()
{
  LVX_TRACE(kTraceDebug, TraceId(), "session:0x%x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(srtcpSession_)));
  CriticalSectionScoped lock(receiveCritsect_);
  srtcpSession_ = nullptr;
  return 0;
}

void ViEReceiver::SetRecvRTPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength)
{
  // These values serve CutOutMki, which needs the tag's size to find the MKI before it. They do
  // not configure the SRTP session, so they must match the policy it was created with.
  srtpAuthType_ = authType;
  _srtpRecvauthTagLength = tagLength;
}

void ViEReceiver::SetRecvRTCPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength)
{
  srtcpAuthType_ = authType;
  _srtcpRecvauthTagLength = tagLength;
}

void ViEReceiver::StoreMki(uint32_t mkiLength, const uint8_t *mki, uint32_t &storedLength,
                           uint8_t (&stored)[kMaxMkiLength]) const
{
  storedLength = mkiLength;
  if (mkiLength > kMaxMkiLength || (mki == nullptr && mkiLength > 0)) {
    LVX_TRACE(kTraceError, TraceId(), "memcpy_s failed, err = %d\n",
              mkiLength > kMaxMkiLength ? ERANGE : EINVAL);
    return;
  }
  // A zero length may come with a null pointer, which must not reach memcpy.
  if (mkiLength > 0) {
    memcpy(stored, mki, mkiLength);
  }
}

void ViEReceiver::SetSRTPMKI(uint32_t mkiLength, const uint8_t *mki)
{
  StoreMki(mkiLength, mki, _srtpMKILength, srtpMki_);
}

void ViEReceiver::SetSRTCPMKI(uint32_t mkiLength, const uint8_t *mki)
{
  StoreMki(mkiLength, mki, _srtcpMKILength, srtcpMki_);
}

int ViEReceiver::CleanSRTPMKI()
{
  // The zero length is what turns the cutting off: CutOutMki then returns at once.
  _srtpMKILength = 0;
  memset(srtpMki_, 0, sizeof(srtpMki_));
  return 0;
}

int ViEReceiver::CleanSRTCPMKI()
{
  // As for SRTP, but separate: clearing one MKI leaves the other in use.
  _srtcpMKILength = 0;
  memset(srtcpMki_, 0, sizeof(srtcpMki_));
  return 0;
}

int32_t ViEReceiver::RegisterExternalDecryption(Encryption *decryption)
{
  CriticalSectionScoped lock(receiveCritsect_);
  // One decryptor at a time; a second is refused until the first is deregistered.
  if (externalDecryption_ != nullptr) {
    return -1;
  }
  // Allocated at the first registration and kept across deregistrations; the destructor frees it.
  if (decryptionBuffer_ == nullptr) {
    decryptionBuffer_ = new uint8_t[kDecryptionBufferSize];
  }
  externalDecryption_ = decryption;
  return 0;
}

int32_t ViEReceiver::DeregisterExternalDecryption()
{
  // The lock lets a packet being decrypted on another thread finish before the pointer is cleared.
  // Without a registered decryptor the call returns -1.
  CriticalSectionScoped lock(receiveCritsect_);
  if (externalDecryption_ == nullptr) {
    return -1;
  }
  externalDecryption_ = nullptr;
  return 0;
}

int32_t ViEReceiver::RegisterRecvDataHook(DataHook &hook)
{
  // Only the address is kept, so the hook must outlive its registration.
  recvDataHook_ = &hook;
  return 0;
}

int32_t ViEReceiver::DeregisterRecvDataHook()
{
  recvDataHook_ = nullptr;
  return 0;
}

int32_t ViEReceiver::SetRecvPreRecord(DataHook *hook)
{
  // Null removes the hook; there is no separate deregistration call for it.
  recvPreRecordHook_ = hook;
  return 0;
}

int32_t ViEReceiver::StartRTPDump(const char *fileNameUTF8)
{
  LVX_TRACE(kTraceDebug, TraceId(), "fileNameUTF8: %s",
            fileNameUTF8 != nullptr ? fileNameUTF8 : "");
  // HandToModule writes to the dump under the same lock, so the dump does not change while a
  // packet is being written.
  CriticalSectionScoped lock(receiveCritsect_);
  return StartRtpDumpFile(rtpDump_, fileNameUTF8, TraceId(), " Failed to start RTP dump");
}

int32_t ViEReceiver::StopRTPDump()
{
  LVX_TRACE(kTraceDebug, TraceId(), "%s", "");
  CriticalSectionScoped lock(receiveCritsect_);
  return StopRtpDumpFile(rtpDump_, TraceId());
}

void ViEReceiver::OnReceivedIntraFrameRequest(int32_t, uint8_t) {}

void ViEReceiver::OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t,
                                   uint16_t, uint16_t, uint8_t, uint16_t, uint16_t, uint16_t,
                                   int32_t)
{
}

void ViEReceiver::OnReceivedRefFrameRequest(int16_t) {}

void ViEReceiver::OnReceivedDropFrameRequest(int32_t) {}

int ViEReceiver::Finishreceive() const
{
  return static_cast<int>(finishReceive_.load());
}

int ViEReceiver::getTimeInterval(uint32_t a, uint32_t b)
{
  // The unsigned difference read as signed survives the wrap: a = 5 and b = 4294967290 give 11,
  // and swapped they give -11.
  return static_cast<int>(a - b);
}

int ViEReceiver::getSNInterval(uint16_t a, uint16_t b)
{
  // The mask gives the forward distance modulo 65536, and large distances are turned into backward
  // steps. From 65535 to 2 is 3; from 2 to 65535 is 65533, returned as -3. The longest forward
  // step is 32766, while a distance of 32767 comes out as -32769.
  const int step = (a - b) & 0xFFFF;
  return step < 0x7FFF ? step : step - 65536;
}

int32_t ViEReceiver::GetChrVieRcvStatistics(LVX_V_DEC_CHR_VIE_RCV_STATISTICS *stats) const
{
  return lossStatistics_.GetChrVieRcvStatistics(stats);
}

void ViEReceiver::RegisterRecvNetATE(void *netAte, void *netAteRtx)
{
  netAte_ = netAte;
  netAteRtx_ = netAteRtx;
}

}  // namespace lvx_engine
