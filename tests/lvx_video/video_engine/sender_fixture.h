// A sender on a recording transport, with the trace sink and a fake clock.
#pragma once

#include <string>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "sender_transport.h"
#include "vie_sender.h"

namespace lvx_engine {

const int kChannel = 7;

class SenderFixture : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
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
    Flush();
    return sink_.Count(text, 1);
  }

  FakeClock clock_;
  ViESender sender_{1, kChannel};
  lvx_test::SenderTransport transport_;
};

}  // namespace lvx_engine
