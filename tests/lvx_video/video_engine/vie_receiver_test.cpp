// The channel receiver between the network and the RTP/RTCP module: the
// receive switch, the size and version checks, SRTP against an independent
// libsrtp2 sender (tags of 10 and 4 bytes, with and without MKI), the hooks,
// the outside decryptor, the dump and the payload hand-off.
#include "vie_receiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data_hook.h"
#include "fake_clock.h"
#include "receiver_doubles.h"
#include "test_dir.h"
#include "process_thread.h"
#include "trace_sink.h"
#include "vie_channel.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtcpPacket;
using lvx_test::RtpPacket;
using lvx_test::SrtpSession;

// Fixture with one receiver between a module double that records datagrams and a coding module
// double that records payloads. The second constructor argument, 7, is the number that comes back
// as R#7 in the traces and as the channel handed to the outside decryptor.
class ReceiverTest : public lvx_test::TracedTest {
 protected:
  ReceiverTest() : receiver_(new ViEReceiver(3, 7, &module_, vcm_)) {}

  // Goes in below the receive switch, so tests of the later stages need no StartReceive. The
  // signed byte pointer is only the form the insert call takes; the bits are unchanged.
  int InsertRtp(const Bytes &p)
  {
    return receiver_->InsertRTPPacket(reinterpret_cast<const int8_t *>(p.data()),
                                      static_cast<int>(p.size()));
  }
  int InsertRtcp(const Bytes &p)
  {
    return receiver_->InsertRTCPPacket(reinterpret_cast<const int8_t *>(p.data()),
                                       static_cast<int>(p.size()));
  }
  // Figures are running totals since the receiver was built, so tests compare them with an
  // expected sum and not with the effect of the last packet alone.
  LVX_V_DEC_CHR_VIE_RCV_STATISTICS Stats()
  {
    LVX_V_DEC_CHR_VIE_RCV_STATISTICS stats = {};
    EXPECT_EQ(0, receiver_->GetChrVieRcvStatistics(&stats));
    return stats;
  }
  // Flushes before counting, then searches all that the test has traced so far. Looking does not
  // use a line up: the sequence gap test matches three lines one by one and then finds the same
  // three again by their common word.
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);
  }

  // The members below are built in this order and destroyed in reverse, so the clock is in place
  // before the receiver exists and is still there when it goes.
  FakeClock clock_;
  lvx_test::DatagramModule module_;
  lvx_test::PayloadVcm vcm_;
  // Declared last because it is given module_ and vcm_ in its constructor: both must exist before
  // it and outlive it. Moving it up would leave it with references to dead objects during
  // teardown.
  std::unique_ptr<ViEReceiver> receiver_;
};

// The constructor already registers the receiver with the module it is given, and RegisterRTPRTCP
// repeats this for each new module, so a swap needs no second call for the feedback.
TEST_F(ReceiverTest, RegistersForVideoFeedbackWithItsModule)
{
  EXPECT_EQ(static_cast<RtpVideoFeedback *>(receiver_.get()), module_.videoFeedback);
  // This module dies at the end of the test body, before the fixture's receiver. The null
  // registration further down takes its pointer out of the receiver in time.
  lvx_test::DatagramModule later;
  EXPECT_EQ(0, receiver_->RegisterRTPRTCP(&later));
  EXPECT_EQ(static_cast<RtpVideoFeedback *>(receiver_.get()), later.videoFeedback);
  // Without a module a packet goes nowhere and counts as handed on.
  EXPECT_EQ(0, receiver_->RegisterRTPRTCP(nullptr));
  EXPECT_EQ(0, InsertRtp(RtpPacket(1)));
  EXPECT_EQ(0, InsertRtcp(RtcpPacket()));
  // The flag is set although nobody took the packets: a missing module does not count as a
  // refusal.
  EXPECT_EQ(1, receiver_->Finishreceive());
  EXPECT_TRUE(later.datagrams.empty());
}

TEST_F(ReceiverTest, ReceiveSwitchGatesOnlyTheReceivedCalls)
{
  const Bytes rtp = RtpPacket(1);
  const Bytes rtcp = RtcpPacket();
  EXPECT_EQ(-1, receiver_->ReceivedRTPPacket(rtp.data(), static_cast<int>(rtp.size())));
  EXPECT_EQ(-1, receiver_->ReceivedRTCPPacket(rtcp.data(), static_cast<int>(rtcp.size())));
  // The RTP and the RTCP refusal trace the same text, hence two lines for one call of each kind.
  EXPECT_EQ(2, Traced("_receiving is null"));
  EXPECT_TRUE(module_.datagrams.empty());

  // The insert paths and the receive thread's entries do not look at it.
  EXPECT_EQ(0, InsertRtp(rtp));
  receiver_->IncomingRTPPacket(reinterpret_cast<const int8_t *>(rtp.data()),
                               static_cast<int>(rtp.size()), nullptr, 0, 0);
  EXPECT_EQ(0, receiver_->IncomingRTCPPacket(reinterpret_cast<const int8_t *>(rtcp.data()),
                                             static_cast<int>(rtcp.size()), nullptr, 0, 0));
  // One datagram from InsertRtp and one from each of the two Incoming calls; the two refused calls
  // at the top left none.
  ASSERT_EQ(3u, module_.datagrams.size());

  receiver_->StartReceive();
  // A value that the receiver's own paths do not return here (0 or -1) shows that the result is
  // passed through and not turned into plain success.
  module_.result = 5;  // the module's own result comes back
  EXPECT_EQ(5, receiver_->ReceivedRTPPacket(rtp.data(), static_cast<int>(rtp.size())));
  EXPECT_EQ(5, receiver_->ReceivedRTCPPacket(rtcp.data(), static_cast<int>(rtcp.size())));
  // Three datagrams from before the switch plus two now, so the new ones sit at index 3 and 4.
  ASSERT_EQ(5u, module_.datagrams.size());
  EXPECT_EQ(rtp, module_.datagrams[3].bytes);
  EXPECT_EQ(0, module_.datagrams[3].isRtcp);
  EXPECT_EQ(rtcp, module_.datagrams[4].bytes);
  EXPECT_EQ(1, module_.datagrams[4].isRtcp);

  receiver_->StopReceive();
  EXPECT_EQ(-1, receiver_->ReceivedRTPPacket(rtp.data(), static_cast<int>(rtp.size())));
}

TEST_F(ReceiverTest, RtpSizeAndVersionChecks)
{
  struct Case {
    size_t length;
    uint8_t firstByte;
    int result;
    bool invalid;
  };
  // Lengths 12 to 1500 are accepted, both ends included, and the top two bits of the first byte
  // must be 10: 0x80 and 0xBF pass, while 0x40 (01), 0xC0 (11) and 0x00 (00) do not. The received
  // count of 5 at the end comes from the 12-byte packet and the four of 100 bytes.
  const Case cases[] = {
      {11, 0x80, -1, true},  {12, 0x80, 0, false},  {1500, 0x80, 0, false}, {1501, 0x80, -1, true},
      {100, 0x40, -1, true}, {100, 0xC0, -1, true}, {100, 0x00, -1, true},  {100, 0xBF, 0, false},
  };
  // Expected totals are carried from case to case, because the receiver and its counters are
  // shared by the whole table.
  uint32_t invalid = 0;
  size_t handed = 0;
  uint16_t seq = 1;
  for (const Case &c : cases) {
    Bytes p = RtpPacket(seq++, c.length);
    // The first byte is patched before the insert, so the later comparison with the module's
    // datagram also shows that the low six bits are handed on untouched.
    p[0] = c.firstByte;
    EXPECT_EQ(c.result, InsertRtp(p)) << c.length << " " << int(c.firstByte);
    invalid += c.invalid ? 1 : 0;
    handed += c.result == 0 ? 1 : 0;
    EXPECT_EQ(invalid, Stats().invalidPackets) << c.length;
    ASSERT_EQ(handed, module_.datagrams.size());
    if (c.result == 0) {
      EXPECT_EQ(p, module_.datagrams.back().bytes);
    }
  }
  // The figures see every packet inside the size bounds but a full 1500, the
  // ones of a wrong version included.
  EXPECT_EQ(5u, Stats().receivedPackets);
  // A null pointer with a plausible length is refused like a bad size and raises the same counter.
  EXPECT_EQ(-1, receiver_->InsertRTPPacket(nullptr, 100));
  EXPECT_EQ(invalid + 1, Stats().invalidPackets);
  EXPECT_EQ(1, Traced("abnormal pkt:11"));
  EXPECT_EQ(1, Traced("abnormal pkt:1501"));
}

// Both limits are inclusive: 8 and 2048 bytes pass, 7 and 2049 do not. The upper limit is wider
// than the 1500 bytes of RTP.
TEST_F(ReceiverTest, RtcpSizeChecks)
{
  const struct {
    size_t length;
    int result;
  } cases[] = {{7, -1}, {8, 0}, {2048, 0}, {2049, -1}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.result, InsertRtcp(RtcpPacket(c.length))) << c.length;
  }
  ASSERT_EQ(2u, module_.datagrams.size());
  EXPECT_EQ(RtcpPacket(2048), module_.datagrams[1].bytes);
  EXPECT_EQ(1, Traced("abnormal RTCP pkt:2049"));
  EXPECT_EQ(0u, Stats().invalidPackets);  // RTCP has no counter
}

TEST_F(ReceiverTest, ArrivalGapOver500MsIsTracedEvenForARefusedPacket)
{
  EXPECT_EQ(0, InsertRtp(RtpPacket(1)));
  clock_.AdvanceMs(500);
  EXPECT_EQ(0, InsertRtp(RtpPacket(2)));
  EXPECT_EQ(0, Traced("not Recv data"));
  clock_.AdvanceMs(501);
  // Packet 3 has only 11 bytes and is refused, yet its number appears in the trace. The gap check
  // must therefore run before the size check, and a stream of bad packets still shows when it
  // resumed. A gap of exactly 500 ms stays silent.
  EXPECT_EQ(-1, InsertRtp(RtpPacket(3, 11)));
  EXPECT_EQ(1, Traced("not Recv data :501ms, last seq:2, cur seq:3"));
}

TEST_F(ReceiverTest, SequenceGapTraceOfTheReceiveThreadEntry)
{
  // Each number is compared with the one that arrived just before it, not with the highest so far.
  // 65535 to 1 lacks 0, written as a single number; 1 to 5 lacks 2 - 4, written as a range; 5 to 4
  // goes backward and traces nothing, but makes 4 the previous number; 4 to 6 then reports 5,
  // which had already arrived.
  const uint16_t sequence[] = {65534, 65535, 1, 5, 4, 6};
  for (uint16_t seq : sequence) {
    const Bytes p = RtpPacket(seq, 100, 1, 1234);
    receiver_->IncomingRTPPacket(reinterpret_cast<const int8_t *>(p.data()),
                                 static_cast<int>(p.size()), nullptr, 0, 0);
  }
  EXPECT_EQ(1, Traced("R#7  lostSn 0 1234 "));
  EXPECT_EQ(1, Traced("R#7  lostSn 2 - 4 1234"));
  EXPECT_EQ(1, Traced("R#7  lostSn 5 1234 "));  // from 4, the previous number
  EXPECT_EQ(3, Traced("lostSn"));
}

TEST(SequenceSteps, SignedStepWithTheBackwardHalfFrom32767)
{
  // The step is a - b modulo 65536, and differences from 32767 upward count as backward. So 0
  // after 65535 gives 1, and 32767 - 0 gives 32767 - 65536 = -32769, where a cast to a signed
  // 16-bit value would give +32767. The results run from -32769 to 32766.
  const struct {
    uint16_t a, b;
    int step;
  } cases[] = {{0, 65535, 1}, {32767, 0, -32769}, {32766, 0, 32766}, {5, 5, 0},
               {4, 5, -1},    {65535, 0, -1},     {1, 65534, 3},     {32768, 0, -32768}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.step, ViEReceiver::getSNInterval(c.a, c.b)) << c.a << " " << c.b;
  }
  EXPECT_EQ(-1, ViEReceiver::getTimeInterval(4, 5));
  // Time steps wrap at 32 bits: 0xFFFFFFFB is 5 below the wrap, and 5 more past it makes 10.
  EXPECT_EQ(10, ViEReceiver::getTimeInterval(5, 0xFFFFFFFBu));
}

// SRTP of one direction, with the receiver set up as the channel does it.
struct SrtpCase {
  // In bytes, as it is added to the packet size on the wire.
  uint32_t tagLength;
  // Whether the sender writes its 4-byte MKI into each packet.
  bool withMki;
};

class ReceiverSrtpTest : public ReceiverTest, public ::testing::WithParamInterface<SrtpCase> {
 protected:
  // The receiving sessions are built without an MKI even when the sender writes one, so the
  // receiver has to deal with that field itself, from the length set here. RTP and RTCP get a
  // session each. The sessions belong to the caller and must stay alive while packets are
  // inserted.
  void SetUpReceiver(const SrtpSession &rtpSession, const SrtpSession &rtcpSession)
  {
    const SrtpCase c = GetParam();
    receiver_->RegisterSrtpSession(rtpSession.get());
    receiver_->RegisterSrtcpSession(rtcpSession.get());
    receiver_->SetRecvRTPauthTypeAndTagLen(kAuthHmacSha1, c.tagLength);
    receiver_->SetRecvRTCPauthTypeAndTagLen(kAuthHmacSha1, c.tagLength);
    if (c.withMki) {
      receiver_->SetSRTPMKI(sizeof(SrtpSession::kMki), SrtpSession::kMki);
      receiver_->SetSRTCPMKI(sizeof(SrtpSession::kMki), SrtpSession::kMki);
    }
  }
};

TEST_P(ReceiverSrtpTest, IndependentSenderRoundTrip)
{
  const SrtpCase c = GetParam();
  SrtpSession sender(true, c.tagLength, c.withMki);
  SrtpSession rtpSession(false, c.tagLength, false);
  SrtpSession rtcpSession(false, c.tagLength, false);
  SetUpReceiver(rtpSession, rtcpSession);

  std::vector<Bytes> plain;
  for (uint16_t seq = 100; seq < 106; ++seq) {
    // Lengths run from 340 to 355 in steps of 3, so the payload sizes are not all multiples of
    // four and a wrong offset of tag or MKI would show.
    plain.push_back(RtpPacket(seq, 40 + seq * 3));
    const Bytes wire = sender.Protect(plain.back());
    // Checks the sender first: 340 plain bytes become 354 with a 10-byte tag and an MKI. If the
    // MKI were absent here, the round trip would prove nothing about it.
    ASSERT_EQ(plain.back().size() + c.tagLength + (c.withMki ? 4 : 0), wire.size());
    EXPECT_EQ(0, InsertRtp(wire)) << seq;
  }
  const Bytes report = RtcpPacket(28);
  const Bytes wireReport = sender.ProtectRtcp(report);
  EXPECT_EQ(0, InsertRtcp(wireReport));
  ASSERT_EQ(plain.size() + 1, module_.datagrams.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i], module_.datagrams[i].bytes) << i;
  }
  EXPECT_EQ(report, module_.datagrams.back().bytes);
  EXPECT_EQ(1, module_.datagrams.back().isRtcp);
  EXPECT_EQ(0u, Stats().srtpFailures);

  // A flipped payload bit fails the tag: counted, refused, left unfinished.
  Bytes tampered = sender.Protect(RtpPacket(200, 60));
  // Byte 20 lies behind the 12-byte RTP header, so the packet still passes the version check and
  // fails in SRTP, not earlier.
  tampered[20] ^= 1;
  EXPECT_EQ(-1, InsertRtp(tampered));
  EXPECT_EQ(1u, Stats().srtpFailures);
  EXPECT_EQ(0, receiver_->Finishreceive());
  Bytes tamperedReport = sender.ProtectRtcp(RtcpPacket(28));
  // Byte 10 is past the first 8 bytes of RTCP, which SRTCP leaves in the clear; the tag covers it
  // all the same.
  tamperedReport[10] ^= 1;
  EXPECT_EQ(-1, InsertRtcp(tamperedReport));
  EXPECT_EQ(1u, Stats().srtpFailures);  // SRTCP has no counter
  EXPECT_EQ(1, Traced("Dfx_1_Bs_Srtp Dfx_1_Jam_Rend srtp_unprotect failed with error code:"));
  EXPECT_EQ(1, Traced("Dfx_1_Bs_Srtp Dfx_1_Jam_Rend srtcp_unprotect failed with error code:"));
  // Neither damaged packet reached the module: the count is still the six RTP packets and the one
  // report.
  EXPECT_EQ(plain.size() + 1, module_.datagrams.size());
}

// libsrtp decrypts in place, so the receiver must work on a copy of its own. Here the input is a
// const buffer, and writing through it would break callers that keep or resend their packet.
TEST_P(ReceiverSrtpTest, CallersBytesStayAsTheyAre)
{
  const SrtpCase c = GetParam();
  SrtpSession sender(true, c.tagLength, c.withMki);
  SrtpSession rtpSession(false, c.tagLength, false);
  SrtpSession rtcpSession(false, c.tagLength, false);
  SetUpReceiver(rtpSession, rtcpSession);
  const Bytes wire = sender.Protect(RtpPacket(7, 300));
  const Bytes copy = wire;
  EXPECT_EQ(0, InsertRtp(wire));
  EXPECT_EQ(copy, wire);
}

TEST_P(ReceiverSrtpTest, ArqPacketsBypassSrtcp)
{
  const SrtpCase c = GetParam();
  SrtpSession rtpSession(false, c.tagLength, false);
  SrtpSession rtcpSession(false, c.tagLength, false);
  SetUpReceiver(rtpSession, rtcpSession);
  // The bytes 0x01 'A' 'R' 'Q' at the start mark a packet that is handed on in the clear although
  // an SRTCP session is registered.
  Bytes arq = {0x01, 'A', 'R', 'Q', 0, 0, 0, 3, 9, 9, 9, 9};
  EXPECT_EQ(0, InsertRtcp(arq));
  ASSERT_EQ(1u, module_.datagrams.size());
  EXPECT_EQ(arq, module_.datagrams[0].bytes);
  // Plain RTCP that is not an ARQ packet must pass SRTCP and cannot.
  arq[1] = 'B';
  // With a 10-byte tag and the MKI, these 12 bytes are already too short (12 <= 14); in the other
  // three parameter sets they get as far as SRTCP and fail there. The result is -1 either way.
  EXPECT_EQ(-1, InsertRtcp(arq));
  EXPECT_EQ(1u, module_.datagrams.size());
}

// Each tag length runs with and without an MKI, since the receiver has to find the tag at a
// different place in each pair.
INSTANTIATE_TEST_SUITE_P(TagsAndMki, ReceiverSrtpTest,
                         ::testing::Values(SrtpCase{10, false}, SrtpCase{10, true},
                                           SrtpCase{4, false}, SrtpCase{4, true}),
                         [](const ::testing::TestParamInfo<SrtpCase> &info) {
                           // Gives names such as Tag10NoMki. gtest accepts only letters, digits
                           // and underscores here and needs each name to be unique.
                           return "Tag" + std::to_string(info.param.tagLength) +
                                  (info.param.withMki ? "Mki" : "NoMki");
                         });

TEST_F(ReceiverTest, ClearedSessionSwitchesUnprotectOff)
{
  SrtpSession sender(true, 10, false);
  SrtpSession rtpSession(false, 10, false);
  receiver_->RegisterSrtpSession(rtpSession.get());
  receiver_->SetRecvRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
  const Bytes wire = sender.Protect(RtpPacket(1));
  // The tag length stays set, but without a session it has no effect: the module gets the packet
  // still encrypted, tag included.
  EXPECT_EQ(0, receiver_->DeregisterSrtpSession());
  EXPECT_EQ(0, InsertRtp(wire));
  ASSERT_EQ(1u, module_.datagrams.size());
  EXPECT_EQ(wire, module_.datagrams[0].bytes);
}

TEST_F(ReceiverTest, MkiAndTagMustFitInThePacket)
{
  // Garbage under a session: a packet that reaches srtp_unprotect fails there.
  SrtpSession rtpSession(false, 10, false);
  SrtpSession rtcpSession(false, 10, false);
  receiver_->RegisterSrtpSession(rtpSession.get());
  receiver_->RegisterSrtcpSession(rtcpSession.get());
  const uint8_t mki[4] = {1, 2, 3, 4};
  receiver_->SetSRTPMKI(4, mki);
  receiver_->SetSRTCPMKI(4, mki);
  // A packet must be longer than MKI plus tag: 14 <= 4 + 10 is refused before libsrtp, 15 goes on.
  // With kAuthNull the tag length of 10 is left out, so 12 bytes pass against the MKI's 4 alone.
  // Every case returns -1, so the failure counter is what tells the two kinds of refusal apart.
  const struct {
    AuthenticationTypes auth;
    uint32_t tag;
    size_t length;
    bool reachesUnprotect;
  } rtp[] = {
      {kAuthHmacSha1, 10, 14, false}, {kAuthHmacSha1, 10, 15, true}, {kAuthNull, 10, 12, true}};
  uint32_t failures = 0;
  for (const auto &c : rtp) {
    receiver_->SetRecvRTPauthTypeAndTagLen(c.auth, c.tag);
    EXPECT_EQ(-1, InsertRtp(RtpPacket(1, c.length))) << c.length;
    failures += c.reachesUnprotect ? 1 : 0;
    EXPECT_EQ(failures, Stats().srtpFailures) << c.length;
  }
  EXPECT_EQ(1, Traced("rtpPacketLength:14 <= _srtpMKILength:4 + _srtpRecvauthTagLength:10"));

  // An MKI longer than its field keeps its length and still cannot overrun.
  const uint8_t longMki[20] = {};
  receiver_->SetSRTPMKI(20, longMki);
  EXPECT_EQ(1, Traced("memcpy_s failed, err = "));
  // Without authentication the MKI length stands alone in the check, so 20 bytes are refused by 20
  // <= 20.
  receiver_->SetRecvRTPauthTypeAndTagLen(kAuthNull, 0);
  EXPECT_EQ(-1, InsertRtp(RtpPacket(1, 20)));
  EXPECT_EQ(1, Traced("rtpPacketLength:20 <= _srtpMKILength:20"));
  EXPECT_EQ(0, receiver_->CleanSRTPMKI());

  receiver_->SetRecvRTCPauthTypeAndTagLen(kAuthHmacSha1, 10);
  EXPECT_EQ(-1, InsertRtcp(RtcpPacket(12)));
  EXPECT_EQ(1, Traced("rtcpPacketLength:12 <= _srtcpMKILength:4 + _srtcpRecvauthTagLength:10"));
  receiver_->SetRecvRTCPauthTypeAndTagLen(kAuthNull, 0);
  // With tag and MKI both out of the sum, the same 12 bytes that failed 12 <= 4 + 10 a moment ago
  // now get through to libsrtp.
  EXPECT_EQ(0, receiver_->CleanSRTCPMKI());
  EXPECT_EQ(-1, InsertRtcp(RtcpPacket(12)));  // reaches srtp_unprotect_rtcp
  EXPECT_EQ(1, Traced("srtcp_unprotect failed"));
  EXPECT_TRUE(module_.datagrams.empty());
}

// Hooks that change the record's length, with what they were handed.
class LengthHook : public DataHook {
 public:
  explicit LengthHook(int delta) : delta_(delta) {}
  void OutputHookData(HookParams *params) override
  {
    // Kept before the length is changed, so seen shows what the receiver handed in, not what the
    // hook answered.
    seen.push_back(*params);
    // The sum is made in signed arithmetic so that a negative delta shortens the record. The delta
    // must not exceed the length downward, or the result wraps to a huge value.
    params->length = static_cast<uint32_t>(static_cast<int>(params->length) + delta_);
  }
  std::vector<HookParams> seen;

 private:
  int delta_;
};

// Copies the packet with every byte inverted; answers with a set length when
// one is given.
class InvertingDecryption : public Encryption {
 public:
  void Encrypt(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void Decrypt(int32_t channel, uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
               int32_t capacity) override
  {
    Invert(channel, in, out, bytesIn, bytesOut, capacity);
    ++rtpCalls;
  }
  void EncryptRtcp(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void DecryptRtcp(int32_t channel, uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
                   int32_t capacity) override
  {
    Invert(channel, in, out, bytesIn, bytesOut, capacity);
    ++rtcpCalls;
  }
  // The marker lies apart from the answers under test, among which 0 and -3 are real refusals.
  int32_t answer = -1000;  // none
  int32_t lastChannel = -1;
  int32_t lastCapacity = 0;
  int32_t lastBytesIn = 0;
  int rtpCalls = 0;
  int rtcpCalls = 0;

 private:
  void Invert(int32_t channel, const uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
              int32_t capacity)
  {
    lastChannel = channel;
    lastCapacity = capacity;
    lastBytesIn = bytesIn;
    // The receiver must clear the output length before the call, so that a decryptor that writes
    // nothing reads as a failure.
    EXPECT_EQ(0, *bytesOut);
    // Bounded by the input and by the capacity. A set answer changes just the reported length, not
    // how many bytes are written.
    for (int32_t i = 0; i < bytesIn && i < capacity; ++i) {
      out[i] = static_cast<uint8_t>(~in[i]);
    }
    *bytesOut = answer != -1000 ? answer : bytesIn;
  }
};

// Takes its argument by value, so the caller's packet stays as it was for further comparisons.
Bytes Inverted(Bytes p)
{
  for (uint8_t &b : p) {
    b = static_cast<uint8_t>(~b);
  }
  return p;
}

TEST_F(ReceiverTest, DataHookLengthIsTakenWithinItsBufferPreRecordIsNot)
{
  // Each packet has 100 bytes and the hook's buffer 1600. An answer of 1600 fills it exactly and
  // is taken; 1601 is beyond it, and the packet goes on with its old 100 bytes.
  const struct {
    int dataDelta;
    size_t handed;
  } cases[] = {{-10, 90}, {0, 100}, {+20, 120}, {1600 - 100, 1600}, {1601 - 100, 100}};
  for (const auto &c : cases) {
    LengthHook data(c.dataDelta);
    // If this hook's answer were used too, the first case would hand on 40 bytes instead of 90.
    LengthHook preRecord(-50);
    InvertingDecryption decryption;
    ASSERT_EQ(0, receiver_->RegisterRecvDataHook(data));
    ASSERT_EQ(0, receiver_->SetRecvPreRecord(&preRecord));
    // The decryptor's buffer holds 1500 bytes.
    const bool decrypt = c.handed <= 1500;
    if (decrypt) {
      ASSERT_EQ(0, receiver_->RegisterExternalDecryption(&decryption));
    }
    // Cleared for each case, so index 0 is always the packet of this round.
    module_.datagrams.clear();
    EXPECT_EQ(0, InsertRtp(RtpPacket(1, 100))) << c.dataDelta;
    ASSERT_EQ(1u, data.seen.size());
    const HookParams &record = data.seen[0];
    EXPECT_EQ(99u, record.rawVideoType);
    EXPECT_EQ(23u, record.codecType);
    EXPECT_EQ(0u, record.width);
    EXPECT_EQ(0u, record.height);
    EXPECT_EQ(1600u, record.bufferSize);
    EXPECT_EQ(100u, record.length);
    ASSERT_EQ(1u, preRecord.seen.size());
    EXPECT_EQ(c.handed, preRecord.seen[0].length);
    if (decrypt) {
      // The decryptor is given the length the data hook answered, so the hook runs before
      // decryption.
      EXPECT_EQ(static_cast<int32_t>(c.handed), decryption.lastBytesIn);
      EXPECT_EQ(0, receiver_->DeregisterExternalDecryption());
    }
    ASSERT_EQ(1u, module_.datagrams.size());
    EXPECT_EQ(c.handed, module_.datagrams[0].bytes.size());
    // Both hooks are locals of this round. They must be taken out before it ends, or the next
    // packet would call a dead object.
    EXPECT_EQ(0, receiver_->DeregisterRecvDataHook());
    EXPECT_EQ(0, receiver_->SetRecvPreRecord(nullptr));
  }
  EXPECT_EQ(1, Traced("beyond the buffer"));
  // RTCP runs no hooks.
  LengthHook data(-10);
  receiver_->RegisterRecvDataHook(data);
  EXPECT_EQ(0, InsertRtcp(RtcpPacket()));
  EXPECT_TRUE(data.seen.empty());
}

TEST_F(ReceiverTest, OutsideDecryptorReplacesThePacketWithinItsBuffer)
{
  InvertingDecryption first;
  InvertingDecryption second;
  EXPECT_EQ(-1, receiver_->DeregisterExternalDecryption());
  EXPECT_EQ(0, receiver_->RegisterExternalDecryption(&first));
  // A second decryptor does not replace the first; it is refused until the first is deregistered.
  EXPECT_EQ(-1, receiver_->RegisterExternalDecryption(&second));

  const Bytes rtp = RtpPacket(1, 200);
  EXPECT_EQ(0, InsertRtp(rtp));
  const Bytes rtcp = RtcpPacket(16);
  EXPECT_EQ(0, InsertRtcp(rtcp));
  EXPECT_EQ(1, first.rtpCalls);
  EXPECT_EQ(1, first.rtcpCalls);
  EXPECT_EQ(0, second.rtpCalls + second.rtcpCalls);
  EXPECT_EQ(7, first.lastChannel);
  EXPECT_EQ(1500, first.lastCapacity);
  ASSERT_EQ(2u, module_.datagrams.size());
  // Inverting turns the first byte 0x80 into 0x7F, which has the wrong version bits, and the
  // module still gets it. The version check therefore looks at the packet before decryption and
  // not after.
  EXPECT_EQ(Inverted(rtp), module_.datagrams[0].bytes);
  EXPECT_EQ(Inverted(rtcp), module_.datagrams[1].bytes);

  // A length of zero or less means failure, and one above the buffer's 1500 bytes is refused as
  // well, since those bytes cannot exist.
  const struct {
    int32_t answer;
    const char *trace;
  } refusals[] = {{0, "RTP decryption failed"},
                  {-3, "RTP decryption failed"},
                  {1501, "1500 bytes is allocated as RTP decrytption output"}};
  for (const auto &r : refusals) {
    first.answer = r.answer;
    EXPECT_EQ(-1, InsertRtp(rtp)) << r.answer;
    EXPECT_EQ(0, receiver_->Finishreceive());
    EXPECT_EQ(-1, InsertRtcp(rtcp)) << r.answer;
  }
  // Two failing answers, each tried once with RTP and once with RTCP, which traces the same words.
  // The answer of 1501 gives the other text twice for the same reason.
  EXPECT_EQ(4, Traced("RTP decryption failed"));
  EXPECT_EQ(2, Traced("1500 bytes is allocated as RTP decrytption output"));
  first.answer = 1500;  // a full buffer is fine
  EXPECT_EQ(0, InsertRtp(rtp));
  EXPECT_EQ(1500u, module_.datagrams.back().bytes.size());

  // The buffer outlives a deregistration and serves the next decryptor.
  EXPECT_EQ(0, receiver_->DeregisterExternalDecryption());
  EXPECT_EQ(0, receiver_->RegisterExternalDecryption(&second));
  EXPECT_EQ(0, InsertRtp(rtp));
  EXPECT_EQ(Inverted(rtp), module_.datagrams.back().bytes);
}

// The rtpplay records of a dump file: each packet's bytes.
std::vector<Bytes> DumpRecords(const std::string &path)
{
  const std::vector<unsigned char> file = lvx_test::ReadBytes(path);
  std::vector<Bytes> records;
  const std::string head = "#!rtpplay1.0 \n";
  // The text line has 14 bytes and is followed by a 16-byte binary header, which is skipped
  // unread. A file that is shorter or starts otherwise yields no records.
  if (file.size() < head.size() + 16 || std::string(file.begin(), file.begin() + 14) != head) {
    return records;
  }
  size_t at = head.size() + 16;
  while (at + 8 <= file.size()) {
    // Each record opens with 8 bytes of its own, the first two being its length in network order
    // with those 8 included. A 60-byte packet is stored with length 68.
    const size_t length = (file[at] << 8) | file[at + 1];
    // A length below 8 would stop the loop from moving on or cut into the header, and one past the
    // end means a truncated record; reading ends with what was found so far.
    if (length < 8 || at + length > file.size()) {
      break;
    }
    records.emplace_back(file.begin() + at + 8, file.begin() + at + length);
    at += length;
  }
  return records;
}

TEST_F(ReceiverTest, DumpTakesWhatTheModuleGetsAndRestartsOnANewFile)
{
  lvx_test::ScratchDir dir;
  EXPECT_EQ(-1, receiver_->StopRTPDump());
  EXPECT_EQ(1, Traced("RTP dump not started"));
  EXPECT_EQ(-1, receiver_->StartRTPDump((dir.path() + "/missing/a.rtp").c_str()));
  EXPECT_EQ(1, Traced(" Failed to start RTP dump"));

  // Shortens RTP by 4 bytes, so 64 inserted bytes must appear as 60 in the dump. That places the
  // dump behind the hook.
  LengthHook shorten(-4);
  receiver_->RegisterRecvDataHook(shorten);
  ASSERT_EQ(0, receiver_->StartRTPDump(dir.File("a.rtp").c_str()));
  EXPECT_EQ(0, InsertRtp(RtpPacket(1, 64)));
  EXPECT_EQ(0, InsertRtcp(RtcpPacket(12)));
  // Started while the first dump is still running: a.rtp keeps its two packets and later ones go
  // to b.rtp alone.
  ASSERT_EQ(0, receiver_->StartRTPDump(dir.File("b.rtp").c_str()));
  EXPECT_EQ(0, InsertRtp(RtpPacket(2, 80)));
  // Stopped before the files are read back, so that b.rtp is complete on disk.
  EXPECT_EQ(0, receiver_->StopRTPDump());
  EXPECT_EQ(0, InsertRtp(RtpPacket(3, 80)));  // after the stop: not written

  const std::vector<Bytes> a = DumpRecords(dir.File("a.rtp"));
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ(module_.datagrams[0].bytes, a[0]);
  EXPECT_EQ(60u, a[0].size());
  EXPECT_EQ(RtcpPacket(12), a[1]);
  const std::vector<Bytes> b = DumpRecords(dir.File("b.rtp"));
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(module_.datagrams[2].bytes, b[0]);
}

TEST_F(ReceiverTest, FinishFlagFollowsTheLockedPart)
{
  EXPECT_EQ(0, receiver_->Finishreceive());
  EXPECT_EQ(0, InsertRtp(RtpPacket(1)));
  EXPECT_EQ(1, receiver_->Finishreceive());
  // A refusal ahead of the lock leaves the flag as the previous packet set it, so 1 here speaks of
  // packet 1.
  EXPECT_EQ(-1, InsertRtp(RtpPacket(2, 5)));  // refused before the lock
  EXPECT_EQ(1, receiver_->Finishreceive());
  SrtpSession rtpSession(false, 10, false);
  receiver_->RegisterSrtpSession(rtpSession.get());
  // A plain packet fails under an SRTP session. The flag is cleared on entry to the locked part
  // and set again only when the packet gets through it.
  EXPECT_EQ(-1, InsertRtp(RtpPacket(3)));  // refused inside
  EXPECT_EQ(0, receiver_->Finishreceive());
}

TEST_F(ReceiverTest, PayloadsGoToTheCodingModule)
{
  const Bytes payload = {1, 2, 3, 4, 5};
  // Without a header the payload is dropped, but the call still answers 0; the two payloads
  // counted below come from the later calls.
  EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 5, nullptr));
  EXPECT_EQ(1, Traced("rtpHeader == NUL"));
  LvxRTPHeader header = {};
  header.header.sequenceNumber = 77;
  header.header.ssrc = 0xABCD;
  EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 5, &header));
  // The coding module's own code is not passed up: -2 comes back as -1.
  vcm_.result = -2;
  EXPECT_EQ(-1, receiver_->OnReceivedPayloadData(payload.data(), 5, &header));
  EXPECT_EQ(1, Traced("_vcm.IncomingPacket failed!"));
  ASSERT_EQ(2u, vcm_.payloads.size());
  EXPECT_EQ(payload, vcm_.payloads[0].bytes);
  EXPECT_EQ(77, vcm_.payloads[0].header.header.sequenceNumber);

  vcm_.nack = {4, 9};
  uint16_t list[8] = {};
  // Goes in as the length of the list and comes back as the number of entries written.
  uint16_t size = 8;
  EXPECT_EQ(0, receiver_->GetNackList(list, size));
  EXPECT_EQ(2, size);
  EXPECT_EQ(9, list[1]);
}

TEST_F(ReceiverTest, NackListOfTheOriginalCodingModule)
{
  // The query goes to the coding module set with RegisterVCM, not to the one from the constructor.
  // With none set the answer is 0, the same as for a number that is not listed.
  EXPECT_EQ(0, receiver_->IsInNackList(5));
  EXPECT_EQ(1, Traced("no _pOriChannelVcm"));
  lvx_test::PayloadVcm original;
  EXPECT_EQ(0, receiver_->RegisterVCM(&original));
  EXPECT_EQ(0, receiver_->IsInNackList(5));
  EXPECT_EQ(1, Traced(" NackList size is 0, rtx sn:5"));
  original.nack = {5, 7, 65535};
  EXPECT_EQ(1, receiver_->IsInNackList(7));
  EXPECT_EQ(1, receiver_->IsInNackList(65535));
  EXPECT_EQ(0, receiver_->IsInNackList(6));
  // After this the list is out of reach, so 7, found a moment ago, is no longer reported.
  EXPECT_EQ(0, receiver_->DeRegisterVCMRtx());
  EXPECT_EQ(0, receiver_->IsInNackList(7));
}

TEST_F(ReceiverTest, WithoutOriginalChannelTheRtxQueriesFail)
{
  uint32_t ssrc = 0;
  uint8_t payloadType = 0;
  EXPECT_EQ(-1, receiver_->RegisterOriChannel(nullptr));
  EXPECT_EQ(-1, receiver_->GetOriRemoteSSRC(ssrc));
  EXPECT_EQ(-1, receiver_->GetOriPayLoad(&payloadType));
  LvxRTPHeader header = {};
  header.header.ssrc = 0;  // the empty cache is no confirmed stream
  EXPECT_EQ(0, receiver_->IsRtxInRtxChannel(&header));
  EXPECT_EQ(0, receiver_->IsRtxInRtxChannel(nullptr));
  EXPECT_EQ(1, Traced("ori channel(NULL), register failed"));
  EXPECT_EQ(2, Traced("Get OriRemoteSSRC failed, ori may have not regist"));
  EXPECT_EQ(1, Traced("Get RemoteSSRC failed"));

  // An RTX channel without its original drops the payload.
  lvx_test::PayloadVcm original;
  // Registering this module is what makes the receiver treat its payloads as retransmissions. With
  // no original channel to confirm the stream they are dropped, and the call still returns 0.
  receiver_->RegisterVCM(&original);
  const Bytes payload = {1, 2, 3};
  EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 3, &header));
  EXPECT_EQ(1, Traced("in rtx channel recev pkt is not rtxpkt"));
  EXPECT_TRUE(original.payloads.empty());
  EXPECT_TRUE(vcm_.payloads.empty());
}

// In this system the original channel's module never learns a remote SSRC
// (its RTP receiver hands nothing on), so an RTX channel confirms no stream and
// drops every payload.
TEST_F(ReceiverTest, RtxWithARealOriginalChannelConfirmsNothing)
{
  // The channel below is built on this thread, so the inner block ends its life before the thread
  // is destroyed.
  ProcessThread *thread = ProcessThread::CreateProcessThread();
  {
    // Engine 0: the coding module shifts the channel's trace id once more.
    ViEChannel original(1, 0, 1, *thread, 0, kViEChannelRtpRtcp);
    ASSERT_EQ(0, original.Init());
    lvx_test::PayloadVcm originalVcm;
    EXPECT_EQ(0, receiver_->RegisterOriChannel(&original));
    EXPECT_EQ(0, receiver_->RegisterVCM(&originalVcm));
    // Starts at a value other than zero, so the 0 afterwards is shown to have been written by the
    // call. The query succeeds once a channel is registered, even though no SSRC is known.
    uint32_t ssrc = 99;
    EXPECT_EQ(0, receiver_->GetOriRemoteSSRC(ssrc));
    EXPECT_EQ(0u, ssrc);
    uint8_t payloadType = 0;
    EXPECT_EQ(-1, receiver_->GetOriPayLoad(&payloadType));

    LvxRTPHeader header = {};
    header.header.ssrc = 0x1234;
    header.header.osn = 500;
    const Bytes payload = {9, 8, 7};
    EXPECT_EQ(0, receiver_->IsRtxInRtxChannel(&header));
    EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 3, &header));
    header.header.ssrc = 0;  // the empty cache confirms nothing either
    EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 3, &header));
    EXPECT_EQ(2, Traced("in rtx channel recev pkt is not rtxpkt"));
    // The payloads are dropped before the SSRC comparison that would trace this, so a header SSRC
    // of 0x1234 and one of 0 end the same way.
    EXPECT_EQ(0, Traced("the ssrc of rtxPkt is different with oriPkt"));
    EXPECT_TRUE(originalVcm.payloads.empty());
    EXPECT_TRUE(vcm_.payloads.empty());

    // Without the original's coding module the payloads are this channel's.
    EXPECT_EQ(0, receiver_->DeRegisterVCMRtx());
    EXPECT_EQ(0, receiver_->OnReceivedPayloadData(payload.data(), 3, &header));
    EXPECT_EQ(1u, vcm_.payloads.size());
  }
  ProcessThread::DestroyProcessThread(thread);
}

}  // namespace
}  // namespace lvx_engine
