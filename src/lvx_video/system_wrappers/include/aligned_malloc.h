// Memory with a chosen power-of-two alignment.
#pragma once

namespace lvx_engine {

// Null for an alignment of 0 or one that is not a power of two, for a size
// that overflows the 32-bit range, and when the allocation fails.
void *AlignedMalloc(unsigned int size, unsigned int alignment);
// Frees a block of AlignedMalloc; null is ignored.
void AlignedFree(void *memBlock);

}  // namespace lvx_engine
