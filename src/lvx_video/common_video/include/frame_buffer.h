// Picture memory of frames, shared by the video frame and the raw-image
// scalers that grow a frame's buffer.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// 16-byte aligned; the byte before the start holds the distance (1..16) back
// to the allocation. Null when out of memory.
unsigned char *AllocateFrameBuffer(uint32_t size);
void FreeFrameBuffer(unsigned char *buffer);

}  // namespace lvx_engine
