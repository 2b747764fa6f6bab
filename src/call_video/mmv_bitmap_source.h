// The bitmap store: the one RGB24 picture the application handed last, kept
// for the capture thread, which feeds it to the engine once per frame period.
#pragma once

#include <atomic>
#include <cstdint>

#include "xpal_mutex.h"

// The lock is made by the first MDInit that succeeds and lives as long as the
// library: a picture handed over while a capture closes never meets a
// destroyed lock. Until then, and once the library is unloading, it is null.
extern std::atomic<XpalMutex *> g_hMdLock;
// The state below is read and written only under g_hMdLock; the flag may be
// peeked at without it.
extern std::atomic<uint8_t> g_bMdInited;
extern unsigned char *g_pucMdBuffer;
extern uint64_t g_ulMdBufferLen;  // bytes allocated, the length the application gave
extern uint64_t g_ulMdDataLen;    // width x height x 3, 0 when no picture is pending
extern uint64_t g_ulMdWidth;
extern uint64_t g_ulMdHeight;

// Takes and gives back g_hMdLock for a reader of the fields above (the
// capture thread); false when the store never started or is being unloaded.
bool MDLock();
void MDUnlock();

// 0, or -1 when the lock cannot be allocated.
int MDInit();
// 0; frees the picture, keeps the lock.
int MDUninit();
// Mode A (picture given): stores a copy of the whole length. Mode B (null
// picture): drops the picture and keeps only the size. 0, or 1 for a refused
// call (logged), the store then unchanged.
uint32_t MDSetBitmap(const uint8_t *pucData, uint64_t ulLen, uint32_t uiWidth, uint32_t uiHeight);
// Bytes copied into pBuffer (width x height x 3), 0 otherwise; the size is
// delivered also to a null buffer (the size query of the capture open).
uint64_t MDGetData(uint8_t *pucBuffer, uint64_t *pulWidth, uint64_t *pulHeight);
