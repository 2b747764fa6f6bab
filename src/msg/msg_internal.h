/* Internal records of the bus: the shared head's layout, the module records
 * of this process and the functions the bus's files share. */
#ifndef MSG_INTERNAL_H
#define MSG_INTERNAL_H

#include <stdint.h>

#include "xpal_dlinklist.h"
#include "xpal_msg.h"
#include "xpal_msg_registry.h"
#include "xpal_msgq.h"
#include "xpal_mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MSG_SHM_KEY 19881229
#define MSG_QUEUE_FLAGS 0x382
#define MSG_BLOCK_OFFSET 144u
#define MSG_LOG_WARN 3u
#define MSG_LOG_ERROR 4u
#define MSG_LOG_DEBUG 7u
#define MSG_CMD_LEN 24u
#define MSG_REG_TEXT_LEN 80u    /* registration entry without the type word */
#define MSG_HEADER_TEXT_LEN 56u /* fragment header without the type word */
#define MSG_FRAG_TEXT_LEN 4152u /* full fragment without the type word */
#define MSG_FRAG_BUF_LEN 4160u
#define MSG_ACK_TEXT_LEN 60u
#define MSG_TRACERS_MAX 30u
#define MSG_POLL_MS 10u
#define MSG_ATTACH_WAIT_MS 10000u
#define MSG_ROOM_EXPIRE_MS 60000u
#define MSG_STAT_COUNTERS 12u

/* Statistics counters. */
#define MSG_STAT_SYN_SENT 0
#define MSG_STAT_SYN_SEND_FAIL 1
#define MSG_STAT_SYN_DONE 2
#define MSG_STAT_SYN_FAIL 3
#define MSG_STAT_ASYN_SENT 4
#define MSG_STAT_ASYN_SEND_FAIL 5
#define MSG_STAT_ASYN_DONE 6
#define MSG_STAT_ASYN_FAIL 7
#define MSG_STAT_BC_SENT 8
#define MSG_STAT_BC_FAIL 9
#define MSG_STAT_MC_SENT 10
#define MSG_STAT_MC_FAIL 11

#define MSG_BLOCK_TRACED 0x1u
#define MSG_BLOCK_STAT 0x2u

/* Head words of the shared head, then its lock (144 bytes). */
typedef struct XpalMsgShareHead {
  uint32_t uiSize;
  uint32_t uiBlockNum;
  uint32_t uiBlockOff;
  uint32_t uiMidNum;
  uint32_t uiAppOff;
  uint32_t uiGroupNum;
  uint32_t uiGroupOff;
  uint32_t uiTraceNum;
  uint32_t uiTraceSlotOff;
  uint32_t uiTraceOff;
  uint32_t uiStatNum;
  uint32_t uiStatOff;
  uint32_t uiMidOff;
  uint32_t uiMsgId;
  uint32_t uiListenOff;
  uint32_t uiListenNum;
  uint32_t uiListenMembers;
  uint32_t uiReserved;
  XpalMutex stLock; /* guards the message id counter */
} XpalMsgShareHead;

/* A module's 56-byte block in the shared head. */
typedef struct XpalMsgProcData {
  char szName[XPAL_MSG_NAME_LEN];
  uint32_t uiFlags;
  int32_t iQueueId;
  uint32_t uiMidNum;
  uint32_t uiParam1;
  uint32_t uiParam2;
  uint32_t uiTraceSlotOff;
  uint32_t uiStatOffOff;
  uint32_t uiMidSlotOff;
  char szGroup[XPAL_MSG_NAME_LEN];
} XpalMsgProcData;

typedef struct {
  uint32_t uiOwnerOff; /* 0 = free */
  uint32_t uiMid;
  uint32_t auiCount[MSG_STAT_COUNTERS];
} XpalMsgStat;

typedef struct {
  uint32_t uiIndex;
  uint32_t uiTargetOff; /* 0 = free */
  char szSender[XPAL_MSG_NAME_LEN];
  int32_t iSenderMid;
  char szReceiver[XPAL_MSG_NAME_LEN];
  int32_t iReceiverMid;
} XpalMsgTrace;

typedef struct {
  char szName[XPAL_MSG_NAME_LEN];
  uint32_t uiBitmapOff;
} XpalMsgGroup;

typedef struct {
  char szName[XPAL_MSG_NAME_LEN];
  int32_t iQueueId;
  uint32_t uiReserved;
} XpalMsgApp;

typedef struct {
  char szName[XPAL_MSG_NAME_LEN];
  uint32_t uiReserved;
  uint64_t ullThread; /* dispatching thread */
  uint32_t uiMemberNum;
  int32_t iQueueId;
  /* followed by the member names of 12 bytes */
} XpalMsgListen;

#ifndef __cplusplus
_Static_assert(sizeof(XpalMsgShareHead) == 144, "shared head words");
_Static_assert(sizeof(XpalMsgProcData) == 56, "module block");
_Static_assert(sizeof(XpalMsgStat) == 56, "statistics record");
_Static_assert(sizeof(XpalMsgTrace) == 40, "trace record");
_Static_assert(sizeof(XpalMsgGroup) == 16, "multicast record");
_Static_assert(sizeof(XpalMsgApp) == 20, "pre-registered record");
_Static_assert(sizeof(XpalMsgListen) == 32, "listen record head");
#endif

/* A module attached in this process. */
typedef struct XpalMsgModuleHead {
  int32_t iRefCount;
  int32_t iPid;
  XpalMutex stLock; /* guards the MID slots and the handler table */
  int32_t iHandlerNum;
  XpalMsgShareHead *pstShareHead;
  XpalMsgProcData *pstFirstBlock;
  XpalMsgProcData *pstProcData;
  XpalMsgHandler *ppfnHandlers;
  XpalMsgHandler pfnTrace;
  XpalDLinkList *pstCtxtList;
  uint64_t ullDispatchThread; /* last thread that dispatched for the module */
} XpalMsgModuleHead;

/* Access to the shared head's areas by offset. */
#define MSG_AT(pstHead, uiOff) ((void *)((unsigned char *)(pstHead) + (uiOff)))
#define MSG_OFF(pstHead, p) \
  ((uint32_t)((const unsigned char *)(p) - (const unsigned char *)(pstHead)))
XpalMsgProcData *msg_Block(XpalMsgShareHead *pstHead, uint32_t uiIndex);
uint32_t *msg_MidSlots(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock);
uint32_t *msg_StatOffs(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock);
uint32_t *msg_TraceSlots(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock);
XpalMsgStat *msg_Stat(XpalMsgShareHead *pstHead, uint32_t uiIndex);
XpalMsgTrace *msg_Trace(XpalMsgShareHead *pstHead, uint32_t uiIndex);
XpalMsgGroup *msg_Group(XpalMsgShareHead *pstHead, uint32_t uiIndex);
XpalMutex *msg_GroupLock(XpalMsgShareHead *pstHead);
XpalMsgApp *msg_App(XpalMsgShareHead *pstHead, uint32_t uiIndex);
XpalMutex *msg_AppLock(XpalMsgShareHead *pstHead);
XpalMsgListen *msg_Listen(XpalMsgShareHead *pstHead, uint32_t uiIndex);
char *msg_ListenMember(XpalMsgShareHead *pstHead, XpalMsgListen *pstListen, uint32_t uiIndex);
XpalMutex *msg_ListenLock(XpalMsgShareHead *pstHead);
uint32_t msg_BitmapWords(const XpalMsgShareHead *pstHead);
uint32_t *msg_BlockBits(XpalMsgShareHead *pstHead, const XpalMsgGroup *pstGroup,
                        uint32_t uiBlockIndex);
/* Module blocks are written by the daemon and read by every module thread:
 * this process-wide lock orders those accesses. */
void msg_BlocksLock(void);
void msg_BlocksUnLock(void);
/* Under the blocks lock: the block carrying the name, or null. */
XpalMsgProcData *msg_FindBlock(XpalMsgShareHead *pstHead, const char *pszName);
/* Takes the blocks lock: 1 when a block carries the name, with its queue id
 * and listen group name (either out pointer may be null). */
int msg_LookupBlock(XpalMsgShareHead *pstHead, const char *pszName, int32_t *piQueueId,
                    char *pszGroup);
int msg_NameValid(const char *pszName);
int msg_NameIs(const char *pszName, const char *pszWanted);
void msg_CopyName(char *pszDst, const char *pszSrc);
void msg_Log(uint32_t uiLevel, uint32_t uiCode, const char *pszFile, uint32_t uiLine,
             const char *pszText);
#define MSG_LOG(level, code, text) msg_Log((level), (code), __FILE__, __LINE__, (text))

/* Registry. */
uint32_t msg_InitModuleData(XpalMsgModuleHead *pstMod, XpalMsgShareHead *pstHead,
                            XpalMsgProcData *pstBlock);
void msg_FreeModuleData(XpalMsgModuleHead *pstMod);
void msg_SetDaemonRef(int32_t iRef);
/* The sender's record: the daemon's for "msg", the module of the name, else
 * the oldest attached module; with its attachment status. */
uint32_t msg_FindSender(const char *pszName, XpalMsgModuleHead **ppstMod);
uint32_t msg_FindAttached(const char *pszName, XpalMsgModuleHead **ppstMod);
const char *msg_NewestName(void);
int32_t msg_MidSlot(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock, uint32_t uiMid);

/* Received fragments and the blocks messages are rebuilt in. */
/* The payload bytes of a fragment of uiText bytes of text that should
 * continue a message of uiTotal bytes with uiMissing still to come;
 * 0x80168024, logged, when its header or its text says otherwise. */
uint32_t msg_FragPayload(const XpalMsgHeader *pstHdr, uint32_t uiText, uint32_t uiTotal,
                         uint32_t uiMissing, uint32_t *puiChunk);
/* A block for a message of uiTotal bytes behind a zeroed header; 0x80168024,
 * logged, when the length leaves no room for the header, 0x80168001 when
 * memory ran out. */
uint32_t msg_NewMsgBlock(uint32_t uiTotal, unsigned char **ppucBlock);
void msg_FreeBlock(void *pBlock, uint32_t uiLen);

/* Sending and dispatch. */
uint32_t MSG_send(const void *pData, uint32_t uiLen, const char *pszSender, uint32_t uiSenderMid,
                  const char *pszReceiver, uint32_t uiReceiverMid, uint32_t uiType,
                  uint32_t uiFlags, uint32_t *puiMsgId);
uint32_t msg_DispatchByQue(XpalMsgCtxt *pstCtxt);
void msg_CountStat(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock, uint32_t uiMid,
                   uint32_t uiCounter);
int32_t msg_FindListen(XpalMsgShareHead *pstHead, const char *pszGroup);
uint32_t msg_getMsgID(XpalMsgShareHead *pstHead);
uint32_t msg_ThreadIndex(void);
uint32_t msg_SendCmd(int32_t iQueueId, uint32_t uiCmd, const char *pszSender, const char *pszName,
                     uint32_t uiParam1, uint32_t uiParam2);
int32_t msg_DaemonQueue(XpalMsgShareHead *pstHead);
uint32_t msg_updateThreadId(const char *pszGroup);

/* Daemon. */
void msg_ServeCommand(XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd);
void msg_DetachBlock(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock);
XpalMsgProcData *MsgFindProcData(XpalMsgShareHead *pstHead, const char *pszName);
void MsgLocateListGroup(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock);
uint32_t msg_checkRoomNode(void);

/* Queue monitor. */
uint32_t MsgMonitorMsgQInit(void);
void MsgMonitorMsgQUninit(void);
uint32_t MsgMonitorAddMsgQ(int32_t iQueueId, const char *pszName);
uint32_t MsgMonitorDelMsgQ(int32_t iQueueId);
void MsgMonitorCheckAll(void);
int32_t MsgMonitorCheckMsgQBlock(uint32_t uiSlot);

#ifdef __cplusplus
}
#endif

#endif
