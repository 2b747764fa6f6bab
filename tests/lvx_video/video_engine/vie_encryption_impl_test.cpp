// The encryption interface of an engine object: its checks and last errors,
// and what it switches on in the channel, judged by an independent libsrtp2
// context with the same key.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "manager_test_support.h"
#include "sender_transport.h"
#include "srtp_aes_cm_session.h"
#include "srtp_start.h"
#include "vie_base.h"
#include "vie_channel.h"
#include "vie_encryption.h"
#include "vie_sender.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;

// libsrtp2's id of AES-CM 128 (its HMAC-SHA1 is kAuthHmacSha1).
const CipherTypes kAesCm128 = static_cast<CipherTypes>(1);
// libsrtp2's key length holds the salt.
constexpr uint32_t kKeyLength = 30;
// In bytes. The channel and the peer session are both given this length; if they differed, the
// peer would look for the tag in the wrong place.
constexpr uint32_t kTagLength = 10;
// AES-CM 128 takes the first 16 bytes as master key and the other 14 as salt. Both ends are set up
// from this one array.
uint8_t kKey[30] = {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A,
                    0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C,
                    0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2};
uint8_t kMki[3] = {0x7A, 0x7B, 0x7C};

// Builds a 12-byte header and 40 bytes of payload, 52 in all. The sequence number goes in high
// byte first, so 100 becomes 0, 100. The payload values wrap at 256: the last is 39 * 7 = 273,
// stored as 17.
Bytes PlainRtp(uint16_t seq)
{
  Bytes packet = {0x80,
                  96,
                  static_cast<uint8_t>(seq >> 8),
                  static_cast<uint8_t>(seq),
                  0,
                  0,
                  0x10,
                  0,
                  0x12,
                  0x34,
                  0x56,
                  0x78};
  for (int i = 0; i < 40; ++i) {
    packet.push_back(static_cast<uint8_t>(i * 7));
  }
  return packet;
}

// An empty receiver report.
Bytes PlainRtcp()
{
  // The RTCP length field counts 32-bit words less one, so 1 stands for these 8 bytes.
  return {0x80, 201, 0, 1, 0x12, 0x34, 0x56, 0x78};
}

// Holds one engine with its base and encryption interfaces, and a transport that records what the
// channels send. Init is left to Channel(), so that a test can also call the interface on an
// engine not yet initialised.
class EncryptionTest : public manager_test::RecordedTest {
 protected:
  void SetUp() override
  {
    RecordedTest::SetUp();
    lvx_test::StartSrtp();
    engine_ = VideoEngine::Create();
    base_ = ViEBase::GetInterface(engine_);
    encryption_ = ViEEncryption::GetInterface(engine_);
  }
  void TearDown() override
  {
    // Both interfaces are given back before the engine is deleted, and Delete is expected to
    // succeed.
    encryption_->Release();
    base_->Release();
    EXPECT_TRUE(VideoEngine::Delete(engine_));
    RecordedTest::TearDown();
  }
  // Initialises the engine on the first call only, then creates a channel that sends into
  // transport_. All channels of a test share that transport, so its records run on from one
  // channel to the next.
  int Channel()
  {
    if (!initialized_) {
      EXPECT_EQ(base_->Init(), 0);
      initialized_ = true;
    }
    int id = -1;
    EXPECT_EQ(base_->CreateChannel(id, kViEChannelRtpRtcp), 0);
    ViEChannelManagerScoped cs(lvx_test::EngineProbe::Channels(engine_));
    EXPECT_EQ(cs.Channel(id)->RegisterSendTransport(&transport_), 0);
    return id;
  }
  // bIsSrtp picks the stream, 1 for RTP and 0 for RTCP; isSender picks the direction. The 20 is
  // the key length of HMAC-SHA1 in bytes, while kTagLength is what remains of its result on the
  // wire.
  int Enable(int channel, int bIsSrtp, int isSender, CipherTypes cipher = kAesCm128)
  {
    return encryption_->EnableSRTP(channel, cipher, kKeyLength, kAuthHmacSha1, 20, kTagLength, kKey,
                                   bIsSrtp, isSender, 0, 1024);
  }
  // What the channel's transport puts on the wire for a plain packet.
  Bytes Wire(int channel, const Bytes &plain, bool rtcp)
  {
    ViEChannelManagerScoped cs(lvx_test::EngineProbe::Channels(engine_));
    auto *out = cs.Channel(channel)->GetTransport();
    const int length = static_cast<int>(plain.size());
    EXPECT_LT(0, rtcp ? out->SendRTCPPacket(0, plain.data(), length)
                      : out->SendPacket(0, plain.data(), length, 0, 0, 0));
    const std::vector<Bytes> sent = rtcp ? transport_.Rtcp() : transport_.Rtp();
    // The transport keeps earlier packets too, so the last one is the packet just sent. An empty
    // result means that nothing arrived.
    return sent.empty() ? Bytes() : sent.back();
  }

  VideoEngine *engine_ = nullptr;
  ViEBase *base_ = nullptr;
  ViEEncryption *encryption_ = nullptr;
  lvx_test::SenderTransport transport_;
  bool initialized_ = false;
};

// Each operation with the channel id it is given; the switches pick the
// sending RTP side.
struct OperationCase {
  const char *name;
  std::function<int(ViEEncryption &, int)> call;
  // True if a missing Init stops the call before it looks for the channel.
  bool checksInit;
  // The last error after a call on an unknown channel. With 0 the call still returns -1, but
  // leaves no error code.
  int missingChannelError;
};

// The names are more than labels: a test below picks its rows by the prefix "Disable".
const OperationCase kOperations[] = {
    {"EnableSRTP",
     [](ViEEncryption &e, int channel) {
       return e.EnableSRTP(channel, kAesCm128, kKeyLength, kAuthHmacSha1, 20, kTagLength, kKey, 1,
                           1, 0, 1024);
     },
     true, 0},
    {"DisableSRTP", [](ViEEncryption &e, int channel) { return e.DisableSRTP(channel, 1, 1); },
     false, kViEEncryptionInvalidChannelId},
    {"EnableSRTPMKI",
     [](ViEEncryption &e, int channel) { return e.EnableSRTPMKI(channel, 1, 3, kMki, 1); }, true,
     0},
    {"DisableSRTPMKI",
     [](ViEEncryption &e, int channel) { return e.DisableSRTPMKI(channel, 1, 1); }, true, 0},
};

TEST_F(EncryptionTest, BeforeInitOnlyDisableSrtpLooksForTheChannel)
{
  for (const OperationCase &c : kOperations) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    EXPECT_EQ(c.call(*encryption_, 7), -1);
    EXPECT_EQ(
        Traced("- ViE instance " + std::to_string(lvx_test::EngineProbe::InstanceId(engine_)) +
               " not initialized"),
        c.checksInit ? 1 : 0);
    EXPECT_EQ(Traced("No channel 7"), c.checksInit ? 0 : 1);
    // A call stopped by the Init check shows its failure in the result and the trace, not in the
    // last error.
    EXPECT_EQ(base_->LastError(), c.checksInit ? 0 : kViEEncryptionInvalidChannelId);
  }
}

TEST_F(EncryptionTest, AMissingChannelIsRefused)
{
  ASSERT_EQ(base_->Init(), 0);
  for (const OperationCase &c : kOperations) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    EXPECT_EQ(c.call(*encryption_, 7), -1);
    EXPECT_EQ(Traced("No channel 7"), 1);
    // Rows expecting 0 follow a row expecting an error, so the code read for one row must not
    // still be there for the next.
    EXPECT_EQ(base_->LastError(), c.missingChannelError);
  }
}

TEST_F(EncryptionTest, ProtectionNeverSwitchedOnSwitchesOffCleanly)
{
  const int channel = Channel();
  for (const OperationCase &c : kOperations) {
    // Selects DisableSRTP and DisableSRTPMKI. Nothing was enabled on this channel, and both must
    // still return 0.
    if (std::string(c.name).compare(0, 7, "Disable") == 0) {
      EXPECT_EQ(c.call(*encryption_, channel), 0) << c.name;
    }
  }
  EXPECT_EQ(base_->LastError(), 0);
}

// The sending side of RTP and of RTCP, each on its own: the peer reads what
// the channel sends on the switched side, and the other side stays plain.
TEST_F(EncryptionTest, SendingSideIsReadByAnIndependentContext)
{
  struct SideCase {
    const char *name;
    int bIsSrtp;
    bool withMki;
  };
  const SideCase kSides[] = {
      {"Rtp", 1, false}, {"Rtcp", 0, false}, {"RtpWithMki", 1, true}, {"RtcpWithMki", 0, true}};
  for (const SideCase &c : kSides) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    // A new channel for each case, deleted at its end, keeps the protection of one case out of the
    // next.
    const int channel = Channel();
    const bool rtcp = c.bIsSrtp == 0;
    ASSERT_EQ(Enable(channel, c.bIsSrtp, 1), 0);
    EXPECT_EQ(Traced("SRTP Enabled for sending"), 1);
    if (c.withMki) {
      ASSERT_EQ(encryption_->EnableSRTPMKI(channel, c.bIsSrtp, sizeof(kMki), kMki, 1), 0);
    }
    srtp_t peer = nullptr;
    // The peer gets the MKI only when the sender adds one. The same condition sets the MKI flag of
    // the unprotect calls, since the receiver has to know whether those bytes lie before the tag.
    ASSERT_EQ(
        lvx_test::CreateAesCmSession(&peer, false, kTagLength, kKey, c.withMki ? kMki : nullptr,
                                     c.withMki ? sizeof(kMki) : 0, false),
        srtp_err_status_ok);
    const Bytes plain = rtcp ? PlainRtcp() : PlainRtp(100);
    Bytes wire = Wire(channel, plain, rtcp);
    // The 52-byte RTP packet grows by the 10-byte tag to 62, or to 65 with the 3-byte MKI. SRTCP
    // also adds a 4-byte index word, so 8 bytes become 22, or 25 with the MKI.
    EXPECT_GT(wire.size(), plain.size());
    int length = static_cast<int>(wire.size());
    EXPECT_EQ(rtcp ? srtp_unprotect_rtcp_mki(peer, wire.data(), &length, c.withMki ? 1 : 0)
                   : srtp_unprotect_mki(peer, wire.data(), &length, c.withMki ? 1 : 0),
              srtp_err_status_ok);
    // Unprotecting works in place and lowers length to the plain size. The buffer keeps its old
    // size until it is cut here, and would otherwise not compare equal.
    wire.resize(static_cast<size_t>(length));
    EXPECT_EQ(wire, plain);
    // The other kind of packet goes out as it is.
    const Bytes other = rtcp ? PlainRtp(101) : PlainRtcp();
    EXPECT_EQ(Wire(channel, other, !rtcp), other);

    // Taken down in the reverse order of the set-up: first the MKI, then the protection itself.
    if (c.withMki) {
      EXPECT_EQ(encryption_->DisableSRTPMKI(channel, c.bIsSrtp, 1), 0);
    }
    EXPECT_EQ(encryption_->DisableSRTP(channel, c.bIsSrtp, 1), 0);
    const Bytes after = rtcp ? PlainRtcp() : PlainRtp(102);
    EXPECT_EQ(Wire(channel, after, rtcp), after);
    srtp_dealloc(peer);
    EXPECT_EQ(base_->DeleteChannel(channel), 0);
  }
}

TEST_F(EncryptionTest, ReceivingSideIsReportedAsForSending)
{
  const int channel = Channel();
  EXPECT_EQ(Enable(channel, 1, 0), 0);
  EXPECT_EQ(Traced("SRTP Enabled for sending"), 1);
  EXPECT_EQ(encryption_->DisableSRTP(channel, 1, 0), 0);
}

TEST_F(EncryptionTest, ARefusedSetUpIsAFailureWithoutALastError)
{
  const int channel = Channel();
  EXPECT_EQ(encryption_->EnableSRTP(channel, static_cast<CipherTypes>(0), 0, kAuthNull, 0, 0,
                                    nullptr, 1, 1, 0, 0),
            -1);
  // Both texts are counted, so a refused set-up that was also announced as enabled would fail
  // here.
  EXPECT_EQ(Traced("Failed to configure SRTP Encryption for sending"), 1);
  EXPECT_EQ(Traced("SRTP Enabled for sending"), 0);
  EXPECT_EQ(base_->LastError(), 0);
  // The sending side stays plain.
  const Bytes plain = PlainRtp(7);
  // Sending still works after the refusal, and the packet leaves unchanged.
  EXPECT_EQ(Wire(channel, plain, false), plain);
}

// An MKI longer than the sender holds is refused, not reported as set, and
// the packets go out without one.
TEST_F(EncryptionTest, AnMkiTheSenderCannotHoldIsRefused)
{
  const int channel = Channel();
  ASSERT_EQ(Enable(channel, 1, 1), 0);
  unsigned char tooLong[17] = {};
  EXPECT_EQ(encryption_->EnableSRTPMKI(channel, 1, sizeof(tooLong), tooLong, 1), -1);
  EXPECT_EQ(encryption_->EnableSRTPMKI(channel, 0, sizeof(tooLong), tooLong, 1), -1);
  // One refusal for RTP and one for RTCP, both in the records since the last clearing.
  EXPECT_EQ(Traced("MKI of 17 bytes refused"), 2);
  srtp_t peer = nullptr;
  ASSERT_EQ(lvx_test::CreateAesCmSession(&peer, false, kTagLength, kKey, nullptr, 0, false),
            srtp_err_status_ok);
  const Bytes plain = PlainRtp(100);
  Bytes wire = Wire(channel, plain, false);
  int length = static_cast<int>(wire.size());
  // This peer expects no MKI. Had one been sent, its bytes would be taken for part of the
  // protected packet, and the tag would not match.
  EXPECT_EQ(srtp_unprotect_mki(peer, wire.data(), &length, 0), srtp_err_status_ok);
  srtp_dealloc(peer);
}

// libsrtp2's start and shut-down for the process (already started for the
// binary's tests, which find it started again).
TEST_F(EncryptionTest, SrtpStartsOnceAndShutsDown)
{
  // SetUp has already started libsrtp2, so a second start is refused.
  EXPECT_EQ(ViEEncryption::InitSrtp(), -1);
  EXPECT_EQ(Traced("srtp_init failed with error code:"), 1);
  EXPECT_EQ(ViEEncryption::DeinitSrtp(), 0);
  EXPECT_EQ(ViEEncryption::InitSrtp(), 0);
  EXPECT_EQ(ViEEncryption::DeinitSrtp(), 0);
  // The sequence must end with the library started, because later tests in the same process rely
  // on it. The session created next shows that it is usable again.
  EXPECT_EQ(ViEEncryption::InitSrtp(), 0);
  srtp_t session = nullptr;
  ASSERT_EQ(lvx_test::CreateAesCmSession(&session, true, kTagLength, kKey, nullptr, 0, false),
            srtp_err_status_ok);
  srtp_dealloc(session);
}

}  // namespace
}  // namespace lvx_engine
