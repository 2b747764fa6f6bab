// Plain allocation helpers of the H.264 adapter and the encoder-core callbacks.
#pragma once

#include <stdarg.h>
#include <stdint.h>

namespace lvx_engine {

// Null for size 0 (or less).
void *Malloc(int size);
void Free(void *ptr);
// A block aligned to 16 bytes; the byte before it holds the offset (1 to 16) to
// the start of the malloc'd block. Null above 0x7FFFFFEF bytes.
void *AlignMalloc(uint32_t len);
void AlignFree(void *ptr);
// Size rounded up to a multiple of align, a power of two.
void *AppMalloc(int size, int align);
void AppFree(void *ptr);
void AppPrintf(const char *format, ...);

// The allocation and log callbacks given to the encoder core; the user data
// is not read.
void *XJ264_Malloc(uint64_t userData, uint32_t size);
void XJ264_Free(uint64_t userData, void *ptr);
void XJ264_Log(uint64_t userData, int32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats one core message into 2048 bytes and traces it for levels 0 to 3.
void EncoderCoreLog(int32_t level, const char *format, va_list args);

}  // namespace lvx_engine
