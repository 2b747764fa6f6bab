/* What the bus exports beside its interface, for tools that look inside it: the
 * registry of the modules attached in this process, the shared head, the direct-call
 * decision and the daemon's state. The records stay opaque here; every function takes
 * the locks its interface counterpart takes. */
#ifndef XPAL_MSG_REGISTRY_H
#define XPAL_MSG_REGISTRY_H

#include <stdint.h>

#include "xpal_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XpalMsgShareHead XpalMsgShareHead;
typedef struct XpalMsgProcData XpalMsgProcData;
typedef struct XpalMsgModuleHead XpalMsgModuleHead;
typedef struct MsgModuleNode MsgModuleNode;

/* The registry: records and list nodes by name, the oldest record and the newest name,
 * adding and removing a node, the index of a module's block ("msg": the daemon's), the
 * shared head, listen-group names (0x80168022 when a module has none). */
XPAL_MSG_API XpalMsgModuleHead *MSG_GetModuleHeadByName(const char *pszName);
XPAL_MSG_API MsgModuleNode *MSG_GetModuleListStructByName(const char *pszName);
XPAL_MSG_API XpalMsgModuleHead *MSG_GetFirstModuleHead(void);
XPAL_MSG_API const char *MSG_GetFirstModuleName(void);
XPAL_MSG_API uint32_t MSG_AddModuleHead(const char *pszName, XpalMsgShareHead *pstHead,
                                        XpalMsgProcData *pstBlock, MsgModuleNode *pstOld);
XPAL_MSG_API uint32_t MSG_DelModuleHead(const char *pszName);
XPAL_MSG_API int32_t MSG_GetMyProcIndex(const char *pszName);
XPAL_MSG_API XpalMsgShareHead *MSG_GetShmHead(void);
XPAL_MSG_API uint32_t MSG_GetGroupName(const char *pszName, char *pszGroup);
XPAL_MSG_API uint32_t Msg_FindGroupName(const char *pszName, char *pszGroup);
XPAL_MSG_API uint32_t msg_FillGroupName(const char *pszName, const char *pszGroup);

/* The direct-call decision: the dispatching thread of a module's listen group (0 when
 * none), whether the caller is that thread, whether two modules share a group. */
XPAL_MSG_API uint64_t msg_getGroupThreadID(const char *pszName);
XPAL_MSG_API int32_t msg_IsSameThread(const char *pszName);
XPAL_MSG_API uint32_t msg_IsSameGroup(const char *pszName1, const char *pszName2);

/* The daemon's shared head: get (creating it with that size) and attach, detach and
 * delete, its size for the current configuration, its head words; and the test-and-set
 * of the daemon's initialised flag (1 when it was set). */
XPAL_MSG_API XpalMsgShareHead *MSGP_GetShareHead(uint32_t uiSize);
XPAL_MSG_API uint32_t MSGP_ReleaseShareHead(XpalMsgShareHead *pstHead);
XPAL_MSG_API uint32_t MSGP_GetSharedMemLen(void);
XPAL_MSG_API void MSGP_InitShmHead(XpalMsgShareHead *pstHead, uint32_t uiSize);
XPAL_MSG_API int32_t MSGP_IsInit(void);

/* The daemon's state: its module record, the quit and running flags, the shared
 * segment's id (-1 when none). */
XPAL_MSG_API extern XpalMsgModuleHead g_msg_ModuleHead;
XPAL_MSG_API extern volatile int32_t g_msg_QuitFlag;
XPAL_MSG_API extern volatile int32_t g_msg_msgp_runing;
XPAL_MSG_API extern int32_t g_msg_ShmID;

#ifdef __cplusplus
}
#endif

#endif
