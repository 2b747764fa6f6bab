/* The in-process message bus: modules, MIDs, asynchronous and synchronous
 * messages in fragments, and the bus daemon "msg". */
#ifndef XPAL_MSG_H
#define XPAL_MSG_H

#include <assert.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
/* Exports a symbol even when the library is built with hidden visibility as the default; other
   compilers get an empty macro. */
#define XPAL_MSG_API __attribute__((visibility("default")))
#else
#define XPAL_MSG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (XpalMsgError). */
#define XPAL_MSG_OK 0u
/* Each error code is this base plus a small number: 0x8016800B is the base plus 0x0B. The numbers
   have gaps (0x08 is followed by 0x0B), so a code's place in the list does not give its value. */
#define XPAL_MSG_ERR_BASE 0x80168000u
#define XPAL_MSG_ERR_NOMEM 0x80168001u
#define XPAL_MSG_ERR_NULL 0x80168002u
/* The daemon's handler returns this for a payload shorter than one command record. */
#define XPAL_MSG_ERR_PARAM 0x80168003u
#define XPAL_MSG_ERR_NO_DEST 0x80168004u
#define XPAL_MSG_ERR_TIMEOUT 0x80168005u
#define XPAL_MSG_ERR_SHM_GET 0x80168006u
#define XPAL_MSG_ERR_SHM_AT 0x80168007u
#define XPAL_MSG_ERR_SHM_DT 0x80168008u
#define XPAL_MSG_ERR_QUE_CREATE 0x8016800Bu
#define XPAL_MSG_ERR_QUE_SEND 0x8016800Cu
#define XPAL_MSG_ERR_QUE_RECV 0x8016800Du
#define XPAL_MSG_ERR_QUE_CTL 0x8016800Eu
#define XPAL_MSG_ERR_QUE_DELETE 0x8016800Fu
#define XPAL_MSG_ERR_GROUP_EXIST 0x80168015u
#define XPAL_MSG_ERR_NO_GROUP 0x80168016u
#define XPAL_MSG_ERR_GROUP_FULL 0x80168017u
#define XPAL_MSG_ERR_NOT_MEMBER 0x80168018u
#define XPAL_MSG_ERR_MC_COPY 0x80168019u
#define XPAL_MSG_ERR_NOT_ATTACHED 0x8016801Au
#define XPAL_MSG_ERR_EXISTS 0x8016801Du
#define XPAL_MSG_ERR_NO_TRACE_HANDLER 0x8016801Eu
/* XPAL_MSGP_Uninit also returns this when its quit command cannot be sent. */
#define XPAL_MSG_ERR_COPY 0x8016801Fu
#define XPAL_MSG_ERR_NO_HANDLER 0x80168020u
#define XPAL_MSG_ERR_NO_LISTEN_GROUP 0x80168022u
#define XPAL_MSG_ERR_NO_MSG 0x80168023u
#define XPAL_MSG_ERR_FRAG_ORDER 0x80168024u
#define XPAL_MSG_ERR_MID_NOT_REG 0x80168025u
/* XPAL_MSGP_Uninit returns this when the shared head exists but holds no daemon block with a
   queue. */
#define XPAL_MSG_ERR_DAEMON 0x80168027u
#define XPAL_MSG_ERR_CTXT_MODULE 0x80168028u
#define XPAL_MSG_ERR_NO_MID 0x80168029u
#define XPAL_MSG_ERR_NO_STAT 0x8016802Au
#define XPAL_MSG_ERR_TRACE_FREE 0x8016802Bu
/* The daemon logs this in two cases: a registration finds no free block, or a detach names a
   module that has none. */
#define XPAL_MSG_ERR_NO_BLOCK 0x8016802Cu
#define XPAL_MSG_ERR_INIT_DATA 0x8016802Du
#define XPAL_MSG_ERR_NO_MID_SLOT 0x8016802Eu
#define XPAL_MSG_ERR_NO_STAT_SLOT 0x8016802Fu
#define XPAL_MSG_ERR_NO_TRACE_SLOT 0x80168030u
#define XPAL_MSG_ERR_APP_FULL 0x80168031u
#define XPAL_MSG_ERR_NO_MODULE 0x80168034u
#define XPAL_MSG_ERR_IS_CLONE 0x80168035u
#define XPAL_MSG_ERR_CLONED 0x80168036u
#define XPAL_MSG_ERR_ANSWERED 0x80168037u
#define XPAL_MSG_ERR_NOT_CLONE 0x80168038u
#define XPAL_MSG_ERR_NO_RESP 0x80168039u
#define XPAL_MSG_ERR_CTXT_LIST 0x8016803Au
#define XPAL_MSG_ERR_MONITOR 0x8016803Bu
/* Returned by XPAL_MSGP_Main when the daemon was already initialised in this process. */
#define XPAL_MSG_ERR_DAEMON_INIT 0x8016803Cu

/* Flag bits of a message. */
#define XPAL_MSG_FLAG_TRACE 0x1u
#define XPAL_MSG_FLAG_SYNC 0x2u
#define XPAL_MSG_FLAG_ACK 0x4u
#define XPAL_MSG_FLAG_KEEP_ID 0x8u
/* These three use bits 24 to 26, clear of the low four flags, so both sets fit in one uiFlags
   word: a context with SYNC and CLONE set has 0x1000002. */
#define XPAL_MSG_FLAG_CLONE 0x1000000u
#define XPAL_MSG_FLAG_CLONED 0x2000000u
#define XPAL_MSG_FLAG_ANSWERED 0x4000000u

#define XPAL_MSG_NAME_LEN 12u /* names: at most 11 characters and the NUL */
/* The mark for an empty MID slot, (uint32_t)-1, lies outside this range, and MID 0 is a real one.
   Raising the limit to 0xFFFFFFFF would make the two collide. */
#define XPAL_MSG_MAX_MID 0xFFFFu
/* Equal to 1 << 12, the shift behind uiRemainBlocks, so the two must change together. A payload of
   10000 bytes splits at offsets 0, 4096 and 8192, which leaves 1808 bytes for the last fragment. */
#define XPAL_MSG_FRAG_PAYLOAD 4096u
/* Must stay equal to sizeof(XpalMsgHeader); the assertion below checks the struct against a
   literal 64, not against this macro. */
#define XPAL_MSG_HEADER_LEN 64u
/* The 64 header bytes less the first 24, which handlers do not get to see. */
#define XPAL_MSG_CTXT_LEN 40u
/* The daemon always holds block 0 under this name, and a detach command for that block is ignored. */
#define XPAL_MSG_DAEMON_NAME "msg"
#define XPAL_MSG_BROADCAST_NAME "broadcast"

/* Commands of the daemon "msg" (MID 0) and their reply codes. */
#define XPAL_MSG_CMD_REGISTER 0u
/* The daemon treats this and the forced form alike. */
#define XPAL_MSG_CMD_DETACH 2u
#define XPAL_MSG_CMD_FORCE_DETACH 0x20000u
/* From here on each reply code is its command plus 1, as 4 is answered by 5 and 0x20004 by
   0x20005; the quit command and MSG_APP_DELQUEUE have none. The daemon's handler passes every
   command other than register, detach and quit on to msg_ServeCommand. */
#define MSG_CLI_STARTSTAT 4u
#define MSG_CLI_STARTSTAT_RE 5u
#define MSG_CLI_STOPSTAT 6u
#define MSG_CLI_STOPSTAT_RE 7u
#define MSG_CLI_CLEARSTAT 8u
#define MSG_CLI_CLEARSTAT_RE 9u
#define MSG_CLI_SHOWSTAT 10u
#define MSG_CLI_SHOWSTAT_RE 11u
#define MSG_CLI_SETTRACE 12u
#define MSG_CLI_SETTRACE_RE 13u
#define MSG_CLI_RESETTRACE 14u
#define MSG_CLI_RESETTRACE_RE 15u
#define MSG_CLI_CLEARTRACE 16u
#define MSG_CLI_CLEARTRACE_RE 17u
#define MSG_CLI_SHOWTRACE 18u
#define MSG_CLI_SHOWTRACE_RE 19u
#define MSG_CLI_SHOWQUEUE 20u
#define MSG_CLI_SHOWQUEUE_RE 21u
/* Sent by XPAL_MSGP_Uninit; handling it only raises the quit flag, and the daemon's loop ends
   after that dispatch. */
#define XPAL_MSG_CMD_QUIT 0x10000u
#define MSG_SYS_SHOWAPP 0x20002u
#define MSG_SYS_SHOWAPP_RE 0x20003u
#define MSG_APP_ADD 0x20004u
#define MSG_APP_ADD_RE 0x20005u
#define MSG_APP_DEL 0x20006u
#define MSG_APP_DEL_RE 0x20007u
#define MSG_APP_DELQUEUE 0x20008u

/* The 64-byte header in front of every fragment on a queue. */
typedef struct {
  /* Must come first, because a queue message starts with its 64-bit type. The queue calls leave
     these 8 bytes out of their sizes, so the header counts there as 56 bytes. */
  uint64_t ullType;        /* queue message type */
  uint32_t uiMsgId;        /* message id; acknowledgements and responses repeat it */
  /* For 10000 bytes in fragments of 4096 this gives 2, 1 and 0. For exactly 8192 bytes it gives 2
     and 1, so the last fragment does not always carry 0. */
  uint32_t uiRemainBlocks; /* bytes from this fragment to the end, shifted right by 12 */
  uint32_t uiFragOffset;   /* offset of this fragment's payload in the whole payload */
  uint32_t uiBitmapOffset; /* multicast copies: the receiver's member bitmap words */
  uint32_t uiFlags;
  char szSender[XPAL_MSG_NAME_LEN];
  uint32_t uiSenderThread;
  char szReceiver[XPAL_MSG_NAME_LEN];
  uint32_t uiMid;
  uint32_t uiTotalLen;
} XpalMsgHeader;
/* Guards the layout that XpalMsgCtxt mirrors: uiFlags at byte 24 is where the context begins, and
   the fields from there to byte 63 must keep the same order and sizes in both structs. */
static_assert(sizeof(XpalMsgHeader) == 64 && offsetof(XpalMsgHeader, uiFlags) == 24 &&
                  offsetof(XpalMsgHeader, uiMid) == 56,
              "fragment header");

/* The message context handed to handlers: header bytes 24 to 63, then the
 * whole payload (XPAL_MSG_CTXT_PAYLOAD). */
typedef struct {
  /* The offsets here are the header's less 24: uiMid is at 56 there and at 32 here. */
  uint32_t uiFlags;
  char szSender[XPAL_MSG_NAME_LEN];
  uint32_t uiSenderThread;
  char szReceiver[XPAL_MSG_NAME_LEN];
  uint32_t uiMid;
  /* Length of the whole payload, not of one fragment. A handler must check it before reading a
     record from the payload, as the daemon does for its commands. */
  uint32_t uiTotalLen;
} XpalMsgCtxt;
static_assert(sizeof(XpalMsgCtxt) == 40 && offsetof(XpalMsgCtxt, uiTotalLen) == 36,
              "message context");

/* The cast to bytes comes before the addition, so 40 counts bytes and not contexts. It holds only
   for a context with its payload directly behind it; a struct copied to a local variable has none. */
#define XPAL_MSG_CTXT_PAYLOAD(pstCtxt) ((unsigned char *)(pstCtxt) + XPAL_MSG_CTXT_LEN)

/* Command record to the daemon, at the start of the payload. */
typedef struct {
  /* The daemon accepts longer payloads than this record and hands the whole context to
     msg_ServeCommand for the commands it does not handle itself. */
  uint32_t uiCmd;
  /* The daemon forces a NUL into the last byte of its own copy, so a longer name is cut to 11
     characters. */
  char szName[XPAL_MSG_NAME_LEN];
  /* In a registration this is the queue's capacity in bytes. A new queue is made only when both
     parameters are nonzero; with either at 0 the module is registered without one, unless its
     application record already has a queue. */
  uint32_t uiParam1;
  uint32_t uiParam2;
} XpalMsgCmd;
/* 4 + 12 + 4 + 4 bytes leave no padding, so the record can be copied to and from the payload as
   raw bytes. */
static_assert(sizeof(XpalMsgCmd) == 24 && offsetof(XpalMsgCmd, uiParam1) == 16, "command record");

/* Runs on the receiving thread; the result is not used. */
typedef uint32_t (*XpalMsgHandler)(XpalMsgCtxt *pstCtxt);

typedef void (*XpalMsgLogFunc)(uint32_t uiLevel, uint32_t uiCode, const char *pszFile,
                               uint32_t uiLine, const char *pszText);
/* Gets the caller's argument list by pointer, so reading from it advances the caller's own list. */
typedef void (*XpalExcDebugExFunc)(uint64_t ullArg1, uint64_t ullArg2, uint64_t ullArg3,
                                   uint64_t ullArg4, va_list *pArgs);
typedef const char *(*XpalExcGetFileDirFunc)(void *pArg);

/* Status record of a queue (88 bytes of 64-bit words). */
typedef struct {
  uint64_t aullUnused0[4];
  uint64_t ullRcvTime; /* not maintained */
  uint64_t ullUnused1;
  uint64_t ullCBytes; /* bytes queued */
  uint64_t ullQNum;   /* messages queued */
  /* The field to change when resizing a queue: read the record with XPAL_IPC_STAT, replace this
     value, then write it back with XPAL_IPC_SET, so that the other fields keep their current
     values. */
  uint64_t ullQBytes; /* byte capacity */
  uint64_t ullUnused2;
  uint64_t ullLrPid; /* not maintained */
} XpalMsqidDs;
static_assert(sizeof(XpalMsqidDs) == 88 && offsetof(XpalMsqidDs, ullRcvTime) == 32 &&
                  offsetof(XpalMsqidDs, ullLrPid) == 80,
              "queue status");

typedef void (*XpalMsgQBlockFunc)(uint32_t uiQueueId, const char *pszAppName,
                                  const XpalMsqidDs *pstStatus);
typedef void (*XpalMsgShowModInfoFunc)(void);

/* Sizes of the shared head; replace only while the daemon is not running. */
#define XPAL_MSG_CONFIG_NUM 10
/* Prefer XPAL_MSGSetMaxConfigArray, which refuses to change the sizes while the daemon is running;
   a direct write skips that check. */
XPAL_MSG_API extern uint32_t g_msg_Config[XPAL_MSG_CONFIG_NUM];

/* Attachment and registry. */
XPAL_MSG_API uint32_t XPAL_MSG_Init(const char *pszName, uint32_t uiCapacity, uint32_t uiParam);
XPAL_MSG_API uint32_t XPAL_MSG_InitEx(const char *pszName, uint32_t uiCapacity, uint32_t uiParam,
                                      int32_t *piQueueId);
XPAL_MSG_API uint32_t XPAL_MSG_ForciblyInit(const char *pszName, uint32_t uiCapacity,
                                            uint32_t uiParam);
XPAL_MSG_API uint32_t XPAL_MSG_DestroyByName(const char *pszName);
XPAL_MSG_API uint32_t XPAL_MSG_Destroy(void);
XPAL_MSG_API uint32_t XPAL_MSG_RegisterMIDByName(const char *pszName, uint32_t uiMid,
                                                 XpalMsgHandler pfnHandler);
XPAL_MSG_API uint32_t XPAL_MSG_RegisterMID(uint32_t uiMid, XpalMsgHandler pfnHandler);
XPAL_MSG_API uint32_t XPAL_MSG_UnRegMIDByName(const char *pszName, uint32_t uiMid);
XPAL_MSG_API uint32_t XPAL_MSG_UnRegMID(uint32_t uiMid);
XPAL_MSG_API uint32_t XPAL_MSG_RegisterTraceByName(const char *pszName, XpalMsgHandler pfnHandler);
XPAL_MSG_API uint32_t XPAL_MSG_RegisterTrace(XpalMsgHandler pfnHandler);
XPAL_MSG_API uint32_t XPAL_MSG_UnRegTraceByName(const char *pszName);
XPAL_MSG_API uint32_t XPAL_MSG_UnRegTrace(void);
XPAL_MSG_API uint32_t XPAL_MSG_GetAppName(char *pszName);
/* paszMembers points to rows of 12 bytes laid end to end, not to an array of string pointers:
   three members take 36 bytes. The 12 is XPAL_MSG_NAME_LEN written out. */
XPAL_MSG_API uint32_t XPAL_MSG_RegListenGroup(int32_t iCount, const char (*paszMembers)[12],
                                              const char *pszGroup, uint32_t uiCapacity,
                                              uint32_t uiParam);
XPAL_MSG_API uint32_t XPAL_MSG_UnregListenGroup(const char *pszGroup);
XPAL_MSG_API uint32_t XPAL_MSG_GroupCreate(const char *pszGroup);
XPAL_MSG_API uint32_t XPAL_MSG_GroupDestroy(const char *pszGroup);
XPAL_MSG_API uint32_t XPAL_MSG_UserDoByName(const char *pszName, const char *pszGroup,
                                            uint32_t uiMid, uint32_t uiOperation);
XPAL_MSG_API uint32_t XPAL_MSG_UserDo(const char *pszGroup, uint32_t uiMid, uint32_t uiOperation);

/* Sending. */
XPAL_MSG_API uint32_t XPAL_MSG_AsynSend(const void *pData, uint32_t uiLen, const char *pszSender,
                                        uint32_t uiSenderMid, const char *pszReceiver,
                                        uint32_t uiReceiverMid, uint32_t uiPriority);
XPAL_MSG_API uint32_t XPAL_MSG_AsynSendEx(const void *pData, uint32_t uiLen, const char *pszSender,
                                          uint32_t uiSenderMid, const char *pszReceiver,
                                          uint32_t uiReceiverMid, uint32_t uiPriority);
XPAL_MSG_API uint32_t XPAL_MSG_AsynSendThreadMessage(const void *pData, uint32_t uiLen,
                                                     const char *pszSender, uint32_t uiSenderMid,
                                                     const char *pszReceiver,
                                                     uint32_t uiReceiverMid, uint32_t uiPriority,
                                                     uint32_t uiMode, int32_t iQueueId);
XPAL_MSG_API uint32_t XPAL_MSG_SynSend(const void *pData, uint32_t uiLen, const char *pszSender,
                                       uint32_t uiSenderMid, const char *pszReceiver,
                                       uint32_t uiReceiverMid, uint32_t uiTimeoutMs,
                                       XpalMsgCtxt **ppstResp);
XPAL_MSG_API uint32_t XPAL_MSG_SendResp(XpalMsgCtxt *pstCtxt, const void *pData, uint32_t uiLen,
                                        uint32_t uiType);
XPAL_MSG_API uint32_t XPAL_MSG_SynRespFree(XpalMsgCtxt *pstResp);
XPAL_MSG_API uint32_t XPAL_MSG_CloneCtxt(XpalMsgCtxt *pstCtxt, XpalMsgCtxt **ppstClone);
XPAL_MSG_API uint32_t XPAL_MSG_ReleaseCtxt(XpalMsgCtxt *pstClone);

/* Receiving and dispatch; mode 1 does not wait. */
XPAL_MSG_API uint32_t XPAL_MSG_GetAndDispatchByName(const char *pszName, uint32_t uiMode);
XPAL_MSG_API uint32_t XPAL_MSG_GetAndDispatch(uint32_t uiMode);
XPAL_MSG_API uint32_t XPAL_MSG_GetAndDispatchGroup(const char *pszGroup, uint32_t uiMode);

/* The daemon and the bus's hooks. */
XPAL_MSG_API uint32_t XPAL_MSGP_Main(void);
/* Turns 1 only after the daemon's queue exists and its command handler has been registered, and
   back to 0 only when the teardown is complete. */
XPAL_MSG_API uint32_t XPAL_MSGP_IsRuning(void);
/* Only posts the quit command and returns; poll XPAL_MSGP_IsRuning to learn when the daemon has
   really stopped. */
XPAL_MSG_API uint32_t XPAL_MSGP_Uninit(void);
/* Returns 0 or 1 rather than an XPAL_MSG_ERR code. The array must hold all XPAL_MSG_CONFIG_NUM
   words, because the whole set is replaced. */
XPAL_MSG_API uint32_t XPAL_MSGSetMaxConfigArray(const uint32_t *puiConfig);
XPAL_MSG_API void XPAL_MSG_RegMsgLog(XpalMsgLogFunc pfnLog);
XPAL_MSG_API void XPAL_MSG_Log(uint32_t uiLevel, uint32_t uiCode, const char *pszFile,
                               uint32_t uiLine, const char *pszText);
XPAL_MSG_API void XPAL_MSG_RegExcDebugEx(XpalExcDebugExFunc pfnDebug);
XPAL_MSG_API void EXC_DebugEx(uint64_t ullArg1, uint64_t ullArg2, uint64_t ullArg3,
                              uint64_t ullArg4, ...);
XPAL_MSG_API void XPAL_MSG_RegExcGetFileDir(XpalExcGetFileDirFunc pfnGetDir);
XPAL_MSG_API const char *XPAL_EXC_GetFileDir(void *pArg);
XPAL_MSG_API void XPAL_MSG_RegMsgQBlock(XpalMsgQBlockFunc pfnBlock);
XPAL_MSG_API void XPAL_MSG_MsgQBlock(uint32_t uiQueueId, const char *pszAppName,
                                     const XpalMsqidDs *pstStatus);

XPAL_MSG_API extern XpalMsgLogFunc g_pfnMsgLogFunc;
XPAL_MSG_API extern XpalExcDebugExFunc g_pfnExcDebugExFunc;
XPAL_MSG_API extern XpalExcGetFileDirFunc g_pfnExcGetFileDirFunc;
XPAL_MSG_API extern XpalMsgQBlockFunc g_pfnMsg_MsgQBlockFunc;
XPAL_MSG_API extern XpalMsgShowModInfoFunc g_pfnMsgShowModInfoFunc;
XPAL_MSG_API extern const char *g_pcExcFileTag;
XPAL_MSG_API extern uint32_t g_ulExcFileNum;
XPAL_MSG_API extern uint32_t g_ulExcFlashSpace;

#ifdef __cplusplus
}
#endif

#endif
