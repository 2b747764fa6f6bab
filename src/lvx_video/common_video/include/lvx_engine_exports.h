/* The engine core's names that the library exports under plain C names beside its C
 * interface: the engine object's creation, the processor-feature queries, the rtpplay
 * version and the trace's level letters. */
#ifndef LVX_ENGINE_EXPORTS_H
#define LVX_ENGINE_EXPORTS_H

#include "lvx_export.h"

#ifdef __cplusplus
namespace lvx_engine {
class VideoEngine;
}
typedef lvx_engine::VideoEngine LvxVideoEngine;
extern "C" {
#else
/* The engine object, opaque outside the engine. */
typedef struct LvxVideoEngine LvxVideoEngine;
#endif

/* A new engine object each call, counted among the live ones. */
LVX_API LvxVideoEngine *GetVideoEngine(void);

/* Processor features: every query answers 0 (absent). */
typedef enum CPUFeature { kSSE2 = 0, kSSE3 } CPUFeature;
typedef int (*LvxCPUInfo)(CPUFeature feature);
LVX_API extern LvxCPUInfo Lvx_GetCPUInfo;
LVX_API extern LvxCPUInfo Lvx_GetCPUInfoNoASM;

/* The version in the rtpplay file head: "1.0". */
LVX_API extern const char *RTPFILE_VERSION;

/* The trace's level letters "E", "W", "I", "D". */
LVX_API extern const char *const pszMsg[4];

#ifdef __cplusplus
}
#endif

#endif
