// A transport that keeps every packet handed to it, for tests of the RTP sender.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "rtp_rtcp_defines.h"

namespace lvx_test {

// Copies each RTP packet with its flags into a list, in call order, and answers the sender with a
// result the test can choose. Tests send first, then read the list or its size. RTCP packets are
// not kept, and key frame requests are only counted.
struct SentPacket {
  std::vector<uint8_t> bytes;
  int lastPacket;
  int keyFrame;
  int retransmission;
};

class RecordingTransport : public lvx_engine::Transport {
 public:
  int SendPacket(int, const void *data, int length, int lastPacket, int keyFrame,
                 int retransmission) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    packets_.push_back(
        {std::vector<uint8_t>(bytes, bytes + length), lastPacket, keyFrame, retransmission});
    // The packet is already stored here, so a chosen result such as 0 reaches the sender without
    // losing the record.
    return result_ < 0 ? length : result_;
  }
  int GetSocketUnsentDataLen() override
  {
    return 1234;
  }
  int GetUnsentPktCount() override
  {
    return 0;
  }
  int SendRTCPPacket(int, const void *, int length) override
  {
    return length;
  }
  int OnReceivedIntraFrameRequest() override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++keyFrameRequests_;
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

  // What SendPacket returns: the length (negative), or this value.
  void SetResult(int result)
  {
    result_ = result;
  }
  // Returns a copy taken under the lock, so a test can walk it while packets still arrive.
  std::vector<SentPacket> Packets()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
  }
  int KeyFrameRequests()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return keyFrameRequests_;
  }
  // Leaves the key frame request count and the chosen result as they were.
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<SentPacket> packets_;
  int keyFrameRequests_ = 0;
  int result_ = -1;
};

}  // namespace lvx_test
