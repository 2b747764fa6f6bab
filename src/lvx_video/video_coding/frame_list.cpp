/*
 * Links each new frame in ahead of the first later one, walking from the oldest end, and searches
 * the same chain with a test the caller supplies.
 */
#include "frame_list.h"

#include "latest_timestamp.h"

namespace lvx_engine {

VCMFrameListTimestampOrderAsc::~VCMFrameListTimestampOrderAsc()
{
  Flush();
}

int32_t VCMFrameListTimestampOrderAsc::Insert(VCMFrameBuffer *frame)
{
  VCMFrameListItem *item = new VCMFrameListItem(frame);
  const uint32_t timestamp = frame->TimeStamp();
  for (ListItem *at = First(); at != nullptr; at = Next(at)) {
    const uint32_t existing = static_cast<VCMFrameListItem *>(at)->GetItem()->TimeStamp();
    // For equal timestamps the test holds as well, so the new frame goes in front of the one
    // already there.
    if (LatestTimestamp(existing, timestamp) == existing) {
      // InsertBefore releases the item itself when it fails.
      return InsertBefore(at, item) == 0 ? 0 : -1;
    }
  }
  // Reached when the list is empty or the frame is newer than all others; here a failed link
  // leaves the item to be deleted by us.
  if (PushBackImpl(item) != 0) {
    delete item;
    return -1;
  }
  return 0;
}

VCMFrameBuffer *VCMFrameListTimestampOrderAsc::FindFrame(FindFrameCriteria criteria,
                                                         const void *data,
                                                         VCMFrameListItem *start) const
{
  for (ListItem *at = start != nullptr ? start : First(); at != nullptr; at = Next(at)) {
    VCMFrameBuffer *frame = static_cast<VCMFrameListItem *>(at)->GetItem();
    if (criteria(frame, data) != 0) {
      return frame;
    }
  }
  return nullptr;
}

void VCMFrameListTimestampOrderAsc::Flush()
{
  while (!Empty()) {
    PopFront();
  }
}

}  // namespace lvx_engine
