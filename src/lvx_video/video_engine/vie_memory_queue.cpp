#include "vie_memory_queue.h"

#include <new>

#include "vie_trace.h"

namespace {

const unsigned kNodesPerBlock = 128;

}  // namespace

// A block that cannot be allocated whole is linked in as far as it got and
// reported as a failure with the count it reached, so no node is lost.
int AddMemoryQueue(lvx_engine::STRU_PKT_ITEM **position, lvx_engine::STRU_PKT_ITEM *next,
                   unsigned *added)
{
  if (position == nullptr || *position == nullptr || next == nullptr || added == nullptr) {
    LVX_TRACE(kTraceError, -1, "input para null in AddMemoryQueue!");
    return -1;
  }
  LVX_TRACE(kTraceInfo, -1, "enter AddMemoryQueue!");
  lvx_engine::STRU_PKT_ITEM *last = *position;
  unsigned count = 0;
  for (; count < kNodesPerBlock; ++count) {
    lvx_engine::STRU_PKT_ITEM *node = new (std::nothrow) lvx_engine::STRU_PKT_ITEM();
    if (node == nullptr) {
      break;
    }
    last->next = node;
    last = node;
  }
  last->next = next;
  *added = count;
  LVX_TRACE(kTraceInfo, -1, "leave AddMemoryQueue! *puiGetMallocNum:%d ", count);
  return count == kNodesPerBlock ? 0 : -1;
}
