// The channel's SRTP contexts against independent libsrtp2 contexts made with
// libsrtp2's own policy calls and the same key: every cipher and
// authentication pair the library offers, both directions, RTP and RTCP, with
// and without an MKI; and the pass-throughs around them.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <string>
#include <vector>

#include "data_hook.h"
#include "lone_channel.h"
#include "srtp_start.h"
#include "vie_effect_filter.h"
#include "vie_encryption_defines.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtpPacket;

// Enough key and salt for AES-256.
const uint8_t kKey[46] = {0x11, 0x52, 0x93, 0xD4, 0x15, 0x56, 0x97, 0xD8, 0x19, 0x5A, 0x9B, 0xDC,
                          0x1D, 0x5E, 0x9F, 0xE0, 0x21, 0x62, 0xA3, 0xE4, 0x25, 0x66, 0xA7, 0xE8,
                          0x29, 0x6A, 0xAB, 0xEC, 0x2D, 0x6E, 0xAF, 0xF0, 0x31, 0x72, 0xB3, 0xF4,
                          0x35, 0x76, 0xB7, 0xF8, 0x39, 0x7A, 0xBB, 0xFC, 0x3D, 0x7E};
// Not const, because libsrtp2's srtp_master_key_t holds plain pointers to the key and to the MKI.
uint8_t kMki[4] = {0xA1, 0xB2, 0xC3, 0xD4};

// One row of the table: a name that ends up in the test's name, so letters and digits only, and
// the libsrtp2 call that fills in the matching policy.
struct Suite {
  const char *name;
  void (*set)(srtp_crypto_policy_t *);
};

// A row may name a suite that the linked libsrtp2 was built without, as can happen with AES-GCM;
// the paired test then skips it and does not fail.
const Suite kSuites[] = {
    {"AesCm128Sha1Tag10", srtp_crypto_policy_set_rtp_default},
    {"AesCm128Sha1Tag4", srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32},
    {"AesCm128NoAuth", srtp_crypto_policy_set_aes_cm_128_null_auth},
    {"AesCm192Sha1Tag10", srtp_crypto_policy_set_aes_cm_192_hmac_sha1_80},
    {"AesCm192Sha1Tag4", srtp_crypto_policy_set_aes_cm_192_hmac_sha1_32},
    {"AesCm192NoAuth", srtp_crypto_policy_set_aes_cm_192_null_auth},
    {"AesCm256Sha1Tag10", srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80},
    {"AesCm256Sha1Tag4", srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32},
    {"AesCm256NoAuth", srtp_crypto_policy_set_aes_cm_256_null_auth},
    {"AesGcm128Tag16", srtp_crypto_policy_set_aes_gcm_128_16_auth},
    {"AesGcm128Tag8", srtp_crypto_policy_set_aes_gcm_128_8_auth},
    {"AesGcm256Tag16", srtp_crypto_policy_set_aes_gcm_256_16_auth},
    {"AesGcm256Tag8", srtp_crypto_policy_set_aes_gcm_256_8_auth},
    {"NoCipherSha1Tag10", srtp_crypto_policy_set_null_cipher_hmac_sha1_80},
    {"NoCipherNoAuth", srtp_crypto_policy_set_null_cipher_hmac_null},
};

// The peer: one libsrtp2 context of one direction.
class Peer {
 public:
  // Builds the context with the same key and the same crypto policy for RTP and RTCP, which
  // matches EnableAll giving the channel one policy for both kinds. The SSRC type is a wildcard
  // for the direction, so the context accepts whichever SSRC the test's packets carry.
  Peer(const srtp_crypto_policy_t &crypto, srtp_ssrc_type_t direction, bool withMki)
      : withMki_(withMki)
  {
    srtp_policy_t policy;
    // Clearing matters beyond the fields set below: a policy's next pointer must be null, or
    // srtp_create would walk on to another policy.
    memset(&policy, 0, sizeof(policy));
    policy.rtp = crypto;
    policy.rtcp = crypto;
    policy.ssrc.type = direction;
    memcpy(key_, kKey, sizeof(key_));
    master_ = {key_, kMki, sizeof(kMki)};
    // libsrtp2 takes either one bare key or a list of master keys with their MKIs. With an MKI,
    // policy.key stays null so that the list of one is used.
    if (withMki) {
      policy.keys = keys_;
      policy.num_master_keys = 1;
    } else {
      policy.key = key_;
    }
    policy.window_size = 128;
    // The result is kept and not asserted, so that the test can turn an unsupported suite into a
    // skip.
    status_ = srtp_create(&session_, &policy);
  }
  ~Peer()
  {
    // After a failed srtp_create there is no session to free.
    if (status_ == srtp_err_status_ok) {
      srtp_dealloc(session_);
    }
  }
  srtp_err_status_t Status() const
  {
    return status_;
  }
  // Protects a copy in place and returns what would go on the wire. A refusal by libsrtp2 fails
  // the test at once, since a peer's own packet should be accepted.
  Bytes Protect(const Bytes &plain, bool rtcp)
  {
    Bytes wire(plain);
    // libsrtp2 appends to the buffer without knowing its size. With these suites the most is a
    // 16-byte tag, a 4-byte MKI and the 4-byte RTCP index, 24 bytes, so 64 is ample.
    wire.resize(plain.size() + 64);
    int length = static_cast<int>(plain.size());
    // length goes in as the plain size and comes back as the protected size. The last argument is
    // the index of the master key to use, and the list has only index 0.
    const srtp_err_status_t status =
        rtcp ? srtp_protect_rtcp_mki(session_, wire.data(), &length, withMki_, 0)
             : srtp_protect_mki(session_, wire.data(), &length, withMki_, 0);
    EXPECT_EQ(srtp_err_status_ok, status);
    wire.resize(static_cast<size_t>(length));
    return wire;
  }
  // Empty when libsrtp2 refuses the packet.
  Bytes Unprotect(const Bytes &wire, bool rtcp)
  {
    // libsrtp2 works in place, so a copy keeps the caller's packet; unprotecting only shortens it,
    // and no extra room is needed.
    Bytes plain(wire);
    int length = static_cast<int>(wire.size());
    const srtp_err_status_t status =
        rtcp ? srtp_unprotect_rtcp_mki(session_, plain.data(), &length, withMki_)
             : srtp_unprotect_mki(session_, plain.data(), &length, withMki_);
    if (status != srtp_err_status_ok) {
      return {};
    }
    plain.resize(static_cast<size_t>(length));
    return plain;
  }

 private:
  bool withMki_;
  uint8_t key_[sizeof(kKey)];
  // master_ points at key_, and keys_ points at master_, all inside this object. A copied Peer
  // would refer to the first one's members and free the same session twice, so peers are built
  // where they are used.
  srtp_master_key_t master_;
  srtp_master_key_t *keys_[1] = {&master_};
  srtp_t session_ = nullptr;
  srtp_err_status_t status_;
};

// Keeps what the receiver hands on after SRTP.
class RecordingHook : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    // The bytes are copied out, so a test may compare them after the receiver has moved on.
    packets.emplace_back(params->data, params->data + params->length);
  }
  std::vector<Bytes> packets;
};

class ChannelSrtpTest : public LoneChannelTest {
 protected:
  void SetUp() override
  {
    // Runs before the base fixture's set-up and before a test body creates its first Peer.
    lvx_test::StartSrtp();
    LoneChannelTest::SetUp();
  }
  // Spells a libsrtp2 policy out as the channel's separate arguments. The casts hand over
  // libsrtp2's own cipher and authentication numbers, so the tests depend on the channel's enums
  // sharing those values. The policy's sec_serv is not passed.
  int32_t Enable(const srtp_crypto_policy_t &crypto, int32_t bIsSrtp, int32_t isSender)
  {
    return channel_->EnableSRTP(
        static_cast<CipherTypes>(crypto.cipher_type), static_cast<uint32_t>(crypto.cipher_key_len),
        static_cast<AuthenticationTypes>(crypto.auth_type),
        static_cast<uint32_t>(crypto.auth_key_len), static_cast<uint32_t>(crypto.auth_tag_len),
        kKey, bIsSrtp, isSender, 0, 128);
  }
  // Sets up four contexts: RTP and RTCP, each for receiving and sending. The MKI is set on a
  // context after it has been enabled. A failed ASSERT leaves only this helper, and the calling
  // test runs on.
  void EnableAll(const srtp_crypto_policy_t &crypto, bool withMki)
  {
    for (int32_t isSender : {0, 1}) {
      for (int32_t bIsSrtp : {0, 1}) {
        ASSERT_EQ(0, Enable(crypto, bIsSrtp, isSender));
        if (withMki) {
          ASSERT_EQ(0, channel_->EnableSRTPMKI(bIsSrtp, sizeof(kMki), kMki, isSender));
        }
      }
    }
  }
  // Sends through the channel's own transport, where protection happens, and returns the last
  // packet that reached the transport behind it, or nothing when none did.
  Bytes SendRtp(const Bytes &plain)
  {
    EXPECT_LT(0, channel_->GetTransport()->SendPacket(0, plain.data(),
                                                      static_cast<int>(plain.size()), 0, 0, 0));
    return transport_.Rtp().empty() ? Bytes() : transport_.Rtp().back();
  }
  Bytes SendRtcp(const Bytes &plain)
  {
    EXPECT_LT(0, channel_->GetTransport()->SendRTCPPacket(0, plain.data(),
                                                          static_cast<int>(plain.size())));
    return transport_.Rtcp().empty() ? Bytes() : transport_.Rtcp().back();
  }
  // Reads the loss from the peer's last report. It also gives 0 when the module has no report from
  // kPeerSsrc, so tests send a loss other than 0 to tell the two apart.
  uint32_t PeerReportedLoss()
  {
    RTCPReportBlock block = {};
    RTCPExtendedReportBlock extended = {};
    if (Module().RemoteRTCPStat(kPeerSsrc, &block, &extended) != 0) {
      return 0;
    }
    return block.cumulativeLost;
  }

  RecordingHook received_;
};

struct PairCase {
  Suite suite;
  bool withMki;
};

class ChannelSrtpPairTest : public ChannelSrtpTest,
                            public ::testing::WithParamInterface<PairCase> {};

// Each peer context faces one direction: peerReceiver opens what the channel sends, and peerSender
// makes what the channel receives. The policy comes from libsrtp2's own call, so both ends can
// agree only if the channel derived the same policy from the separate arguments.
TEST_P(ChannelSrtpPairTest, MeetsAnIndependentContextBothWays)
{
  const PairCase c = GetParam();
  srtp_crypto_policy_t crypto;
  memset(&crypto, 0, sizeof(crypto));
  c.suite.set(&crypto);
  Peer peerSender(crypto, ssrc_any_outbound, c.withMki);
  Peer peerReceiver(crypto, ssrc_any_inbound, c.withMki);
  // The sender alone decides on skipping. Once it exists, the receiver has the same crypto policy
  // and must be created too.
  if (peerSender.Status() != srtp_err_status_ok) {
    GTEST_SKIP() << c.suite.name << " is not offered by this libsrtp2";
  }
  ASSERT_EQ(srtp_err_status_ok, peerReceiver.Status());
  // Enabled twice: the second context replaces the first, which is freed.
  EnableAll(crypto, c.withMki);
  EnableAll(crypto, c.withMki);
  ASSERT_EQ(0, channel_->RegisterRecvDataHook(received_));

  for (uint16_t seq = 40; seq < 43; ++seq) {
    const Bytes plain = RtpPacket(seq, seq * 3000u, 60 + seq, kLocalSsrc);
    // A suite with a cipher or a tag has to change the bytes. NoCipherSha1Tag10, for one, leaves
    // the payload readable but adds a 10-byte tag.
    const Bytes wire = SendRtp(plain);
    // Without services (and without an MKI) the packet goes as it is.
    EXPECT_EQ(crypto.sec_serv == sec_serv_none && !c.withMki, plain == wire) << seq;
    EXPECT_EQ(plain, peerReceiver.Unprotect(wire, false)) << seq;
  }
  const Bytes report = PeerReceiverReport(3, 17, 500);
  EXPECT_EQ(report, peerReceiver.Unprotect(SendRtcp(report), true));

  for (uint16_t seq = 7; seq < 10; ++seq) {
    const Bytes plain = RtpPacket(seq, seq * 3000u, 80 + seq, kPeerSsrc);
    EXPECT_EQ(0, InsertRtp(peerSender.Protect(plain, false))) << seq;
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(received_.packets.empty());
    EXPECT_EQ(plain, received_.packets.back()) << seq;
  }
  // Three packets in, three handed on: a packet delivered twice would pass the comparisons above
  // but not this count.
  EXPECT_EQ(3u, received_.packets.size());
  EXPECT_EQ(0, InsertRtcp(peerSender.Protect(PeerReceiverReport(3, 23, 900), true)));
  // 23 differs both from the 17 in the report that was sent out and from the 0 returned for a
  // missing report, so it can only come from the report just received.
  EXPECT_EQ(23u, PeerReportedLoss());
  // The contexts still active are the destructor's to free.
}

// Lists each suite without and with an MKI: 15 suites give 30 cases.
std::vector<PairCase> AllPairs()
{
  std::vector<PairCase> cases;
  for (const Suite &suite : kSuites) {
    cases.push_back({suite, false});
    cases.push_back({suite, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ChannelSrtpPairTest, ::testing::ValuesIn(AllPairs()),
                         [](const ::testing::TestParamInfo<PairCase> &info) {
                           // googletest wants unique names of letters, digits and underscores; the
                           // suffix keeps a suite's two cases apart, as in AesGcm128Tag8 and
                           // AesGcm128Tag8Mki.
                           return std::string(info.param.suite.name) +
                                  (info.param.withMki ? "Mki" : "");
                         });

TEST_F(ChannelSrtpTest, EnableLogsTheLibraryVersion)
{
  srtp_crypto_policy_t crypto;
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&crypto);
  ASSERT_EQ(0, Enable(crypto, 1, 1));
  const std::string line = std::string("srtp_version_new:") + srtp_get_version_string() + "!";
  EXPECT_EQ(1, Logged(line.c_str()));
}

// A refused policy leaves the context that was there working.
TEST_F(ChannelSrtpTest, RefusedPolicyKeepsThePreviousContext)
{
  srtp_crypto_policy_t crypto;
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&crypto);
  ASSERT_EQ(0, Enable(crypto, 1, 1));
  // Only the cipher type differs from the policy that has just worked, so the refusal is down to
  // that alone.
  srtp_crypto_policy_t refused = crypto;
  refused.cipher_type = 99;
  EXPECT_EQ(-1, Enable(refused, 1, 1));
  EXPECT_EQ(1, Logged("srtp_create failed with error code:"));
  // A null key is refused as well, and must not disturb the context either.
  EXPECT_EQ(-1, channel_->EnableSRTP(static_cast<CipherTypes>(0), 0, kAuthNull, 0, 0, nullptr, 1, 1,
                                     0, 128));

  Peer peerReceiver(crypto, ssrc_any_inbound, false);
  const Bytes plain = RtpPacket(5, 0, 50, kLocalSsrc);
  // Had a refusal dropped the first context, the packet would go out plain, without the tag the
  // peer checks, and Unprotect would return nothing.
  EXPECT_EQ(plain, peerReceiver.Unprotect(SendRtp(plain), false));
}

// isSender counts as sending only when it is 1.
TEST_F(ChannelSrtpTest, DisableChoosesSideAndKind)
{
  srtp_crypto_policy_t crypto;
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&crypto);
  EnableAll(crypto, false);
  ASSERT_EQ(0, channel_->RegisterRecvDataHook(received_));

  // The first argument picks RTP (1) or RTCP (0), the second the side. 2 is not 1, so this turns
  // off receiving.
  EXPECT_EQ(0, channel_->DisableSRTP(1, 2));
  EXPECT_EQ(1, Logged("SRTP Disabled for receiving"));
  const Bytes plain = RtpPacket(9, 0, 50, kPeerSsrc);
  EXPECT_EQ(0, InsertRtp(plain));  // received RTP is plain now
  ASSERT_EQ(1u, received_.packets.size());
  EXPECT_EQ(plain, received_.packets[0]);
  EXPECT_NE(plain, SendRtp(plain));  // sent RTP is still protected

  // From here the four contexts go one by one, and after each step a plain packet of that kind and
  // side must pass unchanged.
  EXPECT_EQ(0, channel_->DisableSRTP(1, 1));
  EXPECT_EQ(plain, SendRtp(plain));
  EXPECT_EQ(0, channel_->DisableSRTP(0, 1));
  const Bytes report = PeerReceiverReport(1, 2, 3);
  EXPECT_EQ(report, SendRtcp(report));
  EXPECT_EQ(0, channel_->DisableSRTP(0, 0));
  EXPECT_EQ(0, InsertRtcp(report));
  EXPECT_EQ(2u, PeerReportedLoss());
}

// Disabling a kind and side that was never enabled returns 0 and still logs the side, so callers
// need not track what they enabled.
TEST_F(ChannelSrtpTest, DisableWithoutAContextSucceeds)
{
  EXPECT_EQ(0, channel_->DisableSRTP(1, 1));
  EXPECT_EQ(1, Logged("SRTP Disabled for sending"));
  EXPECT_EQ(0, channel_->DisableSRTP(0, 0));
  EXPECT_EQ(1, Logged("SRTP Disabled for receiving"));
}

// Clearing the sender's MKI puts the packets back in libsrtp2's plain form.
TEST_F(ChannelSrtpTest, DisableMkiClearsIt)
{
  srtp_crypto_policy_t crypto;
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&crypto);
  EnableAll(crypto, true);
  EXPECT_EQ(0, channel_->DisableSRTPMKI(1, 1));
  EXPECT_EQ(1, Logged("bIsSrtp 1, isSender 1"));
  // This peer expects no MKI. Four MKI bytes left between the payload and the tag would make its
  // authentication fail.
  Peer peerReceiver(crypto, ssrc_any_inbound, false);
  const Bytes plain = RtpPacket(5, 0, 50, kLocalSsrc);
  EXPECT_EQ(plain, peerReceiver.Unprotect(SendRtp(plain), false));
}

TEST_F(ChannelSrtpTest, DumpDirections)
{
  const std::string path = ::testing::TempDir() + "channel_srtp_dump.rtp";
  for (int32_t direction : {0, 1}) {
    EXPECT_EQ(0, channel_->StartRTPDump(path.c_str(), static_cast<RTPDirections>(direction)));
    EXPECT_EQ(0, channel_->StopRTPDump(static_cast<RTPDirections>(direction)));
  }
  // Start and stop each refuse a direction other than 0 and 1, which makes the two log records
  // counted below.
  EXPECT_EQ(-1, channel_->StartRTPDump(path.c_str(), static_cast<RTPDirections>(2)));
  EXPECT_EQ(-1, channel_->StopRTPDump(static_cast<RTPDirections>(2)));
  EXPECT_EQ(2, Logged("invalid input"));
  remove(path.c_str());
}

// Does nothing to a frame; the slot test needs only two distinct filter objects.
class NoFilter : public ViEEffectFilter {
 public:
  int Transform(int, uint8_t *, uint32_t, uint32_t, uint32_t) override
  {
    return 0;
  }
};

// The channel has room for one filter. A second is refused until a null pointer clears the slot,
// and a null pointer on an empty slot also succeeds, with a different log text.
TEST_F(ChannelSrtpTest, EffectFilterSlot)
{
  NoFilter first;
  NoFilter second;
  EXPECT_EQ(0, channel_->RegisterEffectFilter(nullptr));
  EXPECT_EQ(1, Logged("no effect filter added for channel 5"));
  EXPECT_EQ(0, channel_->RegisterEffectFilter(&first));
  EXPECT_EQ(-1, channel_->RegisterEffectFilter(&second));
  EXPECT_EQ(1, Logged("effect filter already added for channel 5"));
  EXPECT_EQ(0, channel_->RegisterEffectFilter(nullptr));
  EXPECT_EQ(1, Logged("deregister effect filter for device 5"));
  EXPECT_EQ(0, channel_->RegisterEffectFilter(&second));
}

}  // namespace
}  // namespace lvx_engine
