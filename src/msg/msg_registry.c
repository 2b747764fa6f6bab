/* Modules attached in this process: the module list, attachment through the
 * daemon, and MID and trace handler registration. */
#include <stddef.h>
#include <string.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_process.h"
#include "xpal_thread.h"
#include "xpal_time.h"

/* One attachment of this process. The module head is embedded, so the XpalMsgModuleHead pointers
   that the lookups hand out point into the node and last only as long as it does. A node with
   stHead.iRefCount of 0 may stay linked for a while, but it does not count as attached. */
typedef struct MsgModuleNode {
  struct MsgModuleNode *pstNext;
  struct MsgModuleNode *pstPrev;
  char szName[XPAL_MSG_NAME_LEN];
  XpalMsgModuleHead stHead;
} MsgModuleNode;

/* Guards the list links and the reference counts that lookups test. Where both locks are needed,
   s_stAttachLock is taken first, and this one is released before any wait for the daemon so that
   lookups are not held up. */
static XpalMutex s_stListLock = XPAL_MUTEX_INITIALIZER;
/* Attach and detach talk to the daemon; one at a time per process. */
static XpalMutex s_stAttachLock = XPAL_MUTEX_INITIALIZER;
/* Circular list head that points to itself when the list is empty, so linking and unlinking need
   no NULL checks. New nodes go in at pstNext, which makes pstNext the newest module and pstPrev
   the oldest. */
static MsgModuleNode s_stSentinel = {&s_stSentinel, &s_stSentinel, {0}, {0}};

/* Takes no lock itself: the caller must hold s_stListLock for the walk. The daemon's own head is
   not in this list, so callers that accept the daemon's name test for it first. */
MsgModuleNode *MSG_GetModuleListStructByName(const char *pszName)
{
  for (MsgModuleNode *pstN = s_stSentinel.pstNext; pstN != &s_stSentinel; pstN = pstN->pstNext) {
    if (msg_NameIs(pstN->szName, pszName)) {
      return pstN;
    }
  }
  return NULL;
}

/* Returns the head whatever its reference count, unlike msg_FindAttached, so a result other than
   NULL does not prove that the module is attached. */
XpalMsgModuleHead *MSG_GetModuleHeadByName(const char *pszName)
{
  if (pszName == NULL) {
    return NULL;
  }
  if (msg_NameIs(pszName, XPAL_MSG_DAEMON_NAME)) {
    return &g_msg_ModuleHead;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
  (void)XPAL_MutexUnLock(&s_stListLock);
  return (pstNode != NULL) ? &pstNode->stHead : NULL;
}

/* Takes the tail of the list, which is the module attached earliest, while MSG_GetFirstModuleName
   takes the newest one. With two or more modules the two functions therefore describe different
   modules. */
XpalMsgModuleHead *MSG_GetFirstModuleHead(void)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = s_stSentinel.pstPrev;
  (void)XPAL_MutexUnLock(&s_stListLock);
  return (pstNode != &s_stSentinel) ? &pstNode->stHead : NULL;
}

const char *MSG_GetFirstModuleName(void)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = s_stSentinel.pstNext;
  (void)XPAL_MutexUnLock(&s_stListLock);
  return (pstNode != &s_stSentinel) ? pstNode->szName : NULL;
}

/* Default module for the calls that take no name. It returns NULL when nothing is attached, and
   those calls pass the NULL on and rely on the ByName variant to reject it. */
const char *msg_NewestName(void)
{
  return MSG_GetFirstModuleName();
}

static const char *MSG_OldestName(void)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = s_stSentinel.pstPrev;
  (void)XPAL_MutexUnLock(&s_stListLock);
  return (pstNode != &s_stSentinel) ? pstNode->szName : NULL;
}

/* Whether a module found by name can take part in an exchange. */
static uint32_t MSG_AttachedStatus(const XpalMsgModuleHead *pstMod)
{
  if (pstMod == NULL) {
    return XPAL_MSG_ERR_NO_MODULE;
  }
  return (pstMod->iRefCount == 0) ? XPAL_MSG_ERR_NOT_ATTACHED : XPAL_MSG_OK;
}

/* Resolves a name to a module that can be used now. The status is computed under the list lock, so
   lookup and count belong to the same moment. *ppstMod is also written when the result is
   NO_MODULE (as NULL) or NOT_ATTACHED (as the unattached head), but it is left untouched for a
   NULL name, so callers must check the return value first. */
uint32_t msg_FindAttached(const char *pszName, XpalMsgModuleHead **ppstMod)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  XpalMsgModuleHead *pstMod = NULL;
  (void)XPAL_MutexLock(&s_stListLock);
  if (msg_NameIs(pszName, XPAL_MSG_DAEMON_NAME)) {
    pstMod = &g_msg_ModuleHead;
  } else {
    MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
    pstMod = (pstNode != NULL) ? &pstNode->stHead : NULL;
  }
  uint32_t uiRet = MSG_AttachedStatus(pstMod);
  (void)XPAL_MutexUnLock(&s_stListLock);
  *ppstMod = pstMod;
  return uiRet;
}

/* More lenient than msg_FindAttached: a NULL or unknown name falls back to the oldest module in
   the list. NO_MODULE is returned only when the list is empty and the name is not the daemon's. */
uint32_t msg_FindSender(const char *pszName, XpalMsgModuleHead **ppstMod)
{
  XpalMsgModuleHead *pstMod = NULL;
  (void)XPAL_MutexLock(&s_stListLock);
  if (pszName != NULL && msg_NameIs(pszName, XPAL_MSG_DAEMON_NAME)) {
    pstMod = &g_msg_ModuleHead;
  } else {
    MsgModuleNode *pstNode = (pszName != NULL) ? MSG_GetModuleListStructByName(pszName) : NULL;
    /* Only a missing node triggers the fallback. A node that is found but has a count of 0 is
       kept, and the caller gets NOT_ATTACHED rather than another module. */
    if (pstNode == NULL && s_stSentinel.pstPrev != &s_stSentinel) {
      pstNode = s_stSentinel.pstPrev;
    }
    pstMod = (pstNode != NULL) ? &pstNode->stHead : NULL;
  }
  uint32_t uiRet = MSG_AttachedStatus(pstMod);
  (void)XPAL_MutexUnLock(&s_stListLock);
  *ppstMod = pstMod;
  return uiRet;
}

/* Gives the position of the named block in the shared block array, or -1 without a mapping, a name
   or a matching block. The lookup covers the shared blocks, not just the modules in this process's
   list. */
int32_t MSG_GetMyProcIndex(const char *pszName)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pstHead == NULL || pszName == NULL) {
    return -1;
  }
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pszName);
  /* Pointer subtraction counts in whole blocks, so a block three places after block 0 yields 3. */
  int32_t iIndex = (pstBlock != NULL) ? (int32_t)(pstBlock - msg_Block(pstHead, 0)) : -1;
  msg_BlocksUnLock();
  return iIndex;
}

/* Any attachment will do for reaching the shared memory. The daemon's mapping is preferred when
   this process has a daemon reference, then the oldest module's; NULL means neither exists. */
XpalMsgShareHead *MSG_GetShmHead(void)
{
  (void)XPAL_MutexLock(&s_stListLock);
  XpalMsgShareHead *pstHead = NULL;
  if (g_msg_ModuleHead.iRefCount != 0) {
    pstHead = g_msg_ModuleHead.pstShareHead;
  } else if (s_stSentinel.pstPrev != &s_stSentinel) {
    pstHead = s_stSentinel.pstPrev->stHead.pstShareHead;
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  return pstHead;
}

/* The daemon's head is a global outside the list, yet its count is changed under the list lock
   because msg_FindAttached, msg_FindSender and MSG_GetShmHead read it there. */
void msg_SetDaemonRef(int32_t iRef)
{
  (void)XPAL_MutexLock(&s_stListLock);
  g_msg_ModuleHead.iRefCount = iRef;
  g_msg_ModuleHead.iPid = (int32_t)XPAL_GetPID();
  (void)XPAL_MutexUnLock(&s_stListLock);
}

/* Compares by identity: 0, meaning a match, only when key and entry are the same pointer. The
   contents of a context are never looked at. */
static int32_t MSG_CompareCtxt(const void *pKey, const void *pData)
{
  return pKey != pData;
}

static void MSG_FreeCtxt(void *pData)
{
  (void)XPAL_MemTypeFreeD(pData, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Fills a head for use but leaves its count at 0. MSG_AddModuleHead raises it to 1 afterwards
   under the list lock, so a node that is already linked is not reported as attached while it is
   half set up. On failure whatever was created here is undone, and the mapping stays with the
   caller. */
uint32_t msg_InitModuleData(XpalMsgModuleHead *pstMod, XpalMsgShareHead *pstHead,
                            XpalMsgProcData *pstBlock)
{
  (void)XPAL_MutexInit(&pstMod->stLock, NULL);
  pstMod->iRefCount = 0;
  pstMod->iHandlerNum = 0;
  pstMod->pstShareHead = pstHead;
  pstMod->pstFirstBlock = msg_Block(pstHead, 0);
  pstMod->pstProcData = pstBlock;
  pstMod->pfnTrace = NULL;
  pstMod->ullDispatchThread = 0;
  if (XPAL_DLinkList_Init(MSG_CompareCtxt, MSG_FreeCtxt, &pstMod->pstCtxtList) != 0) {
    (void)XPAL_MutexDestroy(&pstMod->stLock);
    return XPAL_MSG_ERR_CTXT_LIST;
  }
  /* One handler per MID slot: ppfnHandlers[i] belongs to the MID stored in slot i of the module's
     shared slot table, so both must have uiMidNum entries. */
  uint32_t uiSize = pstHead->uiMidNum * (uint32_t)sizeof(XpalMsgHandler);
  pstMod->ppfnHandlers =
      (XpalMsgHandler *)XPAL_MemTypeMallocS(uiSize, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstMod->ppfnHandlers == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NOMEM, "fail to allocate memory");
    (void)XPAL_DLinkList_Deinit(pstMod->pstCtxtList, 0);
    pstMod->pstCtxtList = NULL;
    (void)XPAL_MutexDestroy(&pstMod->stLock);
    return XPAL_MSG_ERR_NOMEM;
  }
  return XPAL_MSG_OK;
}

/* Releases only the handler table and the context list. The lock and the shared mapping are left
   to the caller. The pointers are cleared so that the context list is not released twice. */
void msg_FreeModuleData(XpalMsgModuleHead *pstMod)
{
  (void)XPAL_MemTypeFreeD(pstMod->ppfnHandlers, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  pstMod->ppfnHandlers = NULL;
  if (pstMod->pstCtxtList != NULL) {
    (void)XPAL_DLinkList_Deinit(pstMod->pstCtxtList, 0);
    pstMod->pstCtxtList = NULL;
  }
}

/* Builds a command entry on the stack and puts it on the given queue, addressed to the daemon.
   Success means only that the entry was queued; callers that need the effect watch the shared
   blocks for it. */
uint32_t msg_SendCmd(int32_t iQueueId, uint32_t uiCmd, const char *pszSender, const char *pszName,
                     uint32_t uiParam1, uint32_t uiParam2)
{
  /* The buffer is eight bytes longer than the length given to XPAL_MsgSnd. It is zeroed so that
     bytes not filled in below do not carry stack contents to the receiver. */
  unsigned char aucEntry[8 + MSG_REG_TEXT_LEN] = {0};
  XpalMsgHeader *pstHdr = (XpalMsgHeader *)aucEntry;
  XpalMsgCmd *pstCmd = (XpalMsgCmd *)(aucEntry + XPAL_MSG_HEADER_LEN);
  pstHdr->ullType = 2;
  msg_CopyName(pstHdr->szSender, pszSender);
  msg_CopyName(pstHdr->szReceiver, XPAL_MSG_DAEMON_NAME);
  pstHdr->uiTotalLen = MSG_CMD_LEN;
  pstCmd->uiCmd = uiCmd;
  msg_CopyName(pstCmd->szName, pszName);
  pstCmd->uiParam1 = uiParam1;
  pstCmd->uiParam2 = uiParam2;
  return (XPAL_MsgSnd(iQueueId, aucEntry, MSG_REG_TEXT_LEN, 0) == 0) ? XPAL_MSG_OK
                                                                     : XPAL_MSG_ERR_QUE_SEND;
}

static int MSG_BlockReady(XpalMsgShareHead *pstHead, const char *pszName, uint32_t uiCapacity,
                          uint32_t uiParam, XpalMsgProcData **ppstBlock)
{
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pszName);
  /* A queue is required only when both uiCapacity and uiParam are nonzero. With 16 and 0 the block
     alone is enough; with 16 and 4 the block must also have an iQueueId other than -1. */
  int bReady = pstBlock != NULL && (uiCapacity == 0 || uiParam == 0 || pstBlock->iQueueId != -1);
  msg_BlocksUnLock();
  if (ppstBlock != NULL) {
    *ppstBlock = pstBlock;
  }
  return bReady;
}

/* Polls the blocks every 10 ms for at most 10 s. */
static XpalMsgProcData *MSG_WaitBlock(XpalMsgShareHead *pstHead, const char *pszName,
                                      uint32_t uiCapacity, uint32_t uiParam)
{
  uint32_t uiStart = XPAL_GetSysRunTime();
  for (;;) {
    XpalMsgProcData *pstBlock = NULL;
    if (MSG_BlockReady(pstHead, pszName, uiCapacity, uiParam, &pstBlock)) {
      return pstBlock;
    }
    uint32_t uiNow = XPAL_GetSysRunTime();
    /* Unsigned subtraction keeps the elapsed time right when the counter wraps: a start of
       0xFFFFFFF0 and a current value of 0x10 give 32. The block is tested before the clock, so it
       is checked at least once. */
    if (uiNow - uiStart >= MSG_ATTACH_WAIT_MS) {
      return NULL;
    }
    (void)XPAL_SleepMs(MSG_POLL_MS);
  }
}

/* Under the list lock: unlinks and frees a node that holds no attachment. */
static void MSG_DelModuleNode(MsgModuleNode *pstNode)
{
  if (pstNode == NULL) {
    return;
  }
  pstNode->pstPrev->pstNext = pstNode->pstNext;
  pstNode->pstNext->pstPrev = pstNode->pstPrev;
  (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Drops a module from this process whatever its reference count and without sending the daemon a
   detach command. A node with a count of 0 holds no module data or mapping, so it is only unlinked
   and freed. */
uint32_t MSG_DelModuleHead(const char *pszName)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
  if (pstNode != NULL && pstNode->stHead.iRefCount != 0) {
    /* The node takes what it holds; the daemon keeps the module's block. */
    msg_FreeModuleData(&pstNode->stHead);
    (void)keb_MSG_ShmDt(pstNode->stHead.pstShareHead);
    (void)XPAL_MutexDestroy(&pstNode->stHead.stLock);
  }
  MSG_DelModuleNode(pstNode);
  (void)XPAL_MutexUnLock(&s_stListLock);
  return (pstNode != NULL) ? XPAL_MSG_OK : XPAL_MSG_ERR_NO_MODULE;
}

/* A node whose block the daemon gave to another name (or cleared) is stale. */
static void MSG_DropStale(MsgModuleNode *pstNode)
{
  XpalMsgModuleHead *pstMod = &pstNode->stHead;
  if (pstMod->iRefCount == 0 || pstMod->pstProcData == NULL) {
    return;
  }
  /* The blocks lock is taken here while the caller holds the list lock. Code that needs both must
     keep this order, or two threads could block each other. */
  msg_BlocksLock();
  int bStale = !msg_NameIs(pstMod->pstProcData->szName, pstNode->szName);
  msg_BlocksUnLock();
  if (bStale) {
    /* Zeroing the head brings the count to 0, so MSG_InitLocked treats the module as a first
       attach and reuses the node. The node's szName lies outside the head and survives. */
    msg_FreeModuleData(pstMod);
    (void)keb_MSG_ShmDt(pstMod->pstShareHead);
    (void)memset_s(pstMod, sizeof(*pstMod), 0, sizeof(*pstMod));
  }
}

/* Maps the shared memory for a name that this process does not hold yet. On success the caller
   owns the mapping and must detach it on any later failure. */
static uint32_t MSG_AttachFirst(const char *pszName, XpalMsgShareHead **ppstHead)
{
  int32_t iId = keb_MSG_ShmGet(MSG_SHM_KEY, 0, 0x380);
  if (iId < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_SHM_GET, "fail to get the shared memory");
    return XPAL_MSG_ERR_SHM_GET;
  }
  XpalMsgShareHead *pstHead = (XpalMsgShareHead *)keb_MSG_ShmAt(iId, NULL, 0);
  if (pstHead == NULL) {
    return XPAL_MSG_ERR_SHM_AT;
  }
  /* A block that already carries this name belongs to some other attachment, so the request is
     refused instead of sharing it. XPAL_MSG_ForciblyInit asks the daemon to remove such a block
     first. */
  if (msg_LookupBlock(pstHead, pszName, NULL, NULL)) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_EXISTS, "appname is existed");
    (void)keb_MSG_ShmDt(pstHead);
    return XPAL_MSG_ERR_EXISTS;
  }
  *ppstHead = pstHead;
  return XPAL_MSG_OK;
}

/* Links a new node for an attachment the daemon confirmed. */
uint32_t MSG_AddModuleHead(const char *pszName, XpalMsgShareHead *pstHead,
                           XpalMsgProcData *pstBlock, MsgModuleNode *pstOld)
{
  MsgModuleNode *pstNode = pstOld;
  if (pstNode == NULL) {
    pstNode = (MsgModuleNode *)XPAL_MemTypeMallocS((uint32_t)sizeof(MsgModuleNode), 0,
                                                   XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    if (pstNode == NULL) {
      return XPAL_MSG_ERR_NOMEM;
    }
    msg_CopyName(pstNode->szName, pszName);
  }
  uint32_t uiRet = msg_InitModuleData(&pstNode->stHead, pstHead, pstBlock);
  if (uiRet != XPAL_MSG_OK) {
    /* Only a node allocated here is freed. A reused one is still linked, and the caller removes it
       through MSG_RemoveUnattached. */
    if (pstOld == NULL) {
      (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    }
    return uiRet;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  pstNode->stHead.iRefCount = 1;
  pstNode->stHead.iPid = (int32_t)XPAL_GetPID();
  /* A reused node keeps its old place in the list, so attaching it again does not make it the
     newest module. */
  if (pstOld == NULL) {
    pstNode->pstNext = s_stSentinel.pstNext;
    pstNode->pstPrev = &s_stSentinel;
    s_stSentinel.pstNext->pstPrev = pstNode;
    s_stSentinel.pstNext = pstNode;
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  return XPAL_MSG_OK;
}

static void MSG_RemoveUnattached(const char *pszName)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
  if (pstNode != NULL && pstNode->stHead.iRefCount == 0) {
    MSG_DelModuleNode(pstNode);
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
}

/* Runs under s_stAttachLock. A first attach maps the memory, registers with the daemon, waits for
   the block and then links a node. A repeat attach just raises the count, unless it asks for a
   queue the block does not have yet; then it registers again and waits. A repeat attach that fails
   leaves the count as it was. */
static uint32_t MSG_InitLocked(const char *pszName, uint32_t uiCapacity, uint32_t uiParam)
{
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
  if (pstNode != NULL) {
    MSG_DropStale(pstNode);
  }
  int32_t iRef = (pstNode != NULL) ? pstNode->stHead.iRefCount : 0;
  XpalMsgShareHead *pstHead = (iRef > 0) ? pstNode->stHead.pstShareHead : NULL;
  (void)XPAL_MutexUnLock(&s_stListLock);

  if (iRef == 0) {
    uint32_t uiRet = MSG_AttachFirst(pszName, &pstHead);
    if (uiRet != XPAL_MSG_OK) {
      /* A stale node emptied by MSG_DropStale may still be linked with a count of 0, and it must
         not outlive a failed attach. */
      MSG_RemoveUnattached(pszName);
      return uiRet;
    }
  } else if (MSG_BlockReady(pstHead, pszName, uiCapacity, uiParam, NULL)) {
    (void)XPAL_MutexLock(&s_stListLock);
    pstNode->stHead.iRefCount++;
    (void)XPAL_MutexUnLock(&s_stListLock);
    return XPAL_MSG_OK;
  }

  if (msg_SendCmd(msg_DaemonQueue(pstHead), XPAL_MSG_CMD_REGISTER, pszName, pszName, uiCapacity,
                  uiParam) != XPAL_MSG_OK) {
    if (iRef == 0) {
      (void)keb_MSG_ShmDt(pstHead);
      MSG_RemoveUnattached(pszName);
    }
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_SEND, "msgsnd failed!\n");
    return XPAL_MSG_ERR_QUE_SEND;
  }

  XpalMsgProcData *pstBlock = MSG_WaitBlock(pstHead, pszName, uiCapacity, uiParam);
  /* The module was already set up by an earlier attach, so only the count grows and the existing
     handlers and contexts stay. */
  if (pstBlock != NULL && iRef > 0) {
    (void)XPAL_MutexLock(&s_stListLock);
    pstNode->stHead.iRefCount++;
    (void)XPAL_MutexUnLock(&s_stListLock);
    return XPAL_MSG_OK;
  }
  if (pstBlock == NULL) {
    if (iRef == 0) {
      (void)keb_MSG_ShmDt(pstHead);
      (void)msg_SendCmd(msg_DaemonQueue(pstHead), XPAL_MSG_CMD_DETACH, pszName, pszName, 0, 0);
      MSG_RemoveUnattached(pszName);
    }
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_CREATE, "time is out,fail to creat queue");
    return XPAL_MSG_ERR_QUE_CREATE;
  }
  /* Here pstNode is either NULL or a node whose count is 0, and in the second case it is filled
     again instead of allocating a new one. */
  uint32_t uiRet = MSG_AddModuleHead(pszName, pstHead, pstBlock, pstNode);
  if (uiRet != XPAL_MSG_OK) {
    (void)msg_SendCmd(msg_DaemonQueue(pstHead), XPAL_MSG_CMD_DETACH, pszName, pszName, 0, 0);
    (void)keb_MSG_ShmDt(pstHead);
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_INIT_DATA, "fail to init global data of process");
    MSG_RemoveUnattached(pszName);
    return XPAL_MSG_ERR_INIT_DATA;
  }
  return XPAL_MSG_OK;
}

/* Each successful call adds one reference and needs a matching XPAL_MSG_DestroyByName. The attach
   lock is held throughout, including the wait for the daemon, so a second attach or detach can be
   delayed by that wait. */
uint32_t XPAL_MSG_Init(const char *pszName, uint32_t uiCapacity, uint32_t uiParam)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszName)) {
    return XPAL_MSG_ERR_PARAM;
  }
  (void)XPAL_MutexLock(&s_stAttachLock);
  uint32_t uiRet = MSG_InitLocked(pszName, uiCapacity, uiParam);
  (void)XPAL_MutexUnLock(&s_stAttachLock);
  return uiRet;
}

/* Attaches and also reports the queue id. The id can be -1 when uiCapacity or uiParam is 0,
   because the attach then does not wait for a queue. If the lookup after the attach fails, the
   reference is not given back. */
uint32_t XPAL_MSG_InitEx(const char *pszName, uint32_t uiCapacity, uint32_t uiParam,
                         int32_t *piQueueId)
{
  uint32_t uiRet = XPAL_MSG_Init(pszName, uiCapacity, uiParam);
  if (uiRet != XPAL_MSG_OK || piQueueId == NULL) {
    return uiRet;
  }
  XpalMsgModuleHead *pstMod = NULL;
  if (msg_FindAttached(pszName, &pstMod) != XPAL_MSG_OK) {
    return XPAL_MSG_ERR_NO_MODULE;
  }
  msg_BlocksLock();
  *piQueueId = pstMod->pstProcData->iQueueId;
  msg_BlocksUnLock();
  return XPAL_MSG_OK;
}

/* Takes over a name that may still be held elsewhere. It attaches under a temporary name, sends
   the daemon a force-detach command for pszName, drops the temporary module and then attaches
   normally. Failures in the middle steps are only logged, and the final XPAL_MSG_Init decides the
   result. */
uint32_t XPAL_MSG_ForciblyInit(const char *pszName, uint32_t uiCapacity, uint32_t uiParam)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszName)) {
    return XPAL_MSG_ERR_PARAM;
  }
  char szTmp[XPAL_MSG_NAME_LEN] = {0};
  /* The process id keeps temporary names of different processes apart: process 1234 uses FD_1234. */
  if (sprintf_s(szTmp, sizeof(szTmp), "%s_%d", "FD", (int)XPAL_GetPID()) < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_PARAM, "sprintf_s fail");
  }
  /* With a queue, so that the daemon's acknowledgement can reach it. */
  if (XPAL_MSG_Init(szTmp, uiCapacity, uiParam) != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_INIT_DATA, "Init Free msg fail");
  }
  XpalMsgCmd stCmd = {XPAL_MSG_CMD_FORCE_DETACH, {0}, 0, 0};
  msg_CopyName(stCmd.szName, pszName);
  if (XPAL_MSG_SynSend(&stCmd, sizeof(stCmd), szTmp, 0, XPAL_MSG_DAEMON_NAME, 0, 3000, NULL) !=
      XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_TIMEOUT, "XPAL_MSG_SynSend fail");
  }
  if (XPAL_MSG_DestroyByName(szTmp) != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_DAEMON, "XPAL_MSG_DestroyByName fail");
  }
  return XPAL_MSG_Init(pszName, uiCapacity, uiParam);
}

/* Ends the last attachment. The count is already 0 and the list lock is not held, so other lookups
   go on during the wait and report this module as not attached. Local resources are released even
   if the daemon does not answer; the caller unlinks and frees the node. */
static void MSG_DetachLast(MsgModuleNode *pstNode)
{
  XpalMsgModuleHead *pstMod = &pstNode->stHead;
  char szBlockName[XPAL_MSG_NAME_LEN] = {0};
  msg_BlocksLock();
  (void)memcpy_s(szBlockName, sizeof(szBlockName), pstMod->pstProcData->szName, XPAL_MSG_NAME_LEN);
  msg_BlocksUnLock();
  /* An empty name means the block has already been cleared, so there is nothing to ask of the
     daemon and the wait is skipped. */
  if (szBlockName[0] != '\0') {
    if (msg_SendCmd(msg_DaemonQueue(pstMod->pstShareHead), XPAL_MSG_CMD_DETACH, pstNode->szName,
                    szBlockName, 0, 0) != XPAL_MSG_OK) {
      MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_QUE_SEND, "fail to send message of destruction");
    } else {
      uint32_t uiStart = XPAL_GetSysRunTime();
      /* The mapping has to stay in place until this loop ends, because the lookup reads the shared
         blocks through it. */
      while (msg_LookupBlock(pstMod->pstShareHead, szBlockName, NULL, NULL)) {
        if (XPAL_GetSysRunTime() - uiStart >= MSG_ATTACH_WAIT_MS) {
          MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_DAEMON, "fail to deal with  message of destruction");
          break;
        }
        (void)XPAL_SleepMs(MSG_POLL_MS);
      }
    }
  }
  if (keb_MSG_ShmDt(pstMod->pstShareHead) != 0) {
    MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_SHM_DT, "fail to deal with MUnMap");
  }
  msg_FreeModuleData(pstMod);
  (void)XPAL_MutexDestroy(&pstMod->stLock);
}

/* Gives back one reference, and only the call that brings the count to 0 detaches. With a count of
   2 the first call just lowers it to 1. A missing node and a node with no references give
   different errors. */
uint32_t XPAL_MSG_DestroyByName(const char *pszName)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  (void)XPAL_MutexLock(&s_stAttachLock);
  (void)XPAL_MutexLock(&s_stListLock);
  MsgModuleNode *pstNode = MSG_GetModuleListStructByName(pszName);
  uint32_t uiRet = XPAL_MSG_OK;
  int bLast = 0;
  if (pstNode == NULL) {
    uiRet = XPAL_MSG_ERR_NO_MODULE;
  } else if (pstNode->stHead.iRefCount == 0) {
    uiRet = XPAL_MSG_ERR_NOT_ATTACHED;
  } else {
    bLast = (--pstNode->stHead.iRefCount == 0);
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  if (bLast) {
    /* The attach lock stays held from here until the node is freed, so XPAL_MSG_Init cannot pick
       up the node while it is being torn down. */
    MSG_DetachLast(pstNode);
    (void)XPAL_MutexLock(&s_stListLock);
    MSG_DelModuleNode(pstNode);
    (void)XPAL_MutexUnLock(&s_stListLock);
  }
  (void)XPAL_MutexUnLock(&s_stAttachLock);
  return uiRet;
}

/* Detaches the newest module, so repeated calls work backwards through the list. With an empty
   list the name is NULL and the result is XPAL_MSG_ERR_NULL. */
uint32_t XPAL_MSG_Destroy(void)
{
  return XPAL_MSG_DestroyByName(msg_NewestName());
}

/* Linear search that returns the slot index or -1. The acquire load pairs with the release stores
   made when a MID is registered or removed. */
int32_t msg_MidSlot(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock, uint32_t uiMid)
{
  const uint32_t *puiSlots = msg_MidSlots(pstHead, pstBlock);
  for (uint32_t i = 0; i < pstHead->uiMidNum; i++) {
    if (__atomic_load_n(&puiSlots[i], __ATOMIC_ACQUIRE) == uiMid) {
      return (int32_t)i;
    }
  }
  return -1;
}

/* Binds a handler to a MID. A MID that already has a slot keeps it and only its handler is
   replaced, so iHandlerNum does not grow. The module must be attached before the other arguments
   are even examined. */
uint32_t XPAL_MSG_RegisterMIDByName(const char *pszName, uint32_t uiMid, XpalMsgHandler pfnHandler)
{
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = msg_FindAttached(pszName, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (pfnHandler == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (uiMid > XPAL_MSG_MAX_MID) {
    return XPAL_MSG_ERR_PARAM;
  }
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  uint32_t *puiSlots = msg_MidSlots(pstHead, pstMod->pstProcData);
  (void)XPAL_MutexLock(&pstMod->stLock);
  int32_t iSlot = msg_MidSlot(pstHead, pstMod->pstProcData, uiMid);
  if (iSlot < 0) {
    /* Slot 0 is set aside for MID 0, and (uint32_t)-1 marks a free slot. If slots 0 and 1 are both
       free, MID 7 goes to slot 1 and leaves slot 0 alone, so MID 7 can fail with NO_MID_SLOT
       although slot 0 is empty. */
    for (uint32_t i = (uiMid == 0) ? 0 : 1; i < pstHead->uiMidNum; i++) {
      if (puiSlots[i] == (uint32_t)-1) {
        iSlot = (int32_t)i;
        __atomic_store_n(&puiSlots[i], uiMid, __ATOMIC_RELEASE);
        pstMod->iHandlerNum++;
        break;
      }
    }
  }
  if (iSlot >= 0) {
    pstMod->ppfnHandlers[iSlot] = pfnHandler;
  }
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  if (iSlot < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NO_MID_SLOT, "fail to find idle block");
    return XPAL_MSG_ERR_NO_MID_SLOT;
  }
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSG_RegisterMID(uint32_t uiMid, XpalMsgHandler pfnHandler)
{
  return XPAL_MSG_RegisterMIDByName(msg_NewestName(), uiMid, pfnHandler);
}

/* Clears the slot's member bit in this module's words of every group. */
static void MSG_ClearGroupBits(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock,
                               uint32_t uiSlot)
{
  uint32_t uiIndex = (uint32_t)(pstBlock - msg_Block(pstHead, 0));
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  for (uint32_t g = 0; g < pstHead->uiGroupNum; g++) {
    uint32_t *puiBits = msg_BlockBits(pstHead, msg_Group(pstHead, g), uiIndex);
    /* Each slot has one bit in 32-bit words: slot 37 is bit 5 of word 1. */
    puiBits[uiSlot / 32u] &= ~(1u << (uiSlot % 32u));
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
}

/* Undoes a registration in steps: the statistics entry, the slot, the handler, and last the group
   membership. The daemon's module is refused, and a NULL name gives NOT_ATTACHED here, not
   XPAL_MSG_ERR_NULL as on registration. */
uint32_t XPAL_MSG_UnRegMIDByName(const char *pszName, uint32_t uiMid)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NOT_ATTACHED;
  }
  if (msg_NameIs(pszName, XPAL_MSG_DAEMON_NAME)) {
    return XPAL_MSG_ERR_NO_MODULE;
  }
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = msg_FindAttached(pszName, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (uiMid > XPAL_MSG_MAX_MID) {
    return XPAL_MSG_ERR_PARAM;
  }
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  XpalMsgProcData *pstBlock = pstMod->pstProcData;
  uint32_t *puiSlots = msg_MidSlots(pstHead, pstBlock);
  uint32_t *puiStatOffs = msg_StatOffs(pstHead, pstBlock);
  (void)XPAL_MutexLock(&pstMod->stLock);
  int32_t iSlot = msg_MidSlot(pstHead, pstBlock, uiMid);
  if (iSlot >= 0) {
    /* The blocks lock is nested inside the module's stLock and covers the statistics entry, its
       offset and the flag, so that they change together. */
    msg_BlocksLock();
    uint32_t uiStatOff = puiStatOffs[iSlot];
    if (uiStatOff != 0) {
      XpalMsgStat *pstStat = (XpalMsgStat *)MSG_AT(pstHead, uiStatOff);
      pstStat->uiOwnerOff = 0;
      pstStat->uiMid = 0;
      puiStatOffs[iSlot] = 0;
    }
    /* The block's statistics flag covers all of its slots, so it is cleared only once no slot has
       an entry left. */
    int bAnyStat = 0;
    for (uint32_t i = 0; i < pstHead->uiMidNum; i++) {
      bAnyStat |= (puiStatOffs[i] != 0);
    }
    if (!bAnyStat) {
      __atomic_fetch_and(&pstBlock->uiFlags, ~MSG_BLOCK_STAT, __ATOMIC_ACQ_REL);
    }
    msg_BlocksUnLock();
    __atomic_store_n(&puiSlots[iSlot], (uint32_t)-1, __ATOMIC_RELEASE);
    pstMod->ppfnHandlers[iSlot] = NULL;
    pstMod->iHandlerNum--;
  }
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  if (iSlot < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NO_MID, "cann't find the ulMID in the shared memory");
    return XPAL_MSG_ERR_NO_MID;
  }
  /* Group bits are indexed by slot, not by MID. Left set, they would make the next MID placed in
     this slot a member of the old groups. The group lock is taken only after stLock has been
     released. */
  MSG_ClearGroupBits(pstHead, pstBlock, (uint32_t)iSlot);
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSG_UnRegMID(uint32_t uiMid)
{
  return XPAL_MSG_UnRegMIDByName(msg_NewestName(), uiMid);
}

/* Shared by the four trace calls. A module has a single trace handler, so registering again
   replaces the previous one, and removing it when none is set still succeeds. */
static uint32_t MSG_SetTrace(const char *pszName, XpalMsgHandler pfnHandler, int bRegister)
{
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = msg_FindAttached(pszName, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (bRegister && pfnHandler == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  (void)XPAL_MutexLock(&pstMod->stLock);
  pstMod->pfnTrace = bRegister ? pfnHandler : NULL;
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSG_RegisterTraceByName(const char *pszName, XpalMsgHandler pfnHandler)
{
  return MSG_SetTrace(pszName, pfnHandler, 1);
}

uint32_t XPAL_MSG_RegisterTrace(XpalMsgHandler pfnHandler)
{
  return MSG_SetTrace(msg_NewestName(), pfnHandler, 1);
}

uint32_t XPAL_MSG_UnRegTraceByName(const char *pszName)
{
  return MSG_SetTrace(pszName, NULL, 0);
}

uint32_t XPAL_MSG_UnRegTrace(void)
{
  return MSG_SetTrace(msg_NewestName(), NULL, 0);
}

/* Reports the daemon's name if this process holds a daemon reference, otherwise the oldest
   module's name. No buffer size is passed, so the caller's buffer must have room for whatever
   msg_CopyName writes. */
uint32_t XPAL_MSG_GetAppName(char *pszName)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  /* The flag is read under the lock, which is released before MSG_OldestName because that function
     takes the same lock itself. */
  int bDaemon = g_msg_ModuleHead.iRefCount != 0;
  (void)XPAL_MutexUnLock(&s_stListLock);
  const char *pszSrc = bDaemon ? XPAL_MSG_DAEMON_NAME : MSG_OldestName();
  if (pszSrc == NULL) {
    return XPAL_MSG_ERR_NOT_ATTACHED;
  }
  msg_CopyName(pszName, pszSrc);
  return XPAL_MSG_OK;
}
