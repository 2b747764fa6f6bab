// The video call library, loaded by its bare name and bound by name into one table.
// Callers read a slot at the moment of the call; an empty slot is logged as
// "function: [%s] not found" and the call is not made.
#ifndef MEDIA_BIND_H
#define MEDIA_BIND_H

#include <stdint.h>

#include "mmv_api.h"

#define MEDIA_VIDEO_LIB_NAME "libcorvane_call_video.so"

// The names in binding order: X(name) for each.
#define MEDIA_MMV_NAMES(X) \
  X(MMVInit)               \
  X(MMVExit)               \
  X(MMVSetLog)             \
  X(MMVTraceSample)        \
  X(MMVOpenChannel)        \
  X(MMVLogSwitch)          \
  X(MMVStartWithSwitch)    \
  X(MMVStopWithSwitch)     \
  X(MMVOpenWithSwitch)     \
  X(MMVVideoControl)

// One slot per name, typed with the library's own prototype.
struct MmvFuncTable {
#define MEDIA_MMV_SLOT(name) decltype(&::name) name;
  MEDIA_MMV_NAMES(MEDIA_MMV_SLOT)
#undef MEDIA_MMV_SLOT
};

extern MmvFuncTable g_stMmvFuncTable;
extern void *hLibVideo;

// 0 loaded with every name bound (also when already loaded), 1 on any failure, which
// leaves the library closed and every slot empty.
uint32_t MediaLoadVideo();
// Clears every slot and closes the library; 0.
uint32_t MediaUnloadVideo();

// The slot of a name, read now.
#define MEDIA_MMV(name) (__atomic_load_n(&g_stMmvFuncTable.name, __ATOMIC_ACQUIRE))

#endif
