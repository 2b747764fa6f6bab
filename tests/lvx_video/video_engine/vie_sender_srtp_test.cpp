// What the sender protects, an independent libsrtp2 receive context made here
// from libsrtp2's own policies unprotects: tags of 10 and 4 bytes, with and
// without an MKI, RTP and RTCP; and the bounds of the protection buffer.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <string>

#include "../trace_sink.h"
#include "data_hook.h"
#include "sender_transport.h"
#include "srtp_start.h"
#include "vie_sender.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtcpSenderReport;
using lvx_test::RtpPacket;
using lvx_test::SenderTransport;

// Key and salt in one run of bytes, the form libsrtp2 takes for AES-128 in counter mode. Every
// context here uses it, so when a packet is refused the key material is not the reason.
const uint8_t kMasterKey[SRTP_AES_ICM_128_KEY_LEN_WSALT] = {
    0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0, 0xD6, 0x4F, 0xA3, 0x2C, 0x06, 0xDE, 0x41,
    0x39, 0x0E, 0xC6, 0x75, 0xAD, 0x49, 0x8A, 0xFE, 0xEB, 0xB6, 0x96, 0x0B, 0x3A, 0xAB, 0xE6};
const uint8_t kMki[4] = {0xA1, 0xB2, 0xC3, 0xD4};

enum class Auth { kSha1Tag10, kSha1Tag4, kNone };

// Called for the RTP and the RTCP half of a policy alike, so the 4-byte tag applies to RTCP too.
// kNone removes only the tag: the payload is still encrypted.
void SetCrypto(Auth auth, srtp_crypto_policy_t *crypto)
{
  switch (auth) {
    case Auth::kSha1Tag10:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(crypto);
      break;
    case Auth::kSha1Tag4:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(crypto);
      break;
    case Auth::kNone:
      srtp_crypto_policy_set_aes_cm_128_null_auth(crypto);
      break;
  }
}

// One libsrtp2 context; an inbound one knows the MKI when it is given one.
class Context {
 public:
  // Without mki the context gets a single plain key; with it, mki must point to at least 4 bytes.
  // ssrc counts only for ssrc_specific, since the two "any" directions are wildcards.
  Context(srtp_ssrc_type_t direction, Auth auth, const uint8_t *mki = nullptr, uint32_t ssrc = 0)
  {
    // libsrtp2 has to be initialised before the first srtp_create.
    lvx_test::StartSrtp();
    srtp_policy_t policy;
    // Fields not set below must be zero. The policy's next pointer is one of them, and null there
    // ends the list that srtp_create walks.
    memset(&policy, 0, sizeof(policy));
    SetCrypto(auth, &policy.rtp);
    SetCrypto(auth, &policy.rtcp);
    policy.ssrc.type = direction;
    policy.ssrc.value = ssrc;
    key_.assign(kMasterKey, kMasterKey + sizeof(kMasterKey));
    srtp_master_key_t masterKey;
    srtp_master_key_t *keys[1] = {&masterKey};
    if (mki != nullptr) {
      mki_.assign(mki, mki + 4);
      masterKey.key = key_.data();
      masterKey.mki_id = mki_.data();
      masterKey.mki_size = 4;
      // policy.key stays null on this branch: libsrtp2 turns to the list of keys, with their MKIs,
      // only when no single key is given.
      policy.keys = keys;
      policy.num_master_keys = 1;
    } else {
      policy.key = key_.data();
    }
    // libsrtp2 accepts a replay window of 0, meaning its default, or one of at least 64 packets.
    policy.window_size = 128;
    // An EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
    EXPECT_EQ(srtp_create(&session_, &policy), srtp_err_status_ok);
  }
  ~Context()
  {
    srtp_dealloc(session_);
  }
  srtp_t get() const
  {
    return session_;
  }
  // The plain packet, or an empty one when libsrtp2 refuses it.
  Bytes Unprotect(Bytes packet, bool rtcp, bool mki) const
  {
    // Goes in as the protected size and comes back as the plain size, without tag, MKI and SRTCP
    // index.
    int length = static_cast<int>(packet.size());
    const srtp_err_status_t status =
        rtcp ? srtp_unprotect_rtcp_mki(session_, packet.data(), &length, mki ? 1 : 0)
             : srtp_unprotect_mki(session_, packet.data(), &length, mki ? 1 : 0);
    if (status != srtp_err_status_ok) {
      return Bytes();
    }
    packet.resize(static_cast<size_t>(length));
    return packet;
  }

 private:
  srtp_t session_ = nullptr;
  std::vector<uint8_t> key_;
  std::vector<uint8_t> mki_;
};

class SenderSrtpTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    ASSERT_EQ(sender_.RegisterSendTransport(&transport_), 0);
  }
  // Gives the size put on the wire, which includes what protection added, or -1 when the packet
  // was dropped.
  int Send(const Bytes &packet)
  {
    return sender_.SendPacket(0, packet.data(), static_cast<int>(packet.size()), 0, 0, 0);
  }
  int SendRtcp(const Bytes &packet)
  {
    return sender_.SendRTCPPacket(0, packet.data(), static_cast<int>(packet.size()));
  }
  int Lines(const std::string &text)
  {
    // Flushed first, so that the count takes in the lines the last call traced.
    Flush();
    return sink_.Count(text, 1);
  }

  ViESender sender_{1, 3};
  SenderTransport transport_;
};

struct RoundTrip {
  const char *what;
  bool rtcp;
  Auth auth;
  // Has to agree with auth: 10, 4 or 0. The sender is told this length separately from the
  // session, and it decides where the MKI goes.
  unsigned tagLength;
  bool mki;
};

// Each row sends three packets through a sender of its own, checks their size and the place of the
// MKI, then compares what an inbound context recovers with the plain packets.
TEST_F(SenderSrtpTest, AnIndependentContextUnprotectsWhatTheSenderProtects)
{
  const RoundTrip cases[] = {
      {"RTP, tag 10", false, Auth::kSha1Tag10, 10, false},
      {"RTP, tag 10, MKI", false, Auth::kSha1Tag10, 10, true},
      {"RTP, tag 4", false, Auth::kSha1Tag4, 4, false},
      {"RTP, tag 4, MKI", false, Auth::kSha1Tag4, 4, true},
      {"RTP, no tag, MKI at the end", false, Auth::kNone, 0, true},
      {"RTCP, tag 10", true, Auth::kSha1Tag10, 10, false},
      {"RTCP, tag 10, MKI", true, Auth::kSha1Tag10, 10, true},
      {"RTCP, tag 4", true, Auth::kSha1Tag4, 4, false},
      {"RTCP, tag 4, MKI", true, Auth::kSha1Tag4, 4, true},
  };
  for (const RoundTrip &c : cases) {
    ViESender sender(1, 3);
    SenderTransport transport;
    sender.RegisterSendTransport(&transport);
    // Made without an MKI in every row: the session adds only the tag and, for RTCP, the index,
    // and the sender puts the MKI in itself.
    Context outbound(ssrc_any_outbound, c.auth);
    Context inbound(ssrc_any_inbound, c.auth, c.mki ? kMki : nullptr);
    const AuthenticationTypes authType = c.auth == Auth::kNone ? kAuthNull : kAuthHmacSha1;
    std::vector<Bytes> plain;
    for (uint16_t sequenceNumber = 1; sequenceNumber <= 3; ++sequenceNumber) {
      plain.push_back(c.rtcp ? RtcpSenderReport() : RtpPacket(sequenceNumber, 900, 200));
      // Marks the first byte after the fixed header, at 8 for RTCP and 12 for RTP. The three
      // sender reports are otherwise identical, and a mix-up between them would go unseen.
      plain.back()[c.rtcp ? 8 : 12] = static_cast<uint8_t>(sequenceNumber);
    }
    if (c.rtcp) {
      sender.RegisterSrtcpSession(outbound.get());
      sender.SetSendRTCPauthTypeAndTagLen(authType, c.tagLength);
      if (c.mki) {
        ASSERT_EQ(sender.SetSRTCPMKI(4, kMki), 0);
      }
      for (const Bytes &p : plain) {
        ASSERT_GT(sender.SendRTCPPacket(0, p.data(), static_cast<int>(p.size())), 0) << c.what;
      }
    } else {
      sender.RegisterSrtpSession(outbound.get());
      sender.SetSendRTPauthTypeAndTagLen(authType, c.tagLength);
      if (c.mki) {
        ASSERT_EQ(sender.SetSRTPMKI(4, kMki), 0);
      }
      for (const Bytes &p : plain) {
        ASSERT_GT(sender.SendPacket(0, p.data(), static_cast<int>(p.size()), 0, 0, 0), 0) << c.what;
      }
    }
    const std::vector<Bytes> sent = c.rtcp ? transport.Rtcp() : transport.Rtp();
    ASSERT_EQ(sent.size(), plain.size()) << c.what;
    // SRTCP carries its 4-byte index before the MKI and the tag.
    const size_t mkiLength = c.mki ? 4 : 0;
    // For RTCP with a tag of 10 and an MKI this is 10 + 4 + 4 = 18, so a report of 28 bytes leaves
    // as 46.
    const size_t grown = c.tagLength + (c.rtcp ? 4 : 0) + mkiLength;
    for (size_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(sent[i].size(), plain[i].size() + grown) << c.what;
      if (c.mki) {
        // The tag comes last and the MKI right before it. A 200-byte RTP packet with a tag of 10
        // leaves as 214 bytes, with the MKI at 200 to 203 and the tag from 204 on.
        const auto mkiAt = sent[i].end() - c.tagLength - 4;
        EXPECT_EQ(Bytes(mkiAt, mkiAt + 4), Bytes(kMki, kMki + 4)) << c.what;
      }
      EXPECT_EQ(inbound.Unprotect(sent[i], c.rtcp, c.mki), plain[i]) << c.what << " #" << i;
    }
    if (c.mki) {
      // The MKI is what the receiver looks the key up by.
      const uint8_t otherMki[4] = {1, 2, 3, 4};
      // Same key and same packet, only another MKI, so the refusal can come from nothing but the
      // lookup.
      Context stranger(ssrc_any_inbound, c.auth, otherMki);
      EXPECT_TRUE(stranger.Unprotect(sent[0], c.rtcp, true).empty()) << c.what;
    }
  }
}

TEST_F(SenderSrtpTest, WithoutSessionsOrAfterDeregisteringPacketsGoInTheClear)
{
  Context outbound(ssrc_any_outbound, Auth::kSha1Tag10);
  sender_.RegisterSrtpSession(outbound.get());
  sender_.RegisterSrtcpSession(outbound.get());
  sender_.SetSendRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
  EXPECT_EQ(Send(RtpPacket(1, 0, 100)), 110);
  // The report of 28 bytes, the 4-byte SRTCP index and a tag of 10.
  EXPECT_EQ(SendRtcp(RtcpSenderReport()), 42);
  sender_.DeregisterSrtpSession();
  sender_.DeregisterSrtcpSession();
  EXPECT_EQ(Send(RtpPacket(2, 0, 100)), 100);
  EXPECT_EQ(SendRtcp(RtcpSenderReport()), 28);
  // Index 1 is the packet sent after deregistering; index 0 is the protected one.
  EXPECT_EQ(transport_.Rtp()[1], RtpPacket(2, 0, 100));
  EXPECT_EQ(transport_.Rtcp()[1], RtcpSenderReport());
}

TEST_F(SenderSrtpTest, RetransmissionRequestsBypassSrtcp)
{
  Context outbound(ssrc_any_outbound, Auth::kSha1Tag10);
  sender_.RegisterSrtcpSession(outbound.get());
  // Keeps the report's 28 bytes and overwrites the first four with the mark that the sender goes
  // by. An unchanged size and content then show that no index or tag was added.
  Bytes arq = RtcpSenderReport();
  arq[0] = 0x01;
  arq[1] = 'A';
  arq[2] = 'R';
  arq[3] = 'Q';
  EXPECT_EQ(SendRtcp(arq), 28);
  ASSERT_EQ(transport_.Rtcp().size(), 1u);
  EXPECT_EQ(transport_.Rtcp()[0], arq);
  // Anything else, however short, takes the protected road.
  const Bytes almost = {0x01, 'A', 'R'};
  // One byte short of the mark, and too short for an RTCP header as well, so libsrtp2 refuses it.
  EXPECT_EQ(SendRtcp(almost), -1);
  EXPECT_EQ(Lines("Dfx_1_Bs_Srtp Dfx_1_Jam_Rend srtcp_protect failed with error code:"), 1);
  // Still the one packet from before: the refused one was not sent on in the clear.
  EXPECT_EQ(transport_.Rtcp().size(), 1u);
}

TEST_F(SenderSrtpTest, ProtectionFailuresDropThePacket)
{
  // A session for another stream has no context for this SSRC.
  Context other(ssrc_specific, Auth::kSha1Tag10, nullptr, 0x55667788);
  sender_.RegisterSrtpSession(other.get());
  EXPECT_EQ(Send(RtpPacket(1)), -1);
  EXPECT_EQ(Lines("Dfx_1_Bs_Srtp Dfx_1_Jam_Rend srtp_protect failed with error code:" +
                  std::to_string(srtp_err_status_no_ctx) + "!"),
            1);
  // A failed protection must never fall back to sending the plain packet.
  EXPECT_TRUE(transport_.Rtp().empty());
}

// The limits come in pairs one byte apart, so both a bound that is too strict and one that is too
// loose fail.
TEST_F(SenderSrtpTest, APacketThatWouldNotFitTheBufferProtectedIsRefused)
{
  // libsrtp2 may append its whole trailer, the MKI comes on top.
  struct Case {
    const char *what;
    bool rtcp;
    unsigned mkiLength;
    size_t size;
    bool sent;
  };
  // The buffer holds 2000 bytes. From that go the largest trailer libsrtp2 may write, 4 more for
  // the SRTCP index, and the MKI's own 16 bytes when there is one.
  const Case cases[] = {
      {"RTP, largest", false, 0, 2000 - SRTP_MAX_TRAILER_LEN, true},
      {"RTP, one byte more", false, 0, 2001 - SRTP_MAX_TRAILER_LEN, false},
      {"RTP with MKI, largest", false, 16, 2000 - SRTP_MAX_TRAILER_LEN - 16, true},
      {"RTP with MKI, one byte more", false, 16, 2001 - SRTP_MAX_TRAILER_LEN - 16, false},
      {"RTCP, largest", true, 0, 2000 - SRTP_MAX_TRAILER_LEN - 4, true},
      {"RTCP, one byte more", true, 0, 2001 - SRTP_MAX_TRAILER_LEN - 4, false},
      {"RTCP with MKI, largest", true, 16, 2000 - SRTP_MAX_TRAILER_LEN - 4 - 16, true},
      {"RTCP with MKI, one byte more", true, 16, 2001 - SRTP_MAX_TRAILER_LEN - 4 - 16, false},
  };
  const uint8_t mki[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  for (const Case &c : cases) {
    ViESender sender(1, 3);
    SenderTransport transport;
    sender.RegisterSendTransport(&transport);
    Context outbound(ssrc_any_outbound, Auth::kSha1Tag10);
    int result;
    if (c.rtcp) {
      sender.RegisterSrtcpSession(outbound.get());
      sender.SetSendRTCPauthTypeAndTagLen(kAuthHmacSha1, 10);
      // Called in every row; a length of 0 leaves the packet without an MKI, as the size expected
      // below shows.
      sender.SetSRTCPMKI(c.mkiLength, mki);
      Bytes packet = RtcpSenderReport();
      packet.resize(c.size, 0);
      // The RTCP length field counts 32-bit words less one, high byte first. A packet of 1024
      // bytes would carry 255, that is 0 and then 255.
      packet[2] = static_cast<uint8_t>((c.size / 4 - 1) >> 8);
      packet[3] = static_cast<uint8_t>(c.size / 4 - 1);
      result = sender.SendRTCPPacket(0, packet.data(), static_cast<int>(c.size));
    } else {
      sender.RegisterSrtpSession(outbound.get());
      sender.SetSendRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
      sender.SetSRTPMKI(c.mkiLength, mki);
      const Bytes packet = RtpPacket(1, 0, c.size);
      result = sender.SendPacket(0, packet.data(), static_cast<int>(c.size), 0, 0, 0);
    }
    // What is really added is less than what the bound sets aside: the tag takes 10 bytes and not
    // the whole trailer. RTP with the 16-byte MKI grows by 26.
    const size_t grown = 10 + (c.rtcp ? 4 : 0) + c.mkiLength;
    EXPECT_EQ(result, c.sent ? static_cast<int>(c.size + grown) : -1) << c.what;
    EXPECT_EQ((c.rtcp ? transport.Rtcp() : transport.Rtp()).size(), c.sent ? 1u : 0u) << c.what;
  }
}

// The MKI goes in front of the tag, so its place is counted back from the end. With 110 bytes
// after protection and a stated tag of 500, that place would lie before the start of the packet.
TEST_F(SenderSrtpTest, ATagLengthLongerThanThePacketIsRefused)
{
  Context outbound(ssrc_any_outbound, Auth::kSha1Tag10);
  sender_.RegisterSrtpSession(outbound.get());
  sender_.SetSendRTPauthTypeAndTagLen(kAuthHmacSha1, 500);
  sender_.SetSRTPMKI(4, kMki);
  EXPECT_EQ(Send(RtpPacket(1, 0, 100)), -1);
  EXPECT_TRUE(transport_.Rtp().empty());
}

// Cuts 30 bytes off the end by changing the length alone; the bytes themselves stay as they are.
class Shorten : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    params->length -= 30;
  }
};

TEST_F(SenderSrtpTest, ThePacketAHookShortenedIsTheOneProtected)
{
  Context outbound(ssrc_any_outbound, Auth::kSha1Tag10);
  Context inbound(ssrc_any_inbound, Auth::kSha1Tag10, kMki);
  sender_.RegisterSrtpSession(outbound.get());
  sender_.SetSendRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
  sender_.SetSRTPMKI(4, kMki);
  Shorten hook;
  sender_.RegisterSendDataHook(hook);
  const Bytes packet = RtpPacket(1, 0, 200);
  // 200 less the hook's 30 is 170, and the tag of 10 and the MKI of 4 come on top. Had the hook
  // run after protection, it would have cut off the tag and the MKI instead.
  EXPECT_EQ(Send(packet), 170 + 14);
  ASSERT_EQ(transport_.Rtp().size(), 1u);
  // The recovered packet equals the first 170 bytes of the original, so the hook's length was the
  // one encrypted and authenticated.
  EXPECT_EQ(inbound.Unprotect(transport_.Rtp()[0], false, true),
            Bytes(packet.begin(), packet.begin() + 170));
}

}  // namespace
}  // namespace lvx_engine
