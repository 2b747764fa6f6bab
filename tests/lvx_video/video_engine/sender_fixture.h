// A sender on a recording transport, with the trace sink and a fake clock.
#pragma once

#include <string>
#include <vector>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "rtp_rtcp.h"
#include "sender_transport.h"
#include "vie_sender.h"

namespace lvx_engine {

const int kChannel = 7;

// Records what the sender asks of the channel's encoder.
class KeyFrameRequests : public RtpVideoFeedback {
 public:
  void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) override
  {
    ids.push_back(id);
    messages.push_back(message);
  }
  // Network changes are ignored; only key frame and drop requests are recorded.
  void OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                        uint8_t, uint16_t, uint16_t, uint16_t, int32_t) override
  {
  }
  void OnReceivedDropFrameRequest(int32_t id) override
  {
    drops.push_back(id);
  }
  // Filled in step with messages, so ids[i] and messages[i] belong to the same request. There is
  // no lock, so read them when no callback can be running.
  std::vector<int32_t> ids;
  std::vector<uint8_t> messages;
  std::vector<int32_t> drops;
};

class SenderFixture : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    // The base set-up runs first, so tracing is ready before the sender is touched.
    TracedTest::SetUp();
    ASSERT_EQ(sender_.RegisterSendTransport(&transport_), 0);
  }
  int Send(const lvx_test::Bytes &packet)
  {
    return sender_.SendPacket(0, packet.data(), static_cast<int>(packet.size()), 0, 0, 0);
  }
  int SendRtcp(const lvx_test::Bytes &packet)
  {
    return sender_.SendRTCPPacket(0, packet.data(), static_cast<int>(packet.size()));
  }
  int Lines(const std::string &text)
  {
    // Flushing before the count lets lines traced just before this call be included.
    Flush();
    return sink_.Count(text, 1);
  }

  // The sender below is built without this clock.
  FakeClock clock_;
  ViESender sender_{1, kChannel};
  lvx_test::SenderTransport transport_;
};

}  // namespace lvx_engine
