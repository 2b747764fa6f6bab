// The bitmap store between the application's thread, which hands pictures
// in, and the capture thread, which feeds them to the engine.
#include "mmv_bitmap_source.h"

#include <thread>

#include "checked_string.h"
#include "mmv_api.h"
#include "mmv_log.h"
#include "xpal_mem.h"

std::atomic<XpalMutex *> g_hMdLock{nullptr};
std::atomic<uint8_t> g_bMdInited{0};
unsigned char *g_pucMdBuffer = nullptr;
uint64_t g_ulMdBufferLen = 0;
uint64_t g_ulMdDataLen = 0;
uint64_t g_ulMdWidth = 0;
uint64_t g_ulMdHeight = 0;

namespace {

// Guards only the making of g_hMdLock, so two first calls make one lock.
XpalMutex g_stMdLockMaking = XPAL_MUTEX_INITIALIZER;

XpalMutex *MakeLockOnce()
{
  XpalMutex *lock = g_hMdLock.load(std::memory_order_acquire);
  if (lock != nullptr) {
    return lock;
  }
  XPAL_MutexLock(&g_stMdLockMaking);
  lock = g_hMdLock.load(std::memory_order_acquire);
  if (lock == nullptr) {
    lock = static_cast<XpalMutex *>(
        XPAL_MemTypeMallocD(sizeof(XpalMutex), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
    if (lock != nullptr && XPAL_MutexInitRecursive(lock) != 0) {
      XPAL_MemTypeFreeD(lock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      lock = nullptr;
    }
    if (lock != nullptr) {
      g_hMdLock.store(lock, std::memory_order_release);
    }
  }
  XPAL_MutexUnLock(&g_stMdLockMaking);
  return lock;
}

// Under the lock; true when there was a buffer to free.
bool FreePicture()
{
  const bool had = g_pucMdBuffer != nullptr;
  if (had) {
    XPAL_MemTypeFreeD(g_pucMdBuffer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    g_pucMdBuffer = nullptr;
  }
  g_ulMdBufferLen = 0;
  g_ulMdDataLen = 0;
  return had;
}

// Callers between MDLock and MDUnlock, so the lock outlives the last of them.
std::atomic<int> g_iMdLockUsers{0};

// Only a data capture's close ends the store; an air-aux capture reads it
// without owning it, so its picture outlives every channel. When the library is
// unloaded the picture and the lock go with it: a service that loads and unloads
// the library per run would otherwise lose both each time. The lock is taken
// before it is retired, so a feeder inside finishes and one waiting for it finds
// it retired; it is freed once the last of them gave it back.
__attribute__((destructor)) void MDReleaseAtUnload()
{
  XpalMutex *lock = g_hMdLock.load(std::memory_order_acquire);
  if (lock == nullptr) {
    return;
  }
  XPAL_MutexLock(lock);
  g_hMdLock.store(nullptr, std::memory_order_seq_cst);
  (void)FreePicture();
  g_bMdInited.store(0, std::memory_order_release);
  XPAL_MutexUnLock(lock);
  while (g_iMdLockUsers.load(std::memory_order_seq_cst) != 0) {
    std::this_thread::yield();
  }
  (void)XPAL_MutexDestroy(lock);
  XPAL_MemTypeFreeD(lock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

// 1 when the store runs already, else the result of MDInit.
int StartOnDemand()
{
  return g_bMdInited.load(std::memory_order_acquire) != 0 ? 1 : MDInit();
}

#define MD_START_OR_END(function, failed)         \
  do {                                            \
    const int mdStarted_ = StartOnDemand();       \
    if (mdStarted_ < 0) {                         \
      MMV_LOGE(function, "err>[MMD]MDInit err."); \
      return failed;                              \
    }                                             \
    if (mdStarted_ == 0) {                        \
      MMV_LOGI(function, "[MMD]MDInit ok.");      \
    }                                             \
  } while (0)

#define MD_FREE_PICTURE(function)                       \
  do {                                                  \
    if (FreePicture()) {                                \
      MMV_LOGI(function, "[MMD][MEMORY XPAL_MemFree]"); \
    }                                                   \
  } while (0)

// Mode B: no picture, only a size.
uint32_t SetSizeOnly(int32_t width, int32_t height)
{
  MMV_LOGD("MDSetBitmap", "[MMD]mode B:setting size(%d x %d)", width, height);
  if (width < 0 || height < 0) {
    MMV_LOGE("MDSetBitmap", "err>[MMD]input params error--width or height wrong");
    return MMV_ERR_FAILED;
  }
  if (!MDLock()) {
    return MMV_ERR_FAILED;
  }
  MD_FREE_PICTURE("MDSetBitmap");
  g_ulMdWidth = static_cast<uint64_t>(width);
  g_ulMdHeight = static_cast<uint64_t>(height);
  MDUnlock();
  return MMV_OK;
}

// Under the lock: a buffer of the new length replaces the old one. On failure
// the old picture keeps its sizes and its own picture length too: the old
// buffer may be shorter than the new picture.
bool ReplaceBuffer(uint64_t length, int32_t width, int32_t height, uint64_t needed)
{
  MMV_LOGI("MDSetBitmap",
           "[MMD]SetShowBitmap:bitmap size changed, alloc new memory[MEMORY XPAL_MemMalloc]");
  auto *buffer = static_cast<unsigned char *>(
      XPAL_MemTypeMallocD(static_cast<uint32_t>(length), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (buffer == nullptr) {
    MMV_LOGE("MDSetBitmap", "[MMD]SetShowBitmap:bitmap size changed, alloc new memory err");
    return false;
  }
  MMV_LOGI("MDSetBitmap", "[MMD]SetShowBitmap:bitmap size changed, alloc new memory ok");
  MD_FREE_PICTURE("MDSetBitmap");
  g_pucMdBuffer = buffer;
  g_ulMdBufferLen = length;
  g_ulMdWidth = static_cast<uint64_t>(width);
  g_ulMdHeight = static_cast<uint64_t>(height);
  g_ulMdDataLen = needed;
  return true;
}

}  // namespace

bool MDLock()
{
  g_iMdLockUsers.fetch_add(1, std::memory_order_seq_cst);
  XpalMutex *lock = g_hMdLock.load(std::memory_order_seq_cst);
  if (lock != nullptr && XPAL_MutexLock(lock) == 0) {
    // Retired while this caller waited for it.
    if (g_hMdLock.load(std::memory_order_acquire) == lock) {
      return true;
    }
    XPAL_MutexUnLock(lock);
  }
  g_iMdLockUsers.fetch_sub(1, std::memory_order_seq_cst);
  return false;
}

void MDUnlock()
{
  // Still the lock taken: it is retired only by a holder.
  XPAL_MutexUnLock(g_hMdLock.load(std::memory_order_acquire));
  g_iMdLockUsers.fetch_sub(1, std::memory_order_seq_cst);
}

int MDInit()
{
  if (g_bMdInited.load(std::memory_order_acquire) != 0) {
    MMV_LOGI("MDInit", "[MMD]MDInit inited already");
    return 0;
  }
  if (MakeLockOnce() == nullptr) {
    return -1;
  }
  if (!MDLock()) {
    return -1;
  }
  // A second caller that raced here finds the store started.
  if (g_bMdInited.load(std::memory_order_relaxed) == 0) {
    MD_FREE_PICTURE("MDInit");
    g_bMdInited.store(1, std::memory_order_release);
  }
  MDUnlock();
  MMV_LOGI("MDInit", "[MMD]MDInit ok");
  return 0;
}

int MDUninit()
{
  if (g_bMdInited.load(std::memory_order_acquire) != 1) {
    MMV_LOGI("MDUninit", "[MMD]MDUninit uninited already");
    return 0;
  }
  if (!MDLock()) {
    return 0;
  }
  MD_FREE_PICTURE("MDUninit");
  g_bMdInited.store(0, std::memory_order_release);
  MDUnlock();
  MMV_LOGI("MDUninit", "[MMD]MDUninit ok");
  return 0;
}

uint32_t MDSetBitmap(const uint8_t *pucData, uint64_t ulLen, uint32_t uiWidth, uint32_t uiHeight)
{
  MD_START_OR_END("MDSetBitmap", MMV_ERR_FAILED);
  // The size arrives as two signed 32-bit values.
  const auto width = static_cast<int32_t>(uiWidth);
  const auto height = static_cast<int32_t>(uiHeight);
  MMV_LOGD("MDSetBitmap", "[MMD]buffer:%p, len:%llu, %d x %d", static_cast<const void *>(pucData),
           static_cast<unsigned long long>(ulLen), width, height);
  if (pucData == nullptr) {
    return SetSizeOnly(width, height);
  }
  MMV_LOGD("MDSetBitmap", "[MMD]mode A:setting buffer");
  // In 64 bits: a size whose product does not fit a signed 32-bit value is no
  // picture this store can hold.
  const uint64_t needed = width < 1 || height < 1
                              ? 0
                              : static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
  if (needed == 0 || needed > INT32_MAX) {
    MMV_LOGE("MDSetBitmap", "err>[MMD]input params error--width or height wrong");
    return MMV_ERR_FAILED;
  }
  if (ulLen < needed) {
    MMV_LOGE("MDSetBitmap", "err>[MMD]input params error--datalen too short");
    return MMV_ERR_FAILED;
  }
  // The copy below takes at most this much; a longer buffer would be stored
  // uncopied.
  if (ulLen > TRL_MEM_MAX_LEN) {
    MMV_LOGE("MDSetBitmap", "err>[MMD]input params error--datalen too long");
    return MMV_ERR_FAILED;
  }
  if (!MDLock()) {
    return MMV_ERR_FAILED;
  }
  if (g_pucMdBuffer == nullptr || ulLen != g_ulMdBufferLen ||
      static_cast<uint64_t>(width) != g_ulMdWidth ||
      static_cast<uint64_t>(height) != g_ulMdHeight) {
    if (!ReplaceBuffer(ulLen, width, height, needed)) {
      MDUnlock();
      return MMV_ERR_FAILED;
    }
  } else {
    MMV_LOGD("MDSetBitmap", "[MMD]SetShowBitmap:bitmap size not changed");
    g_ulMdDataLen = needed;
  }
  const TrellumError copied = memcpy_s(g_pucMdBuffer, ulLen, pucData, ulLen);
  MMV_LOGD("MDSetBitmap", "[MMD]MDSetBitmap ok:no image conversion , cpy ret %u",
           static_cast<unsigned>(copied));
  MDUnlock();
  return MMV_OK;
}

uint64_t MDGetData(uint8_t *pucBuffer, uint64_t *pulWidth, uint64_t *pulHeight)
{
  MD_START_OR_END("MDGetData", 0);
  if (!MDLock()) {
    return 0;
  }
  uint64_t copied = 0;
  if (pulWidth == nullptr || pulHeight == nullptr) {
    MMV_LOGE("MDGetData", "err>[MMD]input(size) is null.");
  } else {
    *pulWidth = g_ulMdWidth;
    *pulHeight = g_ulMdHeight;
    if (pucBuffer == nullptr) {
      MMV_LOGE("MDGetData", "err>[MMD]input(buffer) is null.");
    } else if (g_pucMdBuffer == nullptr || g_ulMdDataLen == 0) {
      MMV_LOGE("MDGetData", "err>[MMD]inner buffer is null");
    } else {
      if (memcpy_s(pucBuffer, g_ulMdDataLen, g_pucMdBuffer, g_ulMdDataLen) != TRL_OK) {
        MMV_LOGE("MDGetData", "err>memcpy_s fail");
      }
      copied = g_ulMdDataLen;
    }
  }
  MDUnlock();
  return copied;
}

uint32_t MMVSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                      uint32_t uiHeight)
{
  return MDSetBitmap(pucBitmap, ulLength, uiWidth, uiHeight);
}
