// Doubles around a channel receiver: a module that keeps every datagram handed
// to it, a coding module that keeps every payload, SRTP sessions made with
// libsrtp2's own policy calls, and RTP packets to feed in.
#pragma once

#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "module_rtp_rtcp_double.h"
#include "srtp_aes_cm_session.h"
#include "srtp_start.h"
#include "video_coding_impl.h"

namespace lvx_test {

using Bytes = std::vector<uint8_t>;

struct Datagram {
  Bytes bytes;
  int32_t isRtcp;
};

// Copies each datagram, so a test can look at it after the caller's buffer is gone. A datagram is
// kept even when result is set to make the call fail, so a test can check both the delivery and
// how the caller takes the error.
class DatagramModule : public ModuleRtpRtcpDouble {
 public:
  int32_t IncomingPacket(const uint8_t *packet, uint16_t length, int32_t isRtcp) override
  {
    datagrams.push_back({Bytes(packet, packet + length), isRtcp});
    return result;
  }
  int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *callback) override
  {
    // Kept as a bare pointer and not owned: a test may call through it only while the registered
    // object lives.
    videoFeedback = callback;
    return 0;
  }
  std::vector<Datagram> datagrams;
  RtpVideoFeedback *videoFeedback = nullptr;
  int32_t result = 0;
};

struct Payload {
  Bytes bytes;
  LvxRTPHeader header;
};

// Stands in for the coding module at the end of the receive path: payload and header are copied
// before result is returned, so a forced failure still leaves its record.
class PayloadVcm : public lvx_engine::VideoCodingModuleImpl {
 public:
  PayloadVcm() : VideoCodingModuleImpl(1, 0) {}
  int32_t IncomingPacket(const uint8_t *payload, uint32_t length,
                         const LvxRTPHeader &header) override
  {
    payloads.push_back({Bytes(payload, payload + length), header});
    return result;
  }
  int32_t NackList(uint16_t *list, uint16_t &size) override
  {
    // size carries the list's capacity in and the number written out. With three entries in nack
    // and a size of 2, two are copied and size stays 2; with a size of 10 it becomes 3.
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(size, nack.size()));
    std::copy(nack.begin(), nack.begin() + count, list);
    size = count;
    return 0;
  }
  std::vector<Payload> payloads;
  std::vector<uint16_t> nack;
  int32_t result = 0;
};

// An RTP packet of the given total length: version 2, payload type 96.
inline Bytes RtpPacket(uint16_t sequenceNumber, size_t length = 100, uint32_t ssrc = 0x11223344,
                       uint32_t timestamp = 9000)
{
  Bytes p(length, 0);
  for (size_t i = 12; i < length; ++i) {
    // The filling depends on the sequence number, so neighbouring packets differ in payload as
    // well as in header: byte 12 is 85 for sequence number 1 and 86 for 2.
    p[i] = static_cast<uint8_t>(i * 7 + sequenceNumber);
  }
  // 0x80 is version 2 without padding, extension or CSRC entries, so the payload starts at byte
  // 12. The marker bit, the top one of the second byte, is clear.
  const uint8_t head[12] = {0x80,
                            96,
                            static_cast<uint8_t>(sequenceNumber >> 8),
                            static_cast<uint8_t>(sequenceNumber),
                            static_cast<uint8_t>(timestamp >> 24),
                            static_cast<uint8_t>(timestamp >> 16),
                            static_cast<uint8_t>(timestamp >> 8),
                            static_cast<uint8_t>(timestamp),
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
  // A length below 12 gives a cut-off header instead of a write past the end, which lets a test
  // feed packets too short to parse.
  memcpy(p.data(), head, std::min<size_t>(length, sizeof(head)));
  return p;
}

// A receiver report with one empty block: 8 bytes, or padded with zero words.
inline Bytes RtcpPacket(size_t length = 8, uint32_t ssrc = 0x55667788)
{
  Bytes p(length, 0);
  const uint8_t head[8] = {0x80,
                           201,
                           0,
                           static_cast<uint8_t>(length / 4 - 1),
                           static_cast<uint8_t>(ssrc >> 24),
                           static_cast<uint8_t>(ssrc >> 16),
                           static_cast<uint8_t>(ssrc >> 8),
                           static_cast<uint8_t>(ssrc)};
  memcpy(p.data(), head, std::min<size_t>(length, sizeof(head)));
  return p;
}

// One libsrtp2 session of either side, made with its own policy calls: AES-CM
// 128 with an HMAC-SHA1 tag of 10 or 4 bytes; the sending side may carry a
// 4-byte MKI.
class SrtpSession {
 public:
  static constexpr uint8_t kMki[4] = {0xA1, 0xB2, 0xC3, 0xD4};

  SrtpSession(bool sender, uint32_t tagLength, bool withMki)
  {
    StartSrtp();
    // 30 bytes are the 16-byte AES key followed by the 14-byte salt. They are the same in each
    // session, 0x30 up to 0x4D, so a receiving session can open what a sending one protected.
    for (size_t i = 0; i < sizeof(key_); ++i) {
      key_[i] = static_cast<uint8_t>(0x30 + i);
    }
    EXPECT_EQ(srtp_err_status_ok,
              CreateAesCmSession(&session_, sender, tagLength, key_, withMki ? kMki : nullptr,
                                 withMki ? sizeof(kMki) : 0, false));
    withMki_ = withMki;
  }
  ~SrtpSession()
  {
    srtp_dealloc(session_);
  }
  srtp_t get() const
  {
    return session_;
  }
  Bytes Protect(const Bytes &plain) const
  {
    return Apply(plain, false);
  }
  Bytes ProtectRtcp(const Bytes &plain) const
  {
    return Apply(plain, true);
  }

 private:
  Bytes Apply(const Bytes &plain, bool rtcp) const
  {
    Bytes out(plain);
    // libsrtp2 protects in place and appends the trailer, so the buffer must have room for it
    // before the call. length goes in as the plain size and comes back as the protected one: a
    // 100-byte RTP packet with a 10-byte tag and the MKI ends as 114 bytes, and the buffer is then
    // cut to that.
    out.resize(plain.size() + SRTP_MAX_TRAILER_LEN);
    int length = static_cast<int>(plain.size());
    const unsigned useMki = withMki_ ? 1 : 0;
    const srtp_err_status_t status =
        rtcp ? srtp_protect_rtcp_mki(session_, out.data(), &length, useMki, 0)
             : srtp_protect_mki(session_, out.data(), &length, useMki, 0);
    EXPECT_EQ(srtp_err_status_ok, status);
    out.resize(static_cast<size_t>(length));
    return out;
  }

  uint8_t key_[30];
  srtp_t session_ = nullptr;
  bool withMki_ = false;
};

}  // namespace lvx_test
