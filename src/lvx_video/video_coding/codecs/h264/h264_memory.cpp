/*
 * Supplies the allocation and log functions that the encoder core is given as callbacks, plus
 * aligned variants for the adapter. Memory from AlignMalloc must go back through AlignFree,
 * because its pointer is not the one malloc returned.
 */
#include "h264_memory.h"

#include <stdlib.h>

#include "checked_string.h"
#include "trace.h"

namespace lvx_engine {

namespace {
constexpr uint32_t kAlignment = 16;
// Adding the 16 alignment bytes to this limit gives 0x7FFFFFFF, so the sum cannot wrap.
constexpr uint32_t kAlignMallocMax = 0x7FFFFFEF;
constexpr size_t kLogBufferSize = 2048;
}  // namespace

void *Malloc(int size)
{
  if (size <= 0) {
    return nullptr;
  }
  return malloc(static_cast<size_t>(size));
}

void Free(void *ptr)
{
  if (ptr != nullptr) {
    free(ptr);
  }
}

void *AlignMalloc(uint32_t len)
{
  if (len > kAlignMallocMax) {
    return nullptr;
  }
  uint8_t *block = static_cast<uint8_t *>(malloc(len + kAlignment));
  if (block == nullptr) {
    return nullptr;
  }
  // A block 8 bytes past a boundary moves by 8. An aligned one moves by 16, not 0, which leaves
  // room for the offset byte.
  const uint8_t offset =
      static_cast<uint8_t>(kAlignment - reinterpret_cast<uintptr_t>(block) % kAlignment);
  uint8_t *aligned = block + offset;
  aligned[-1] = offset;
  return aligned;
}

void AlignFree(void *ptr)
{
  if (ptr != nullptr) {
    uint8_t *aligned = static_cast<uint8_t *>(ptr);
    free(aligned - aligned[-1]);
  }
}

void *AppMalloc(int size, int align)
{
  const int mask = align - 1;
  // Size 100 with align 16 becomes 115 & ~15 = 112.
  return Malloc((size + mask) & ~mask);
}

void AppFree(void *ptr)
{
  Free(ptr);
}

void AppPrintf(const char *, ...) {}

void *XJ264_Malloc(uint64_t, uint32_t size)
{
  return Malloc(static_cast<int>(size));
}

void XJ264_Free(uint64_t, void *ptr)
{
  Free(ptr);
}

void EncoderCoreLog(int32_t level, const char *format, va_list args)
{
  char text[kLogBufferSize] = {};
  if (vsprintf_s(text, sizeof(text), format, args) < 0) {
    return;
  }
  if (level >= kTraceError && level <= kTraceDebug) {
    Trace::Add(nullptr, 0, nullptr, kTraceClassInternal, static_cast<TraceLevel>(level), 0, "%s",
               text);
  }
}

void XJ264_Log(uint64_t, int32_t level, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  EncoderCoreLog(level, format, args);
  va_end(args);
}

}  // namespace lvx_engine
