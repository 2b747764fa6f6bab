// The receive lock under several threads: packets going in while the SRTP
// sessions, the decryptor and the dump change, and the figures read from a
// third thread. Checked after the join, whatever the interleaving was.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "receiver_doubles.h"
#include "test_dir.h"
#include "vie_receiver.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;

// Hands the payload on byte for byte at its old length, so a datagram's size in the module depends
// on SRTP alone and not on whether this decryptor was registered at the time.
class CopyDecryption : public Encryption {
 public:
  void Encrypt(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void Decrypt(int32_t, uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
               int32_t) override
  {
    memcpy(out, in, static_cast<size_t>(bytesIn));
    *bytesOut = bytesIn;
  }
  void EncryptRtcp(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void DecryptRtcp(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *, int32_t) override {}
};

TEST(ReceiverThreads, SettingsChangeWhilePacketsGoIn)
{
  lvx_test::ScratchDir dir;
  lvx_test::DatagramModule module;
  lvx_test::PayloadVcm vcm;
  ViEReceiver receiver(0, 1, &module, vcm);
  lvx_test::SrtpSession sender(true, 10, false);
  lvx_test::SrtpSession session(false, 10, false);
  receiver.SetRecvRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
  receiver.StartReceive();

  constexpr int kPackets = 400;
  std::vector<Bytes> wire;
  for (int i = 0; i < kPackets; ++i) {
    // Protected here, before a second thread exists, so the sender's session is used from this
    // thread alone. The sequence numbers run from 0 to 399 without a gap.
    wire.push_back(sender.Protect(lvx_test::RtpPacket(static_cast<uint16_t>(i), 200)));
  }
  std::atomic<bool> done(false);
  // Not atomic: the network thread alone writes it, and the test reads it after the join. The same
  // holds for seen and the reader thread.
  int accepted = 0;
  std::thread network([&] {
    for (const Bytes &p : wire) {
      accepted += receiver.ReceivedRTPPacket(p.data(), static_cast<int>(p.size())) >= 0 ? 1 : 0;
    }
    done = true;
  });
  std::thread settings([&] {
    CopyDecryption decryption;
    for (int i = 0; !done; ++i) {
      receiver.RegisterSrtpSession(session.get());
      // The decryptor lives on this thread's stack, so each pass has to deregister it before the
      // loop can end and destroy it.
      receiver.RegisterExternalDecryption(&decryption);
      receiver.StartRTPDump(dir.File(i % 2 == 0 ? "a.rtp" : "b.rtp").c_str());
      receiver.DeregisterExternalDecryption();
      receiver.StopRTPDump();
      receiver.DeregisterSrtpSession();
    }
    // The last pass took the session away; this leaves it registered once the threads are over.
    receiver.RegisterSrtpSession(session.get());
  });
  uint64_t seen = 0;
  std::thread reader([&] {
    while (!done) {
      LVX_V_DEC_CHR_VIE_RCV_STATISTICS stats = {};
      receiver.GetChrVieRcvStatistics(&stats);
      // Both figures come from one call, so a half-made update would show here as a part larger
      // than its total.
      EXPECT_LE(stats.lostNeverArrived, stats.lost);
      seen = std::max<uint64_t>(seen, stats.receivedPackets);
      receiver.Finishreceive();
    }
  });
  network.join();
  settings.join();
  reader.join();

  LVX_V_DEC_CHR_VIE_RCV_STATISTICS stats = {};
  receiver.GetChrVieRcvStatistics(&stats);
  EXPECT_EQ(static_cast<uint64_t>(kPackets), stats.receivedPackets);
  EXPECT_LE(seen, stats.receivedPackets);
  // Each packet was either unprotected or, without the session, handed on as
  // it came; failures are the rest.
  EXPECT_EQ(static_cast<size_t>(accepted), module.datagrams.size());
  EXPECT_EQ(static_cast<uint32_t>(kPackets - accepted), stats.srtpFailures);
  for (const lvx_test::Datagram &d : module.datagrams) {
    // 200 bytes is a packet whose tag was checked and removed; 210 is the same packet with its
    // 10-byte tag still on, received while no session was registered.
    EXPECT_TRUE(d.bytes.size() == 200 || d.bytes.size() == 210) << d.bytes.size();
  }
}

}  // namespace
}  // namespace lvx_engine
