// Frames of the receive side kept in ascending RTP-timestamp order. The list
// owns its items, never the frames.
#pragma once

#include <stdint.h>

#include "frame_buffer.h"
#include "list_wrapper.h"

namespace lvx_engine {

class VCMFrameListItem : public ListItem {
 public:
  explicit VCMFrameListItem(const VCMFrameBuffer *frame) : ListItem(frame) {}
  VCMFrameBuffer *GetItem() const
  {
    return static_cast<VCMFrameBuffer *>(ListItem::GetItem());
  }
};

// Non-zero when the frame is the one looked for.
typedef int32_t (*FindFrameCriteria)(VCMFrameBuffer *frame, const void *data);

class VCMFrameListTimestampOrderAsc : public ListWrapper {
 public:
  VCMFrameListTimestampOrderAsc() {}
  ~VCMFrameListTimestampOrderAsc() override;

  // 0, or -1 when the item could not be linked in.
  int32_t Insert(VCMFrameBuffer *frame);
  // From start, or from the first item when start is null.
  VCMFrameBuffer *FindFrame(FindFrameCriteria criteria, const void *data,
                            VCMFrameListItem *start = nullptr) const;
  void Flush();
};

}  // namespace lvx_engine
