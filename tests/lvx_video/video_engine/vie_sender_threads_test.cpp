// The sender used from the threads that drive it at once: the encoder's and
// the process thread's packets, RTCP, and the API changing sessions, MKI,
// hooks and the dump, while the transport queries its own state from
// SendPacket (it does not call back into the sender).
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../test_dir.h"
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

// What the transport reads while it sends: the application's own state.
class ChannelState {
 public:
  int Query()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++queries_ + settings_;
  }
  void Change()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++settings_;
  }
  int Queries()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

 private:
  std::mutex mutex_;
  int queries_ = 0;
  int settings_ = 0;
};

class CountingHook : public DataHook {
 public:
  void OutputHookData(HookParams *) override
  {
    ++calls;
  }
  std::atomic<int> calls{0};
};

srtp_t OutboundSession()
{
  lvx_test::StartSrtp();
  static uint8_t key[SRTP_AES_ICM_128_KEY_LEN_WSALT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  policy.window_size = 128;
  srtp_t session = nullptr;
  EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
  return session;
}

TEST(SenderThreads, SendersAndSettersShareTheSendLock)
{
  lvx_test::ScratchDir dir;
  const std::string dumpPath = dir.File("threads.rtp");
  ViESender sender(1, 5);
  SenderTransport transport;
  ChannelState channel;
  std::atomic<int> queried{0};
  transport.OnSend([&] { queried += channel.Query() > 0 ? 1 : 0; });
  ASSERT_EQ(sender.RegisterSendTransport(&transport), 0);
  srtp_t session = OutboundSession();
  sender.SetSendRTPauthTypeAndTagLen(kAuthHmacSha1, 10);
  sender.SetSendRTCPauthTypeAndTagLen(kAuthHmacSha1, 10);

  const int kPackets = 400;
  std::atomic<int> rtpSent{0};
  std::atomic<int> rtcpSent{0};
  // Each thread its own stream, so that libsrtp2 sees each in order.
  auto sendRtp = [&](uint32_t ssrc) {
    for (int i = 0; i < kPackets / 2; ++i) {
      const Bytes packet =
          RtpPacket(static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 3000, 100, ssrc);
      if (sender.SendPacket(0, packet.data(), 100, 0, 0, 0) > 0) {
        ++rtpSent;
      }
    }
  };
  std::thread encoder(sendRtp, 0x1111);
  std::thread resends(sendRtp, 0x2222);
  std::thread process([&] {
    const Bytes report = RtcpSenderReport();
    for (int i = 0; i < kPackets / 4; ++i) {
      if (sender.SendRTCPPacket(0, report.data(), 28) > 0) {
        ++rtcpSent;
      }
    }
  });
  CountingHook hook;
  std::thread api([&] {
    const unsigned char mki[4] = {1, 2, 3, 4};
    for (int i = 0; i < 50; ++i) {
      channel.Change();
      sender.RegisterSrtpSession(session);
      sender.RegisterSrtcpSession(session);
      sender.SetSRTPMKI(4, mki);
      sender.RegisterSendDataHook(hook);
      sender.StartRTPDump(dumpPath.c_str());
      std::this_thread::yield();
      sender.CleanSRTPMKI();
      sender.DeregisterSendDataHook();
      sender.DeregisterSrtpSession();
      sender.DeregisterSrtcpSession();
      sender.StopRTPDump();
      sender.OnReceivedIntraFrameRequest();
    }
  });
  encoder.join();
  resends.join();
  process.join();
  api.join();

  const std::vector<Bytes> rtp = transport.Rtp();
  EXPECT_EQ(static_cast<int>(rtp.size()), rtpSent.load());
  EXPECT_EQ(rtpSent.load(), kPackets);
  EXPECT_EQ(static_cast<int>(transport.Rtcp().size()), rtcpSent.load());
  EXPECT_EQ(rtcpSent.load(), kPackets / 4);
  EXPECT_EQ(queried.load(), kPackets);
  EXPECT_EQ(channel.Queries(), kPackets);
  // In the clear, protected, or protected with the MKI: never anything else.
  for (const Bytes &packet : rtp) {
    EXPECT_TRUE(packet.size() == 100 || packet.size() == 110 || packet.size() == 114)
        << packet.size();
  }
  srtp_dealloc(session);
}

}  // namespace
}  // namespace lvx_engine
