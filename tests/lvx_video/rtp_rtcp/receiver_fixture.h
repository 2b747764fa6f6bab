// An initialised RTP receiver over the recording module double, on a test
// clock, with helpers that feed it packets.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <vector>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "module_rtp_rtcp_double.h"
#include "rtp_receiver.h"

namespace lvx_test {

// The module answers RTT with a minimum the test sets.
class RttModule : public ModuleRtpRtcpDouble {
 public:
  // The base class call runs first, so minRtt replaces whatever it may have written to minRTT. Its
  // return value is dropped and the caller gets result instead, which lets a test make the query
  // fail.
  int32_t RTT(uint32_t remoteSSRC, uint16_t *rtt, uint16_t *avgRTT, uint16_t *minRTT,
              uint16_t *maxRTT) override
  {
    ModuleRtpRtcpDouble::RTT(remoteSSRC, rtt, avgRTT, minRTT, maxRTT);
    if (minRTT != nullptr) {
      *minRTT = minRtt;
    }
    return result;
  }
  uint16_t minRtt = 0;
  int32_t result = 0;
};

// Only timeouts are kept; the other callbacks do nothing. The mutex covers both the append and the
// count, so Timeouts() may run while another thread reports one.
class RecordingFeedback : public lvx_engine::RtpFeedback {
 public:
  void OnPacketTimeout(int id) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts.push_back(id);
  }
  void OnReceivedPacket(int, lvx_engine::RtpRtcpPacketType) override {}
  void OnIncomingSSRCChanged(int, unsigned int) override {}
  void OnIncomingCSRCChanged(int, unsigned int, int) override {}
  size_t Timeouts()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts.size();
  }
  // Reading this vector directly bypasses mutex_; only Timeouts() takes the lock.
  std::vector<int> timeouts;

 private:
  std::mutex mutex_;
};

class ReceiverTest : public TracedTest {
 protected:
  enum { kId = 7, kSsrc = 0x1234567 };

  void SetUp() override
  {
    TracedTest::SetUp();
    receiver_.reset(new lvx_engine::RTPReceiver(kId, 0, 0, module_));
    receiver_->Init();
  }
  void TearDown() override
  {
    // The receiver goes before the base class teardown, the reverse of SetUp.
    receiver_.reset();
    TracedTest::TearDown();
  }

  static lvx_engine::LvxRTPHeader Header(uint16_t seq, uint32_t timestamp, uint8_t payloadType = 96)
  {
    lvx_engine::LvxRTPHeader h;
    // Every field not set below stays zero, so the marker bit is clear.
    memset(&h, 0, sizeof(h));
    h.header.sequenceNumber = seq;
    h.header.timestamp = timestamp;
    h.header.payloadType = payloadType;
    h.header.ssrc = kSsrc;
    h.header.headerLength = 12;
    return h;
  }
  // One packet of bytes (header included) after advanceMs.
  void Feed(uint16_t seq, uint32_t timestamp, int64_t advanceMs = 0, uint16_t bytes = 112,
            uint8_t payloadType = 96)
  {
    // The clock moves before the packet is counted, so advanceMs is the gap in front of this
    // packet. The default 112 bytes are a 12-byte header and 100 bytes of payload.
    clock_.AdvanceMs(advanceMs);
    const lvx_engine::LvxRTPHeader h = Header(seq, timestamp, payloadType);
    receiver_->UpdateStatistics(&h, bytes);
  }

  // Records written so far that contain needle.
  int Traced(const char *needle)
  {
    Flush();
    return sink_.Count(needle, 1);
  }

  // Declared ahead of receiver_, the clock and the module are destroyed after it.
  lvx_engine::FakeClock clock_{7000000};
  RttModule module_;
  std::unique_ptr<lvx_engine::RTPReceiver> receiver_;
};

}  // namespace lvx_test
