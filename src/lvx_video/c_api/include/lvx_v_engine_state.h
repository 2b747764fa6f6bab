/* The engine interface's exported process-wide records: its state, the engine context
 * and the send-session summaries. Their layouts are the engine's own; outside it they
 * are opaque. */
#ifndef LVX_V_ENGINE_STATE_H
#define LVX_V_ENGINE_STATE_H

#include "lvx_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct STRU_GLOBAL_INFO STRU_GLOBAL_INFO;
typedef struct STRU_VIDEO_ENGINE STRU_VIDEO_ENGINE;
typedef struct STRU_SESSION_INFO STRU_SESSION_INFO;

LVX_API extern STRU_GLOBAL_INFO gstGlobalInfo;
LVX_API extern STRU_VIDEO_ENGINE g_stVideoEngineCtx;
LVX_API extern STRU_SESSION_INFO g_sessionInfo;
LVX_API extern STRU_SESSION_INFO *g_pstSessionInfo;

#ifdef __cplusplus
}
#endif

#endif
