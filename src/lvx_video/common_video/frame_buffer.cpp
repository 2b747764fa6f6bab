#include "frame_buffer.h"

#include <stdlib.h>

namespace lvx_engine {

unsigned char *AllocateFrameBuffer(uint32_t size)
{
  unsigned char *block = static_cast<unsigned char *>(malloc(static_cast<size_t>(size) + 16));
  if (block == nullptr) {
    return nullptr;
  }
  // An aligned block still moves by 16 so that the distance byte has room.
  unsigned distance = 16 - (reinterpret_cast<uintptr_t>(block) & 15);
  unsigned char *aligned = block + distance;
  aligned[-1] = static_cast<unsigned char>(distance);
  return aligned;
}

void FreeFrameBuffer(unsigned char *buffer)
{
  if (buffer != nullptr) {
    free(buffer - buffer[-1]);
  }
}

}  // namespace lvx_engine
