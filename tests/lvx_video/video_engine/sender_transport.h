// A transport that keeps what a sender hands it, RTP and RTCP apart.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <vector>

#include "rtp_rtcp_defines.h"

namespace lvx_test {

using Bytes = std::vector<uint8_t>;

// One mutex guards the three packet records, so a test may read them while another thread sends.
// The OnSend action is outside that lock and should be set before sending starts.
class SenderTransport : public lvx_engine::Transport {
 public:
  int SendPacket(int channel, const void *data, int length, int, int, int) override
  {
    // Runs before Keep takes the mutex, so the action may call Rtp, Rtcp or Channels without
    // deadlock.
    if (onSend_) {
      onSend_();
    }
    return Keep(&rtp_, channel, data, length);
  }
  int GetSocketUnsentDataLen() override
  {
    // Differs from the 7 of GetUnsentPktCount, so a test can tell the two answers apart.
    return 321;
  }
  int GetUnsentPktCount() override
  {
    return 7;
  }
  int SendRTCPPacket(int channel, const void *data, int length) override
  {
    return Keep(&rtcp_, channel, data, length);
  }
  int OnReceivedIntraFrameRequest() override
  {
    return 0;
  }
  int SetRefIndex(int, short *, short, unsigned int) override
  {
    return 0;
  }
  int SendFir() override
  {
    return 0;
  }

  // Runs inside every SendPacket, before the packet is kept.
  void OnSend(std::function<void()> action)
  {
    onSend_ = std::move(action);
  }
  std::vector<Bytes> Rtp()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return rtp_;
  }
  std::vector<Bytes> Rtcp()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return rtcp_;
  }
  std::vector<int> Channels()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return channels_;
  }

 private:
  // Copies the bytes, so the caller's buffer may be reused afterwards, and returns the full length
  // as the number of bytes sent.
  int Keep(std::vector<Bytes> *packets, int channel, const void *data, int length)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    packets->push_back(Bytes(bytes, bytes + length));
    channels_.push_back(channel);
    return length;
  }

  std::mutex mutex_;
  std::function<void()> onSend_;
  std::vector<Bytes> rtp_;
  std::vector<Bytes> rtcp_;
  // One entry per packet of either kind, in order of arrival: RTP, RTCP, RTP gives three entries
  // here, two in rtp_ and one in rtcp_.
  std::vector<int> channels_;
};

// An RTP packet: version 2, payload type 96, the given sequence number,
// timestamp and SSRC, then a counting payload.
inline Bytes RtpPacket(uint16_t sequenceNumber, uint32_t timestamp = 0, size_t size = 100,
                       uint32_t ssrc = 0x11223344)
{
  // The size must be at least 12, since the header bytes are written without a check.
  Bytes p(size, 0);
  p[0] = 0x80;
  p[1] = 96;
  p[2] = static_cast<uint8_t>(sequenceNumber >> 8);
  p[3] = static_cast<uint8_t>(sequenceNumber);
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first: the default SSRC becomes 0x11, 0x22, 0x33, 0x44.
    p[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  for (size_t i = 12; i < size; ++i) {
    // Each byte holds its own index, starting again at 0 from index 256.
    p[i] = static_cast<uint8_t>(i);
  }
  return p;
}

// A sender report without report blocks (28 bytes).
inline Bytes RtcpSenderReport(uint32_t ssrc = 0x11223344)
{
  Bytes p(28, 0);
  p[0] = 0x80;
  p[1] = 200;
  // RTCP counts its length in 32-bit words less one: 28 / 4 - 1 = 6.
  p[3] = 6;
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  for (size_t i = 8; i < p.size(); ++i) {
    p[i] = static_cast<uint8_t>(i);
  }
  return p;
}

}  // namespace lvx_test
