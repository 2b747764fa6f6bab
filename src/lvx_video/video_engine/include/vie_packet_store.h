// One node of the sender's paced packet store. Nodes are linked into rings;
// the C interface's AddMemoryQueue grows a ring by a block of them.
#pragma once

#include <stdint.h>

#include <atomic>

namespace lvx_engine {

struct STRU_PKT_ITEM {
  static const int kBufferLength = 2000;

  unsigned char buffer[kBufferLength];
  unsigned length;
  std::atomic<int> inUse;
  int keyFrame;
  int lastPacket;
  int64_t storedTimeMs;
  // Zeroed when the node is made; no reader in the engine.
  uint16_t sequenceNumber;
  STRU_PKT_ITEM *next;
};

// The in-use flag hands a node between the writer and "SendingThread": the
// node's other fields are published by setting it and given back by clearing it.
inline bool PacketInUse(const STRU_PKT_ITEM *node)
{
  return node->inUse.load(std::memory_order_acquire) != 0;
}

inline void SetPacketInUse(STRU_PKT_ITEM *node, int inUse)
{
  node->inUse.store(inUse, std::memory_order_release);
}

}  // namespace lvx_engine
