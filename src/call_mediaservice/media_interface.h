// The frame the MEDIA_ exports share: the service object, the initialised-flag test of
// the exports that release the global mutex before their work, and the null refusal.
// The checks are macros so that their lines name the export that refuses.
#ifndef MEDIA_INTERFACE_H
#define MEDIA_INTERFACE_H

#include "media_global.h"

class CMediaService;

inline CMediaService *MediaServiceObject()
{
  return MediaServiceGlobal()->m_pMediaService;
}

// g_bInitial read under the global mutex, which is released again on return.
bool MediaInitialUnderLock();

// Not initialised: the flag message (ERROR) and 2.
#define MEDIA_REQUIRE_INITIAL(pcFlagMsg) \
  do {                                   \
    if (!MediaInitialUnderLock()) {      \
      MEDIA_LOGE(pcFlagMsg);             \
      return MEDIA_ERR_UNINIT;           \
    }                                    \
  } while (0)
// The same without a line.
#define MEDIA_REQUIRE_INITIAL_QUIET() \
  do {                                \
    if (!MediaInitialUnderLock()) {   \
      return MEDIA_ERR_UNINIT;        \
    }                                 \
  } while (0)
// A null required pointer: the message (ERROR) and 3.
#define MEDIA_REQUIRE_PARAM(pParam, pcNullMsg) \
  do {                                         \
    if ((pParam) == nullptr) {                 \
      MEDIA_LOGE(pcNullMsg);                   \
      return MEDIA_ERR_NULL_PARAM;             \
    }                                          \
  } while (0)

#endif
