/* Message queues inside the process: heap lists under a lock, with two
 * semaphores that wake receivers. */
#include <errno.h>
#include <stddef.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_process.h"
#include "xpal_sem.h"
#include "xpal_time.h"

#define MSGQ_RECORD_SIZE 256u
/* Compared before the increment: a counter at 0xFFFD still yields 0xFFFE, and after that the low
   ids are searched. */
#define MSGQ_LAST_SEQUENTIAL_ID 0xFFFD

/* The list sentinel is a bare MsgQLinks, so it must not be cast to a queue; the walks stop on
   reaching it. */
typedef struct MsgQLinks {
  struct MsgQLinks *pstNext;
  struct MsgQLinks *pstPrev;
} MsgQLinks;

typedef struct MsgNode {
  struct MsgNode *pstNext;
  struct MsgNode *pstPrev;
  int32_t iType;
  uint32_t uiLen;
  unsigned char *pucText;
} MsgNode;

/* stLinks has to stay the first member, because list walks cast a link pointer straight to the
   queue. The list lock covers the links and iUsers; stLock covers the messages, their totals and
   the capacity. */
typedef struct {
  MsgQLinks stLinks;
  int32_t iKey;
  int32_t iId;
  MsgNode stMsgs; /* sentinel of the circular message list */
  XpalMutex stLock;
  /* Counts calls in progress, not attached modules: MSG_OpenSameID raises it and MSG_CloseSameID
     lowers it around a single send, receive or control call. */
  int32_t iUsers;
  int32_t iDelete;
  /* Text bytes queued, without the 8-byte type word of each message. */
  uint32_t uiBytes;
  uint32_t uiNum;
  uint32_t uiCapacity;
  XpalSem stSemA; /* receivers of types 1 to 4 and of type ranges */
  XpalSem stSemB; /* receivers of exact types 5 and above */
} XpalMsgQueue;

/* With 8-byte pointers this is 8 + 8 + 4 + 4 + 8 = 32; with 4-byte pointers, five words make 20. */
_Static_assert(sizeof(MsgNode) == (sizeof(void *) == 8 ? 32 : 20), "message node layout");
_Static_assert(sizeof(XpalMsgQueue) <= MSGQ_RECORD_SIZE, "queue record fits its allocation");

static XpalMutex s_stListLock = XPAL_MUTEX_INITIALIZER;
/* Null while no queue is linked: the sentinel is created on demand and freed with the last queue,
   so code that drops the list lock must check it again. */
static MsgQLinks *g_msg_list;
static int32_t g_msg_curnum;
static int32_t g_msg_msgid;

/* Needs the list lock. Queues marked for deletion are found too, which keeps their ids from being
   handed out again while calls still use them. */
static XpalMsgQueue *MSG_FindById(int32_t iId)
{
  if (g_msg_list == NULL) {
    return NULL;
  }
  for (MsgQLinks *pstL = g_msg_list->pstNext; pstL != g_msg_list; pstL = pstL->pstNext) {
    XpalMsgQueue *pstQ = (XpalMsgQueue *)pstL;
    if (pstQ->iId == iId) {
      return pstQ;
    }
  }
  return NULL;
}

/* Id of the queue with the key, 0 when none; under the list lock. */
static int32_t MSG_FindSameKey(int32_t iKey)
{
  if (g_msg_list == NULL) {
    return 0;
  }
  for (MsgQLinks *pstL = g_msg_list->pstNext; pstL != g_msg_list; pstL = pstL->pstNext) {
    XpalMsgQueue *pstQ = (XpalMsgQueue *)pstL;
    /* A deleted queue that still has users is skipped, so its key can already name a new queue. */
    if (pstQ->iKey == iKey && pstQ->iDelete == 0) {
      return pstQ->iId;
    }
  }
  return 0;
}

/* Next id under the list lock: sequential up to 0xFFFE, then the lowest free
 * of 1 to 32; -1 when none is free. */
static int32_t MSG_PrdcID(void)
{
  /* The counter starts at 0, so the first id is 1. It does not go back when queues are freed, so
     an old id is not reused during this phase. */
  if (g_msg_msgid <= MSGQ_LAST_SEQUENTIAL_ID) {
    return ++g_msg_msgid;
  }
  for (int32_t iId = 1; iId <= XPAL_MSGQ_MAX_NUM; iId++) {
    if (MSG_FindById(iId) == NULL) {
      return iId;
    }
  }
  return -1;
}

/* Finds a queue by id and counts the caller in as a user. */
static XpalMsgQueue *MSG_OpenSameID(int32_t iId)
{
  (void)XPAL_MutexLock(&s_stListLock);
  XpalMsgQueue *pstQ = MSG_FindById(iId);
  if (pstQ != NULL) {
    /* Counted before the lock is released; otherwise a closing call could free the record between
       the lookup and its use. */
    pstQ->iUsers++;
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  return pstQ;
}

static void MSG_FreeMessages(XpalMsgQueue *pstQ)
{
  MsgNode *pstNode = pstQ->stMsgs.pstNext;
  while (pstNode != &pstQ->stMsgs) {
    /* Read first, because the node is freed before the walk moves on. */
    MsgNode *pstNext = pstNode->pstNext;
    (void)memset_s(pstNode->pucText, pstNode->uiLen, 0, pstNode->uiLen);
    (void)XPAL_MemTypeFreeD(pstNode->pucText, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    pstNode = pstNext;
  }
}

/* Takes no lock, so the queue must be out of the list, or never linked, and without users. */
static void MSG_DestroyQueue(XpalMsgQueue *pstQ)
{
  MSG_FreeMessages(pstQ);
  (void)XPAL_MutexDestroy(&pstQ->stLock);
  (void)XPAL_SemDestroy(&pstQ->stSemA);
  (void)XPAL_SemDestroy(&pstQ->stSemB);
  (void)XPAL_MemTypeFreeD(pstQ, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Leaves a queue; the last user of a queue marked for deletion frees it. */
static void MSG_CloseSameID(XpalMsgQueue *pstQ)
{
  (void)XPAL_MutexLock(&s_stListLock);
  pstQ->iUsers--;
  /* If a queue is deleted while one receiver is inside, iUsers is 2: the deleting call leaves 1
     and frees nothing, then the receiver leaves 0 and frees it. Deciding under the list lock lets
     just one caller see the final zero. */
  int bFree = (pstQ->iUsers == 0 && pstQ->iDelete != 0);
  if (bFree) {
    pstQ->stLinks.pstPrev->pstNext = pstQ->stLinks.pstNext;
    pstQ->stLinks.pstNext->pstPrev = pstQ->stLinks.pstPrev;
    g_msg_curnum--;
    /* A sentinel pointing to itself means that was the last queue. */
    if (g_msg_list->pstNext == g_msg_list) {
      (void)XPAL_MemTypeFreeD(g_msg_list, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      g_msg_list = NULL;
    }
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  /* The queue is already unlinked, so no lookup can reach it and the teardown needs no list lock. */
  if (bFree) {
    MSG_DestroyQueue(pstQ);
  }
}

/* iUsers, iDelete and the totals are not set here, so they depend on the allocation coming back
   zeroed. Each failure path undoes the steps that had succeeded, newest first. */
static XpalMsgQueue *MSG_NewQueue(int32_t iKey)
{
  XpalMsgQueue *pstQ = (XpalMsgQueue *)XPAL_MemTypeMallocS(MSGQ_RECORD_SIZE, 0, XPAL_MEM_TYPE_DYN,
                                                           __LINE__, __FILE__);
  if (pstQ == NULL) {
    return NULL;
  }
  pstQ->iKey = iKey;
  pstQ->uiCapacity = XPAL_MSGQ_DEFAULT_CAPACITY;
  /* An empty list is the sentinel linked to itself, which lets append and unlink work without null
     checks. */
  pstQ->stMsgs.pstNext = &pstQ->stMsgs;
  pstQ->stMsgs.pstPrev = &pstQ->stMsgs;
  if (XPAL_MutexInit(&pstQ->stLock, NULL) != 0) {
    (void)XPAL_MemTypeFreeD(pstQ, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  if (XPAL_SemInit(&pstQ->stSemA, 0, 0) != 0) {
    (void)XPAL_MutexDestroy(&pstQ->stLock);
    (void)XPAL_MemTypeFreeD(pstQ, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  if (XPAL_SemInit(&pstQ->stSemB, 0, 0) != 0) {
    (void)XPAL_SemDestroy(&pstQ->stSemA);
    (void)XPAL_MutexDestroy(&pstQ->stLock);
    (void)XPAL_MemTypeFreeD(pstQ, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  return pstQ;
}

/* Links a new queue under the list lock; -1 for a 33rd queue or no free id. */
static int32_t MSG_AddQueueToList(XpalMsgQueue *pstQ)
{
  if (g_msg_curnum >= XPAL_MSGQ_MAX_NUM) {
    return -1;
  }
  int32_t iId = MSG_PrdcID();
  if (iId < 0) {
    return -1;
  }
  pstQ->iId = iId;
  pstQ->stLinks.pstNext = g_msg_list->pstNext;
  pstQ->stLinks.pstPrev = g_msg_list;
  /* Must come before the next line, which overwrites the pointer to the old first queue. */
  g_msg_list->pstNext->pstPrev = &pstQ->stLinks;
  g_msg_list->pstNext = &pstQ->stLinks;
  g_msg_curnum++;
  return iId;
}

/* Under the list lock: the sentinel exists after this, or -1. */
static int32_t MSG_EnsureList(void)
{
  if (g_msg_list != NULL) {
    return 0;
  }
  g_msg_list = (MsgQLinks *)XPAL_MemTypeMallocS((uint32_t)sizeof(MsgQLinks), 0, XPAL_MEM_TYPE_DYN,
                                                __LINE__, __FILE__);
  if (g_msg_list == NULL) {
    return -1;
  }
  g_msg_list->pstNext = g_msg_list;
  g_msg_list->pstPrev = g_msg_list;
  return 0;
}

/* Key 0 names no shared queue: it skips the lookup and creates a new one on each call, whatever
   the flags. A positive key returns the existing id, or creates a queue if XPAL_IPC_CREAT is set.
   Failures return -1. */
int32_t XPAL_MsgGet(int32_t iKey, int32_t iFlags)
{
  if (iKey < 0) {
    return -1;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  int32_t iRet = MSG_EnsureList();
  if (iRet == 0 && iKey != 0) {
    int32_t iFound = MSG_FindSameKey(iKey);
    if (iFound != 0) {
      /* An existing key fails only when both flags are set; with either one alone, or none, the
         caller gets its id. */
      iRet = ((iFlags & XPAL_IPC_CREAT) && (iFlags & XPAL_IPC_EXCL)) ? -1 : iFound;
    } else if ((iFlags & XPAL_IPC_CREAT) == 0) {
      iRet = -1;
    }
    /* Going on past this point means the key is absent and creation was asked for. */
    if (iFound != 0 || iRet < 0) {
      (void)XPAL_MutexUnLock(&s_stListLock);
      return iRet;
    }
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  if (iRet < 0) {
    return -1;
  }
  XpalMsgQueue *pstQ = MSG_NewQueue(iKey);
  if (pstQ == NULL) {
    return -1;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  /* The list lock was dropped during the allocation, and the last queue may have closed meanwhile
     and taken the sentinel with it, so the list is ensured again. */
  iRet = (MSG_EnsureList() == 0) ? MSG_AddQueueToList(pstQ) : -1;
  (void)XPAL_MutexUnLock(&s_stListLock);
  if (iRet < 0) {
    MSG_DestroyQueue(pstQ);
  }
  return iRet;
}

/* A failed post is only logged; a message already queued stays there and the send still succeeds. */
static void MSG_PostSem(XpalSem *pstSem)
{
  if (XPAL_SemPost(pstSem) != 0) {
    char szText[128];
    (void)snprintf_s(szText, sizeof(szText), sizeof(szText) - 1, "XPAL_SemPost failed! errno=%d",
                     errno);
    XPAL_MSG_Log(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_SEND, __FILE__, __LINE__, szText);
  }
}

/* Appends a copy of the text under the queue lock; -1 when it does not fit. */
static int32_t MSG_AddMsgToQueue(XpalMsgQueue *pstQ, int32_t iType, const unsigned char *pucText,
                                 uint32_t uiSize)
{
  /* Both allocations and the copy are done before the queue lock is taken, so it is held just for
     the check and the linking. */
  MsgNode *pstNode = (MsgNode *)XPAL_MemTypeMallocS((uint32_t)sizeof(MsgNode), 0, XPAL_MEM_TYPE_DYN,
                                                    __LINE__, __FILE__);
  /* An empty text still gets one byte, so a null pointer can only mean that the allocation failed. */
  unsigned char *pucCopy = (unsigned char *)XPAL_MemTypeMallocD(
      uiSize == 0 ? 1 : uiSize, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstNode == NULL || pucCopy == NULL) {
    (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pucCopy, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return -1;
  }
  if (uiSize != 0) {
    (void)memcpy_s(pucCopy, uiSize, pucText, uiSize);
  }
  pstNode->iType = iType;
  pstNode->uiLen = uiSize;
  pstNode->pucText = pucCopy;
  int32_t iRet = -1;
  (void)XPAL_MutexLock(&pstQ->stLock);
  /* The sum is 64-bit because a 32-bit one could wrap: 10 + 0xFFFFFFFF would become 9 and seem to
     fit. Filling the queue exactly to its capacity is allowed, and an empty text uses none of it. */
  if (pstQ->iDelete == 0 && (uint64_t)pstQ->uiBytes + uiSize <= pstQ->uiCapacity) {
    /* Linking in front of the sentinel puts the node at the tail, so a walk from pstNext meets the
       oldest message first, as MSG_Scan relies on. */
    pstNode->pstNext = &pstQ->stMsgs;
    pstNode->pstPrev = pstQ->stMsgs.pstPrev;
    pstQ->stMsgs.pstPrev->pstNext = pstNode;
    pstQ->stMsgs.pstPrev = pstNode;
    pstQ->uiBytes += uiSize;
    pstQ->uiNum++;
    iRet = 0;
  }
  (void)XPAL_MutexUnLock(&pstQ->stLock);
  if (iRet != 0) {
    (void)XPAL_MemTypeFreeD(pucCopy, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  return iRet;
}

/* pMsg must hold an 8-byte type word followed by uiSize bytes of text; uiSize does not count the
   type word. */
int32_t XPAL_MsgSnd(int32_t iId, const void *pMsg, uint32_t uiSize, uint32_t uiFlags)
{
  (void)uiFlags; /* a send never waits */
  if (pMsg == NULL) {
    return -1;
  }
  XpalMsgQueue *pstQ = MSG_OpenSameID(iId);
  if (pstQ == NULL) {
    return -1;
  }
  uint64_t ullType = 0;
  (void)memcpy_s(&ullType, sizeof(ullType), pMsg, sizeof(ullType));
  /* Only the low 32 bits of the type are kept: 0x100000007 is queued as type 7. */
  int32_t iType = (int32_t)(uint32_t)ullType;
  int32_t iRet =
      MSG_AddMsgToQueue(pstQ, iType, (const unsigned char *)pMsg + sizeof(ullType), uiSize);
  if (iRet == 0) {
    /* Range receivers wait on A and take types 0 to 5, exact receivers of 5
     * and above wait on B: wake every receiver that can take the message. */
    if (iType >= 0 && iType <= 5) {
      MSG_PostSem(&pstQ->stSemA);
    }
    if (iType >= 5 || iType < 0) {
      MSG_PostSem(&pstQ->stSemB);
    }
  }
  /* Left only after the posts, because the user count keeps the semaphores alive until then. */
  MSG_CloseSameID(pstQ);
  return iRet;
}

static int MSG_TypeMatches(int32_t iWanted, int32_t iType)
{
  /* A range of -5 accepts types 0 to 5. The unsigned comparison keeps negative types out: -1
     becomes 4294967295. */
  return (iWanted > 0) ? (iType == iWanted) : ((uint32_t)iType <= (uint32_t)(-iWanted));
}

/* Under the queue lock: the oldest message of the type, or for a range the
 * oldest of the lowest type in range. */
static MsgNode *MSG_Scan(XpalMsgQueue *pstQ, int32_t iWanted)
{
  MsgNode *pstBest = NULL;
  for (MsgNode *pstN = pstQ->stMsgs.pstNext; pstN != &pstQ->stMsgs; pstN = pstN->pstNext) {
    if (!MSG_TypeMatches(iWanted, pstN->iType)) {
      continue;
    }
    if (iWanted > 0) {
      return pstN;
    }
    /* Strictly lower, so the older of two equal types wins. For queued types 3, 1, 1 and a range
       of -5, the first 1 is returned. */
    if (pstBest == NULL || (uint32_t)pstN->iType < (uint32_t)pstBest->iType) {
      pstBest = pstN;
    }
  }
  return pstBest;
}

/* Needs the queue lock, and pucBuf must have room for 8 + uiSize bytes. The result is the full
   text length even when the copy was cut: a 100-byte text read with uiSize 40 gives 40 bytes,
   returns 100, and the rest is gone. */
static int32_t MSG_Take(XpalMsgQueue *pstQ, MsgNode *pstNode, unsigned char *pucBuf,
                        uint32_t uiSize)
{
  uint64_t ullType = (uint32_t)pstNode->iType;
  (void)memcpy_s(pucBuf, sizeof(ullType), &ullType, sizeof(ullType));
  uint32_t uiCopy = (pstNode->uiLen < uiSize) ? pstNode->uiLen : uiSize;
  if (uiCopy != 0) {
    (void)memcpy_s(pucBuf + sizeof(ullType), uiSize, pstNode->pucText, uiCopy);
  }
  pstNode->pstPrev->pstNext = pstNode->pstNext;
  pstNode->pstNext->pstPrev = pstNode->pstPrev;
  pstQ->uiBytes -= pstNode->uiLen;
  pstQ->uiNum--;
  int32_t iLen = (int32_t)pstNode->uiLen;
  (void)memset_s(pstNode->pucText, pstNode->uiLen, 0, pstNode->uiLen);
  (void)XPAL_MemTypeFreeD(pstNode->pucText, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return iLen;
}

/* One pass: the text length of the message taken, -1 when none matched, -2
 * when the queue has been deleted. */
static int32_t MSG_TryTake(XpalMsgQueue *pstQ, int32_t iWanted, unsigned char *pucBuf,
                           uint32_t uiSize)
{
  int32_t iRet = -1;
  (void)XPAL_MutexLock(&pstQ->stLock);
  /* Tested before the scan, so messages left in a deleted queue are no longer delivered. */
  if (pstQ->iDelete != 0) {
    iRet = -2;
  } else {
    MsgNode *pstNode = MSG_Scan(pstQ, iWanted);
    if (pstNode != NULL) {
      iRet = MSG_Take(pstQ, pstNode, pucBuf, uiSize);
    }
  }
  (void)XPAL_MutexUnLock(&pstQ->stLock);
  return iRet;
}

/* A semaphore token is a hint to look, not a claim on a message: tokens are put back and can
   outnumber messages. Each wake is therefore followed by a scan, and the loop repeats when nothing
   matches. */
static int32_t MSG_Receive(XpalMsgQueue *pstQ, unsigned char *pucBuf, uint32_t uiSize,
                           int32_t iType, uint32_t uiTimeoutMs, uint32_t uiFlags)
{
  XpalSem *pstSem = (iType >= 5) ? &pstQ->stSemB : &pstQ->stSemA;
  /* A zero timeout without XPAL_IPC_NOWAIT waits without limit; with the flag the timeout is
     ignored. */
  int bUntimed = (uiTimeoutMs == 0 && (uiFlags & XPAL_IPC_NOWAIT) == 0);
  uint32_t uiRemain = (uiFlags & XPAL_IPC_NOWAIT) ? 0 : uiTimeoutMs;
  for (;;) {
    /* Taken before the wait, so the time used covers both the wait and the short sleep. */
    uint32_t uiStart = XPAL_GetSysRunTime();
    if (bUntimed && XPAL_SemWait(pstSem) != 0) {
      return -1;
    }
    if (!bUntimed && uiRemain != 0 && XPAL_SemWaitTimeOut(pstSem, uiRemain) != 0) {
      return -1;
    }
    int32_t iLen = MSG_TryTake(pstQ, iType, pucBuf, uiSize);
    if (iLen >= 0) {
      /* An exact receiver returns its token so that others on the same semaphore get a pass over
         what is left; a range receiver keeps it. */
      if (iType > 0) {
        MSG_PostSem(pstSem);
      }
      return iLen;
    }
    /* The token may belong to a message another receiver wants. On a deleted queue this also
       passes the wake along: deletion posts each semaphore once, and every receiver it wakes posts
       for the next. */
    MSG_PostSem(pstSem);
    if (iLen == -2) {
      errno = EIDRM;
      return -1;
    }
    (void)XPAL_SleepMs(1);
    if (bUntimed) {
      continue;
    }
    uint32_t uiNow = XPAL_GetSysRunTime();
    /* With 100 ms left and 30 used, 70 remain for the next round. A clock that wrapped counts as a
       timeout. For XPAL_IPC_NOWAIT the remainder is 0, so the first empty pass ends here. */
    if (uiNow < uiStart || uiNow - uiStart >= uiRemain) {
      errno = ENOMSG;
      return -1;
    }
    uiRemain -= uiNow - uiStart;
  }
}

int32_t XPAL_MsgRcv(int32_t iId, void *pBuf, uint32_t uiSize, int32_t iType, uint32_t uiTimeoutMs,
                    uint32_t uiFlags)
{
  if (pBuf == NULL) {
    return -1;
  }
  /* Ranges stop at -5 because range receivers wait on semaphore A, which is posted for types 0 to
     5 only. */
  if (iType == 0 || iType < -5) {
    return -1;
  }
  XpalMsgQueue *pstQ = MSG_OpenSameID(iId);
  if (pstQ == NULL) {
    return -1;
  }
  int32_t iRet = MSG_Receive(pstQ, (unsigned char *)pBuf, uiSize, iType, uiTimeoutMs, uiFlags);
  MSG_CloseSameID(pstQ);
  return iRet;
}

/* Under the queue lock: the last user to leave frees the queue. */
static void MSG_ModeDelete(XpalMsgQueue *pstQ)
{
  /* This only sets the mark. The deleting call is itself a user, so the memory goes at the
     earliest in its own MSG_CloseSameID. */
  pstQ->iDelete = 1;
}

int32_t XPAL_MsgCtl(int32_t iId, int32_t iCmd, XpalMsqidDs *pstStatus)
{
  /* Deletion is the one command that needs no status structure. */
  if ((iCmd != XPAL_IPC_RMID && pstStatus == NULL) || iId <= 0 || iCmd < 0 ||
      iCmd > XPAL_IPC_STAT) {
    return -1;
  }
  XpalMsgQueue *pstQ = MSG_OpenSameID(iId);
  if (pstQ == NULL) {
    return -1;
  }
  (void)XPAL_MutexLock(&pstQ->stLock);
  if (iCmd == XPAL_IPC_RMID) {
    MSG_ModeDelete(pstQ);
  } else if (iCmd == XPAL_IPC_STAT) {
    pstStatus->ullCBytes = pstQ->uiBytes;
    pstStatus->ullQNum = pstQ->uiNum;
    pstStatus->ullQBytes = pstQ->uiCapacity;
  } else {
    /* Lowering the capacity drops nothing already queued; it just makes sends fail until enough
       has been received. */
    pstQ->uiCapacity = (uint32_t)pstStatus->ullQBytes;
  }
  (void)XPAL_MutexUnLock(&pstQ->stLock);
  if (iCmd == XPAL_IPC_RMID) {
    /* Receivers blocked on a deleted queue wake and give up. */
    MSG_PostSem(&pstQ->stSemA);
    MSG_PostSem(&pstQ->stSemB);
  }
  MSG_CloseSameID(pstQ);
  return 0;
}
