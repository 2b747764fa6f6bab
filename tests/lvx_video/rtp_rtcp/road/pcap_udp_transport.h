// A transport at the end of a send road: each RTP packet goes to a receiver on
// a loopback UDP port (unless ForReceiver keeps it back) and into the
// engine's pcap capture, RTCP into the capture only.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "null_transport.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "udp_receiver_process.h"

namespace lvx_test {

class PcapUdpTransport : public NullTransport {
 public:
  PcapUdpTransport(uint16_t port, const std::string &pcap) : pacer_(port)
  {
    EXPECT_EQ(0, pcap_.SetFileName(pcap.c_str()));
  }
  int SendPacket(int, const void *data, int length, int, int, int) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    EXPECT_EQ(0, pcap_.SavePacketToPcap(bytes, length, false));
    if (ForReceiver(bytes, length)) {
      pacer_.Send(std::vector<uint8_t>(bytes, bytes + length));
    }
    ++sent_;
    if (length > 1 && (bytes[1] & 0x80) != 0) {
      ++markers_;
      changed_.notify_all();
    }
    return length;
  }
  int SendRTCPPacket(int, const void *data, int length) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(0, pcap_.SavePacketToPcap(static_cast<const uint8_t *>(data), length, true));
    return length;
  }
  size_t Sent()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // True once count packets with the marker bit (the last of each frame) went
  // out, false when they did not come within the timeout.
  bool WaitMarkers(size_t count, std::chrono::milliseconds timeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return markers_ >= count; });
  }

 protected:
  // Whether the receiver gets the RTP packet too; called under the lock.
  virtual bool ForReceiver(const uint8_t *, int)
  {
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  UdpPacer pacer_;
  lvx_engine::RtpRtcpSaveToPcap pcap_;
  size_t sent_ = 0;
  size_t markers_ = 0;
};

}  // namespace lvx_test
