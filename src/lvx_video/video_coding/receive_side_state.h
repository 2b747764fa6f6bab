// What the send side reads and writes of the coding module's receive side
// until the receivers and their jitter buffers live in the module: the NACK
// modes, the dual receiver's state and the key-frame-on-loss switch, with the
// values a freshly built receive side has.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"

namespace lvx_engine {

// NACK modes of a receiver.
enum VCMNackMode { kNackInfinite = 0, kNackHybrid = 1, kNoNack = 2 };
// States of a receiver; the dual one is never anything but passive.
enum VCMReceiverState { kReceiving = 0, kPassive = 1 };

struct VCMReceiveSideState {
  VCMReceiveSideState() : receiveLock(CriticalSectionWrapper::CreateCriticalSection()) {}
  ~VCMReceiveSideState()
  {
    delete receiveLock;
  }
  VCMReceiveSideState(const VCMReceiveSideState &) = delete;
  VCMReceiveSideState &operator=(const VCMReceiveSideState &) = delete;

  CriticalSectionWrapper *receiveLock;
  VCMNackMode receiverNackMode = kNoNack;
  VCMNackMode dualReceiverNackMode = kNoNack;
  VCMReceiverState dualReceiverState = kPassive;
  uint32_t _keyFrameOnLossMode = 0;  // 0 none, 1 on key-frame loss, 2 on any loss
};

}  // namespace lvx_engine
