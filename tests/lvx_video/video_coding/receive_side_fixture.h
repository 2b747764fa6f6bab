// A hand-moved clock, a trace sink and packets made from received headers
// whose payloads live as long as the test.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "received_header.h"
#include "trace_sink.h"
#include "vcm_packet.h"

namespace lvx_test {

class ReceiveSideTest : public TracedTest {
 protected:
  // The payload of a packet of the given shape, size bytes of 0x11.
  const std::vector<uint8_t> &Payload(uint32_t size)
  {
    payloads_.emplace_back(size, 0x11);
    return payloads_.back();
  }
  lvx_engine::VCMPacket Packet(const HeaderShape &shape, uint32_t size = 100)
  {
    const std::vector<uint8_t> &bytes = Payload(size);
    return lvx_engine::VCMPacket(bytes.data(), size, ReceivedHeader(shape));
  }

  // Records holding needle, each counted once whatever its level.
  int Logged(const std::string &needle)
  {
    Flush();
    return sink_.Count(needle, 1);
  }
  void ForgetLog()
  {
    Flush();
    sink_.Clear();
  }

  lvx_engine::FakeClock clock;

 private:
  std::deque<std::vector<uint8_t>> payloads_;
};

}  // namespace lvx_test
