#include "aligned_malloc.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace lvx_engine {

// The whole address of the underlying allocation sits just in front of the
// aligned pointer, so AlignedFree works on 64-bit builds too.
void *AlignedMalloc(unsigned int size, unsigned int alignment)
{
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    return nullptr;
  }
  const uint64_t total = static_cast<uint64_t>(size) + alignment - 1 + sizeof(void *);
  if (total > UINT32_MAX) {
    return nullptr;
  }
  void *memory = malloc(static_cast<size_t>(total));
  if (memory == nullptr) {
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory) + sizeof(void *);
  const uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  memcpy(reinterpret_cast<void *>(aligned - sizeof(void *)), &memory, sizeof(void *));
  return reinterpret_cast<void *>(aligned);
}

void AlignedFree(void *memBlock)
{
  if (memBlock == nullptr) {
    return;
  }
  void *memory;
  memcpy(&memory, static_cast<char *>(memBlock) - sizeof(void *), sizeof(void *));
  free(memory);
}

}  // namespace lvx_engine
