// One node of the sender's paced packet store. Nodes are linked into rings;
// the C interface's AddMemoryQueue grows a ring by a block of them.
#pragma once

#include <stdint.h>

namespace lvx_engine {

struct STRU_PKT_ITEM {
  static const int kBufferLength = 2000;

  unsigned char buffer[kBufferLength];
  unsigned length;
  int inUse;
  int keyFrame;
  int lastPacket;
  int64_t storedTimeMs;
  // Zeroed when the node is made; no reader in the engine.
  uint16_t sequenceNumber;
  STRU_PKT_ITEM *next;
};

}  // namespace lvx_engine
