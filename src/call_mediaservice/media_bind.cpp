// Loading the video call library by its bare name and binding its 105 names, all or
// nothing: the first missing name closes the library again and leaves every slot empty.
#define MEDIA_LOG_SOURCE "MediaServiceImpl"
#include "media_bind.h"

#include <dlfcn.h>

#include <atomic>
#include <thread>

#include "media_global.h"
#include "xpal_error.h"

MmvFuncTable g_stMmvFuncTable;
void *hLibVideo = nullptr;

namespace {

// Calls between a guard's construction and its end.
std::atomic<int> g_iVideoCallsInFlight{0};

// Loading and unloading run only inside MEDIA_Init and MEDIA_Uninit, under the global
// mutex; the slots are stored atomically because readers take no lock.
template <typename F>
void SetSlot(F *pSlot, F value)
{
  __atomic_store_n(pSlot, value, __ATOMIC_SEQ_CST);
}

void ClearTable()
{
#define MEDIA_MMV_CLEAR(name) \
  SetSlot(&g_stMmvFuncTable.name, static_cast<decltype(&::name)>(nullptr));
  MEDIA_MMV_NAMES(MEDIA_MMV_CLEAR)
#undef MEDIA_MMV_CLEAR
}

// Looks the name up and stores it; false when the library lacks it.
template <typename F>
bool BindSlot(void *hLib, const char *pcName, F *pSlot)
{
  void *pAddr = dlsym(hLib, pcName);
  if (pAddr == nullptr) {
    return false;
  }
  SetSlot(pSlot, reinterpret_cast<F>(pAddr));
  return true;
}

}  // namespace

uint32_t MediaLoadVideo()
{
  if (hLibVideo != nullptr) {
    MEDIA_LOGD("already load Video lib");
    return 0;
  }
  void *hLib = dlopen(MEDIA_VIDEO_LIB_NAME, RTLD_LAZY);
  if (hLib == nullptr) {
    const int iErr = XPAL_GetLastErr();
    const char *pcText = dlerror();
    MEDIA_LOGE("load Video lib %s fail: %d. P - %sn", MEDIA_VIDEO_LIB_NAME, iErr,
               pcText != nullptr ? pcText : "");
    MEDIA_LOGE("load Video lib %s fail: %d.", MEDIA_VIDEO_LIB_NAME, iErr);
    return 1;
  }
  MEDIA_LOGI("load video lib hLibVideo is %p", hLib);
  hLibVideo = hLib;
#define MEDIA_MMV_BIND(name)                                 \
  if (!BindSlot(hLib, #name, &g_stMmvFuncTable.name)) {      \
    MEDIA_LOGE("can not get address of function %s", #name); \
    MediaUnloadVideo();                                      \
    return 1;                                                \
  }
  MEDIA_MMV_NAMES(MEDIA_MMV_BIND)
#undef MEDIA_MMV_BIND
  MEDIA_LOGD("---now load %s lib--- succ!", MEDIA_VIDEO_LIB_NAME);
  return 0;
}

uint32_t MediaUnloadVideo()
{
  if (hLibVideo != nullptr) {
    // Slots and the count are all sequentially consistent: a caller either counts itself
    // in before the clear or reads a cleared slot.
    ClearTable();
    // A guarded caller that read a slot before the clear is still in the library.
    while (g_iVideoCallsInFlight.load(std::memory_order_seq_cst) != 0) {
      std::this_thread::yield();
    }
    dlclose(hLibVideo);
    hLibVideo = nullptr;
  }
  return 0;
}

MediaVideoCallGuard::MediaVideoCallGuard()
{
  g_iVideoCallsInFlight.fetch_add(1, std::memory_order_seq_cst);
}

MediaVideoCallGuard::~MediaVideoCallGuard()
{
  g_iVideoCallsInFlight.fetch_sub(1, std::memory_order_seq_cst);
}
