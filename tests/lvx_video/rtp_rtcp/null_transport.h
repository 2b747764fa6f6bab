// A transport that takes every packet and does nothing with it.
#pragma once

#include "rtp_rtcp_defines.h"

namespace lvx_test {

class NullTransport : public lvx_engine::Transport {
 public:
  int SendPacket(int, const void *, int length, int, int, int) override
  {
    return length;
  }
  int GetSocketUnsentDataLen() override
  {
    return 0;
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
};

}  // namespace lvx_test
