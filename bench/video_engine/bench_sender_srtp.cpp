// A channel sender's SendPacket with an SRTP session (AES-128 counter mode,
// HMAC-SHA1 tag of 10 bytes) against bare srtp_protect on a copy of the same
// packets: what the sender's lock, statistics and MKI placement add per packet.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <vector>

#include "null_transport.h"
#include "vie_sender.h"

namespace {

constexpr uint32_t kSsrc = 0x11223344;

// 12 bytes of RTP header, the rest payload.
std::vector<uint8_t> RtpPacket(size_t length)
{
  // The length must be at least 12, since the header bytes are written by fixed index. Bytes 2 to
  // 7 keep the filler pattern until Stamp sets them.
  std::vector<uint8_t> packet(length);
  for (size_t i = 0; i < length; ++i) {
    packet[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  packet[0] = 0x80;
  packet[1] = 96;
  packet[8] = kSsrc >> 24;
  packet[9] = (kSsrc >> 16) & 0xFF;
  packet[10] = (kSsrc >> 8) & 0xFF;
  packet[11] = kSsrc & 0xFF;
  return packet;
}

// Gives each packet a fresh sequence number, because srtp_protect refuses an index it has already
// seen. Eight packets in a row share a timestamp, as the packets of one frame do: n = 9 gives
// sequence 9 and timestamp 9 / 8 * 3000 = 3000. The sequence wraps after 65536 packets, and
// libsrtp follows the rollover itself.
void Stamp(std::vector<uint8_t> &packet, uint32_t n)
{
  packet[2] = static_cast<uint8_t>(n >> 8);
  packet[3] = static_cast<uint8_t>(n);
  const uint32_t timestamp = n / 8 * 3000;
  packet[4] = static_cast<uint8_t>(timestamp >> 24);
  packet[5] = static_cast<uint8_t>(timestamp >> 16);
  packet[6] = static_cast<uint8_t>(timestamp >> 8);
  packet[7] = static_cast<uint8_t>(timestamp);
}

// An outbound session with libsrtp2's default policy (80-bit tag).
class Session {
 public:
  Session()
  {
    srtp_init();
    // 16 bytes of AES-128 master key followed by 14 of salt. The array may be local because
    // srtp_create derives the session keys before it returns.
    unsigned char key[30];
    for (size_t i = 0; i < sizeof(key); ++i) {
      key[i] = static_cast<unsigned char>(i * 11 + 1);
    }
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    // A wildcard policy: the library sets up the stream when it meets the first packet of an SSRC,
    // so kSsrc need not be named here.
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = key;
    policy.window_size = 128;
    ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
  }
  ~Session()
  {
    // A session that was not created must not be deallocated.
    if (ok_) {
      srtp_dealloc(session_);
    }
  }
  bool ok() const
  {
    return ok_;
  }
  srtp_t get() const
  {
    return session_;
  }

 private:
  srtp_t session_ = nullptr;
  bool ok_ = false;
};

void BM_BareSrtpProtect(benchmark::State &state)
{
  Session session;
  std::vector<uint8_t> packet = RtpPacket(static_cast<size_t>(state.range(0)));
  // Larger than the packet, because srtp_protect appends the tag in place.
  std::vector<uint8_t> buffer(2000);
  uint32_t n = 0;
  for (auto _ : state) {
    Stamp(packet, n++);
    // Encryption overwrites the payload, so each round starts again from the plain packet. This
    // copy is part of the measured time.
    memcpy(buffer.data(), packet.data(), packet.size());
    // Passed in as the plain length and returned as the protected one: 1200 becomes 1210 with the
    // 10-byte tag.
    int length = static_cast<int>(packet.size());
    if (srtp_protect(session.get(), buffer.data(), &length) != srtp_err_status_ok) {
      state.SkipWithError("srtp_protect");
      break;
    }
    benchmark::DoNotOptimize(length);
  }
  // Counts the RTP bytes before protection, so the tag does not raise the throughput.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSrtpProtect)->Arg(200)->Arg(1200);

// range(1): the length of an MKI placed before the tag, 0 for none.
void BM_SenderSendPacketSrtp(benchmark::State &state)
{
  // Declared ahead of the sender so that it outlives it; the sender is given the handle, not the
  // ownership, and is detached from it after the loop.
  Session session;
  lvx_test::NullTransport transport;
  lvx_engine::ViESender sender(0, 0);
  sender.RegisterSendTransport(&transport);
  sender.RegisterSrtpSession(session.get());
  sender.SetSendRTPauthTypeAndTagLen(lvx_engine::kAuthHmacSha1, 10);
  const unsigned char mki[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  // The length must not exceed the 4 bytes of the array above.
  if (state.range(1) != 0) {
    sender.SetSRTPMKI(static_cast<unsigned>(state.range(1)), mki);
  }
  std::vector<uint8_t> packet = RtpPacket(static_cast<size_t>(state.range(0)));
  uint32_t n = 0;
  for (auto _ : state) {
    Stamp(packet, n++);
    if (sender.SendPacket(0, packet.data(), static_cast<int>(packet.size()), 0, 0, 0) <= 0) {
      state.SkipWithError("SendPacket");
      break;
    }
  }
  sender.DeregisterSrtpSession();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The first two sizes match those of BM_BareSrtpProtect for a direct comparison; the third shows
// what a 4-byte MKI adds to the 1200-byte case.
BENCHMARK(BM_SenderSendPacketSrtp)->Args({200, 0})->Args({1200, 0})->Args({1200, 4});

// The sender without a session: its own cost alone.
void BM_SenderSendPacketPlain(benchmark::State &state)
{
  lvx_test::NullTransport transport;
  lvx_engine::ViESender sender(0, 0);
  sender.RegisterSendTransport(&transport);
  std::vector<uint8_t> packet = RtpPacket(static_cast<size_t>(state.range(0)));
  uint32_t n = 0;
  for (auto _ : state) {
    Stamp(packet, n++);
    benchmark::DoNotOptimize(
        sender.SendPacket(0, packet.data(), static_cast<int>(packet.size()), 0, 0, 0));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The same 1200 bytes as in the SRTP cases, so the times can be subtracted from one another.
BENCHMARK(BM_SenderSendPacketPlain)->Arg(1200);

}  // namespace
