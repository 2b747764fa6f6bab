/* The bus daemon "msg": the shared head, the daemon's queue and dispatch
 * loop, module registration and detach, the quit request and the
 * configuration. */
#include <stdio.h>
#include <stddef.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_process.h"

static uint32_t MSG_MsgProc(XpalMsgCtxt *pstCtxt);

#define MSG_MONITOR_MIN_MS 15000u

/* By index: 0 module blocks, 1 MID slots per block, 2 groups, 3 trace records, 4 statistics
   records, 5 byte capacity of the daemon's queue, 6 the second parameter kept in the daemon's
   block, 7 listen groups, 8 members per listen group. The length and the layout are both computed
   from it, so it must not change between the two. */
uint32_t g_msg_Config[XPAL_MSG_CONFIG_NUM] = {16, 16, 12, 16, 32, 16384, 1024, 16, 10, 60000};
XpalMsgModuleHead g_msg_ModuleHead;
volatile int32_t g_msg_QuitFlag;
volatile int32_t g_msg_msgp_runing;
int32_t g_msg_ShmID = -1;

static XpalMutex s_stInitLock = XPAL_MUTEX_INITIALIZER;
/* Set by MSGP_IsInit and not cleared again, so the daemon can be started at most once per process. */
static int32_t s_iInited;

/* Writes the record sizes out as numbers, whereas MSGP_InitShmHead uses sizeof, so a change to a
   shared record must be made here as well or the areas outgrow the segment. The default
   configuration gives 360 + 640 + 1792 + 192 + 2432 + 5056 = 10472 bytes. */
uint32_t MSGP_GetSharedMemLen(void)
{
  const uint32_t *c = g_msg_Config;
  /* One bit per MID, rounded up to whole words: 16 MIDs need 1 word, 33 need 2. */
  uint32_t uiWords = (c[1] + 31u) / 32u;
  return 360u + c[3] * 40u + c[4] * 56u + c[2] * 16u + (c[8] * 12u + 32u) * c[7] +
         (c[1] * 8u + (c[3] + c[2] * uiWords) * 4u + 76u) * c[0];
}

/* Lays the areas end to end and stores each one's start, as an offset from the head, before uiOff
   moves past it. The order is blocks, statistics, MID tables, trace slots, trace records, groups,
   apps and listen groups. Only the head's own words are written here; MSGP_InitAreas fills the
   areas. */
void MSGP_InitShmHead(XpalMsgShareHead *pstHead, uint32_t uiSize)
{
  const uint32_t *c = g_msg_Config;
  uint32_t uiOff = MSG_BLOCK_OFFSET;
  pstHead->uiSize = uiSize;
  pstHead->uiBlockNum = c[0];
  pstHead->uiBlockOff = uiOff;
  uiOff += c[0] * (uint32_t)sizeof(XpalMsgProcData);
  pstHead->uiMidNum = c[1];
  pstHead->uiStatNum = c[4];
  pstHead->uiStatOff = uiOff;
  uiOff += c[4] * (uint32_t)sizeof(XpalMsgStat);
  pstHead->uiMidOff = uiOff;
  uiOff += c[0] * c[1] * 8u;
  pstHead->uiTraceNum = c[3];
  pstHead->uiTraceSlotOff = uiOff;
  uiOff += c[0] * c[3] * 4u;
  pstHead->uiTraceOff = uiOff;
  uiOff += c[3] * (uint32_t)sizeof(XpalMsgTrace);
  pstHead->uiGroupNum = c[2];
  pstHead->uiGroupOff = uiOff;
  /* The group area holds its mutex, then the group records, then one MID bitmap for each pair of
     group and block. */
  uiOff += (uint32_t)sizeof(XpalMutex) + c[2] * (uint32_t)sizeof(XpalMsgGroup) +
           c[2] * c[0] * ((c[1] + 31u) / 32u) * 4u;
  pstHead->uiAppOff = uiOff;
  uiOff += (uint32_t)sizeof(XpalMutex) + c[0] * (uint32_t)sizeof(XpalMsgApp);
  pstHead->uiListenOff = uiOff;
  pstHead->uiListenNum = c[7];
  pstHead->uiListenMembers = c[8];
  pstHead->uiMsgId = 0;
}

/* Lays out the areas: locks, bitmap offsets, empty blocks and MID slots. */
static void MSGP_InitAreas(XpalMsgShareHead *pstHead)
{
  (void)XPAL_MutexInit(&pstHead->stLock, NULL);
  (void)XPAL_MutexInit(msg_GroupLock(pstHead), NULL);
  (void)XPAL_MutexInit(msg_AppLock(pstHead), NULL);
  (void)XPAL_MutexInit(msg_ListenLock(pstHead), NULL);
  uint32_t uiWords = msg_BitmapWords(pstHead);
  uint32_t uiBitmaps = pstHead->uiGroupOff + (uint32_t)sizeof(XpalMutex) +
                       pstHead->uiGroupNum * (uint32_t)sizeof(XpalMsgGroup);
  for (uint32_t g = 0; g < pstHead->uiGroupNum; g++) {
    /* With 16 blocks and 1 word per bitmap a group's bitmaps take 64 bytes, so those of group 3
       start 192 bytes into the bitmaps. */
    msg_Group(pstHead, g)->uiBitmapOff = uiBitmaps + g * pstHead->uiBlockNum * uiWords * 4u;
  }
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    XpalMsgProcData *pstBlock = msg_Block(pstHead, i);
    /* The cleared memory would read as queue 0, which counts as a valid id, so "no queue" has to
       be written as -1. */
    pstBlock->iQueueId = -1;
    /* A block's MID table is two arrays, all statistics offsets and then all MID slots, not pairs.
       With 16 MIDs, block 2 has its offsets at uiMidOff + 256 and its slots at uiMidOff + 320. */
    pstBlock->uiStatOffOff = pstHead->uiMidOff + i * pstHead->uiMidNum * 8u;
    pstBlock->uiMidSlotOff = pstBlock->uiStatOffOff + pstHead->uiMidNum * 4u;
    pstBlock->uiTraceSlotOff = pstHead->uiTraceSlotOff + i * pstHead->uiTraceNum * 4u;
    uint32_t *puiMids = msg_MidSlots(pstHead, pstBlock);
    for (uint32_t s = 0; s < pstHead->uiMidNum; s++) {
      /* 0 cannot mean empty here, because MID 0 is the daemon's command MID. */
      puiMids[s] = (uint32_t)-1;
    }
    msg_App(pstHead, i)->iQueueId = -1;
  }
  for (uint32_t l = 0; l < pstHead->uiListenNum; l++) {
    msg_Listen(pstHead, l)->iQueueId = -1;
  }
}

XpalMsgShareHead *MSGP_GetShareHead(uint32_t uiSize)
{
  g_msg_ShmID = keb_MSG_ShmGet(MSG_SHM_KEY, uiSize, 0);
  return (g_msg_ShmID < 0) ? NULL : (XpalMsgShareHead *)keb_MSG_ShmAt(g_msg_ShmID, NULL, 0);
}

uint32_t MSGP_ReleaseShareHead(XpalMsgShareHead *pstHead)
{
  if (pstHead == NULL) {
    return XPAL_MSG_OK;
  }
  (void)keb_MSG_ShmDt(pstHead);
  (void)keb_MSG_ShmCtl(MSG_SHM_KEY, 0, NULL);
  return XPAL_MSG_OK;
}

int32_t MSGP_IsInit(void)
{
  (void)XPAL_MutexLock(&s_stInitLock);
  int32_t iWas = s_iInited;
  s_iInited = 1;
  (void)XPAL_MutexUnLock(&s_stInitLock);
  return iWas;
}

/* Creates a queue with the byte capacity; -1 on failure (logged). */
static int32_t msg_CreateQueue(uint32_t uiCapacity, const char *pszCreateFail,
                               const char *pszSetFail)
{
  int32_t iQueueId = XPAL_MsgGet(0, MSG_QUEUE_FLAGS);
  if (iQueueId < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_CREATE, pszCreateFail);
    return -1;
  }
  XpalMsqidDs stStatus = {0};
  /* The status is read first so that the write changes nothing but the capacity; the comma
     expression sets it between the two calls. If either call fails, the new queue is removed
     again. */
  if (XPAL_MsgCtl(iQueueId, XPAL_IPC_STAT, &stStatus) != 0 ||
      (stStatus.ullQBytes = uiCapacity, XPAL_MsgCtl(iQueueId, XPAL_IPC_SET, &stStatus) != 0)) {
    (void)XPAL_MsgCtl(iQueueId, XPAL_IPC_RMID, NULL);
    MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_QUE_CTL, pszSetFail);
    /* Differs from -1 so that MSGP_Init can report a control error instead of a creation error;
       callers that only need to know about failure test for a negative id. */
    return -2;
  }
  return iQueueId;
}

/* Builds the daemon's state in dependent steps: segment, head, areas, queue, block 0, module
   record. A failure in a later step removes the queue, if there is one, and releases the head
   before returning. */
static uint32_t MSGP_Init(void)
{
  if (MSGP_IsInit()) {
    MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_DAEMON_INIT, "MSGP IS ALEARY INIT");
    return XPAL_MSG_ERR_DAEMON_INIT;
  }
  g_msg_QuitFlag = 0;
  int32_t iRet = keb_MSG_ShmInit();
  if (iRet != 0) {
    return (uint32_t)iRet;
  }
  uint32_t uiSize = MSGP_GetSharedMemLen();
  XpalMsgShareHead *pstHead = MSGP_GetShareHead(uiSize);
  if (pstHead == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_SHM_GET, "fail to open the shared memory");
    return XPAL_MSG_ERR_SHM_GET;
  }
  (void)memset_s(pstHead, uiSize, 0, uiSize);
  /* Must run before MSGP_InitAreas, which finds every area through the offsets and counts stored
     here. */
  MSGP_InitShmHead(pstHead, uiSize);
  MSGP_InitAreas(pstHead);
  int32_t iQueueId = msg_CreateQueue(g_msg_Config[5], "fail to create the message queue of msg",
                                     "fail to set of the ulLength of the message queue ");
  if (iQueueId < 0) {
    MSGP_ReleaseShareHead(pstHead);
    return (iQueueId == -1) ? XPAL_MSG_ERR_QUE_CREATE : XPAL_MSG_ERR_QUE_CTL;
  }
  /* Block 0 belongs to the daemon. It is filled in directly because no daemon is running yet to
     serve a register command. */
  XpalMsgProcData *pstBlock = msg_Block(pstHead, 0);
  msg_BlocksLock();
  msg_CopyName(pstBlock->szName, XPAL_MSG_DAEMON_NAME);
  pstBlock->iQueueId = iQueueId;
  pstBlock->uiMidNum = g_msg_Config[1];
  pstBlock->uiParam1 = g_msg_Config[5];
  pstBlock->uiParam2 = g_msg_Config[6];
  msg_BlocksUnLock();
  if (msg_InitModuleData(&g_msg_ModuleHead, pstHead, pstBlock) != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_INIT_DATA, "fail to init global data of process");
    (void)XPAL_MsgCtl(iQueueId, XPAL_IPC_RMID, NULL);
    MSGP_ReleaseShareHead(pstHead);
    return XPAL_MSG_ERR_INIT_DATA;
  }
  return XPAL_MSG_OK;
}

/* Removes the queues of all blocks, the daemon's own included, and then those of the app records.
   A failed removal is logged and does not stop the loop. The two locks are taken one after the
   other, not nested. */
static void MSGP_DeleteQueues(XpalMsgShareHead *pstHead)
{
  msg_BlocksLock();
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    XpalMsgProcData *pstBlock = msg_Block(pstHead, i);
    if (pstBlock->iQueueId != -1 && XPAL_MsgCtl(pstBlock->iQueueId, XPAL_IPC_RMID, NULL) != 0) {
      MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_QUE_DELETE, "fail to delete the message queue");
    }
  }
  msg_BlocksUnLock();
  (void)XPAL_MutexLock(msg_AppLock(pstHead));
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    XpalMsgApp *pstApp = msg_App(pstHead, i);
    if (pstApp->iQueueId != -1 && XPAL_MsgCtl(pstApp->iQueueId, XPAL_IPC_RMID, NULL) != 0) {
      MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_QUE_DELETE,
              "fail to delete the message queue of pExtraApp");
    }
  }
  (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
}

/* Runs the daemon on the calling thread and returns only after a quit command, or at once when
   MSGP_Init fails. */
uint32_t XPAL_MSGP_Main(void)
{
  uint32_t uiRet = MSGP_Init();
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  msg_SetDaemonRef(1);
  uiRet = MsgMonitorMsgQInit();
  /* Not fatal: the bus goes on without the queue monitor. */
  if (uiRet != XPAL_MSG_OK) {
    (void)printf("MsgMonitorMsgQInit err=%x\r\n", uiRet);
  }
  (void)XPAL_MSG_RegisterMIDByName(XPAL_MSG_DAEMON_NAME, 0, MSG_MsgProc);
  /* Raised only now, so that whoever sees the flag finds the queue in place and the registration
     of the command handler already attempted. */
  __atomic_store_n(&g_msg_msgp_runing, 1, __ATOMIC_RELEASE);
  /* Mode 0 waits for a message, so raising the flag alone would not wake the loop. Quitting
     therefore arrives as a message, whose handler sets the flag before the next test. */
  while (__atomic_load_n(&g_msg_QuitFlag, __ATOMIC_ACQUIRE) == 0) {
    (void)XPAL_MSG_GetAndDispatchByName(XPAL_MSG_DAEMON_NAME, 0);
  }
  MsgMonitorMsgQUninit();
  /* Fetched before msg_FreeModuleData gives up the module record that holds it. */
  XpalMsgShareHead *pstHead = g_msg_ModuleHead.pstShareHead;
  MSGP_DeleteQueues(pstHead);
  /* The daemon's reference goes before the head is released, and the queues were deleted earlier
     because their ids are stored in that head. */
  msg_SetDaemonRef(0);
  (void)MSGP_ReleaseShareHead(pstHead);
  msg_FreeModuleData(&g_msg_ModuleHead);
  /* Cleared last, so XPAL_MSGSetMaxConfigArray keeps refusing new sizes until the head built from
     the old ones is gone. */
  __atomic_store_n(&g_msg_msgp_runing, 0, __ATOMIC_RELEASE);
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSGP_IsRuning(void)
{
  return __atomic_load_n(&g_msg_msgp_runing, __ATOMIC_ACQUIRE) != 0;
}

uint32_t XPAL_MSGP_Uninit(void)
{
  int32_t iId = keb_MSG_ShmGet(MSG_SHM_KEY, 0, 0x380);
  if (iId < 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_SHM_GET, "MSG_GetShmHead error!\n");
    return XPAL_MSG_ERR_SHM_GET;
  }
  XpalMsgShareHead *pstHead = (XpalMsgShareHead *)keb_MSG_ShmAt(iId, NULL, 0);
  if (pstHead == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_SHM_AT, "MSG_GetShmHead error!\n");
    return XPAL_MSG_ERR_SHM_AT;
  }
  int32_t iQueueId = -1;
  /* Copies the queue id out, so the head can be detached before the command is sent. */
  int bFound = msg_LookupBlock(pstHead, XPAL_MSG_DAEMON_NAME, &iQueueId, NULL);
  (void)keb_MSG_ShmDt(pstHead);
  if (!bFound || iQueueId == -1) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_DAEMON, "MSG_GetMsgpMsqID error!\n");
    return XPAL_MSG_ERR_DAEMON;
  }
  if (msg_SendCmd(iQueueId, XPAL_MSG_CMD_QUIT, "tmp_mc", "tmp_mc", 0, 0) != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_COPY, "XPAL_MsgSnd error!\n");
    return XPAL_MSG_ERR_COPY;
  }
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSGSetMaxConfigArray(const uint32_t *puiConfig)
{
  /* A null array and a running daemon give the same result, 1, and leave the configuration as it
     was. */
  if (puiConfig == NULL || XPAL_MSGP_IsRuning()) {
    return 1;
  }
  (void)memcpy_s(g_msg_Config, sizeof(g_msg_Config), puiConfig, sizeof(g_msg_Config));
  return 0;
}

/* Register (command 0): a block for the name, with a queue when both
 * parameters are given. */
static void MSG_Register(XpalMsgShareHead *pstHead, const XpalMsgCmd *pstCmd)
{
  char szName[XPAL_MSG_NAME_LEN];
  msg_CopyName(szName, pstCmd->szName);
  msg_BlocksLock();
  /* A name that already has a block gets the same one again; otherwise the first block with an
     empty name is taken. */
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, szName);
  for (uint32_t i = 0; pstBlock == NULL && i < pstHead->uiBlockNum; i++) {
    if (msg_Block(pstHead, i)->szName[0] == '\0') {
      pstBlock = msg_Block(pstHead, i);
    }
  }
  msg_BlocksUnLock();
  /* Failures in this function are only logged; it sends nothing back to the module that asked. */
  if (pstBlock == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NO_BLOCK, "no idle block");
    return;
  }
  int32_t iQueueId = -1;
  (void)XPAL_MutexLock(msg_AppLock(pstHead));
  XpalMsgApp *pstApp = NULL;
  for (uint32_t i = 0; i < pstHead->uiBlockNum && pstApp == NULL; i++) {
    if (msg_NameIs(msg_App(pstHead, i)->szName, szName)) {
      pstApp = msg_App(pstHead, i);
    }
  }
  /* A queue already made for the application of this name is taken over, and the parameters in the
     command do not resize it. */
  if (pstApp != NULL && pstApp->iQueueId != -1) {
    iQueueId = pstApp->iQueueId;
  } else if (pstCmd->uiParam1 != 0 && pstCmd->uiParam2 != 0) {
    iQueueId = msg_CreateQueue(pstCmd->uiParam1, "fail to create the message queue",
                               "fail to set the length of message queue");
    /* Leaves before the block is written, so a newly chosen block keeps its empty name and stays
       free. */
    if (iQueueId < 0) {
      (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
      return;
    }
    if (pstApp != NULL) {
      /* The app record learns the id too, so a later registration under this name finds the queue. */
      pstApp->iQueueId = iQueueId;
    }
    (void)MsgMonitorAddMsgQ(iQueueId, szName);
  }
  (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
  msg_BlocksLock();
  msg_CopyName(pstBlock->szName, szName);
  pstBlock->iQueueId = iQueueId;
  pstBlock->uiMidNum = pstHead->uiMidNum;
  pstBlock->uiParam1 = pstCmd->uiParam1;
  pstBlock->uiParam2 = pstCmd->uiParam2;
  MsgLocateListGroup(pstHead, pstBlock);
  uint32_t *puiSlots = msg_TraceSlots(pstHead, pstBlock);
  for (uint32_t t = 0; t < pstHead->uiTraceNum; t++) {
    XpalMsgTrace *pstTrace = msg_Trace(pstHead, t);
    /* Applies traces that were set before the module registered. A record with target 0 is unused,
       and one with an empty sender matches every module. Slot t belongs to trace t: if trace 3
       matches, slot 3 gets its offset, and 0 means no trace. */
    if (pstTrace->uiTargetOff != 0 &&
        (pstTrace->szSender[0] == '\0' || msg_NameIs(pstTrace->szSender, szName))) {
      puiSlots[t] = MSG_OFF(pstHead, pstTrace);
      __atomic_fetch_or(&pstBlock->uiFlags, MSG_BLOCK_TRACED, __ATOMIC_ACQ_REL);
    }
  }
  msg_BlocksUnLock();
}

/* Under the blocks lock: clears a block and everything that refers to it. */
void msg_DetachBlock(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock)
{
  uint32_t uiOff = MSG_OFF(pstHead, pstBlock);
  /* Pointer subtraction counts records, not bytes: the third block gives 2, which selects its
     bitmap in each group. */
  uint32_t uiIndex = (uint32_t)(pstBlock - msg_Block(pstHead, 0));
  if (pstBlock->iQueueId != -1) {
    (void)MsgMonitorDelMsgQ(pstBlock->iQueueId);
    (void)XPAL_MsgCtl(pstBlock->iQueueId, XPAL_IPC_RMID, NULL);
  }
  (void)XPAL_MutexLock(msg_AppLock(pstHead));
  /* Must run before the block's name and queue id are wiped, since both are compared here. The app
     lock is taken inside the blocks lock; MSG_Register never holds them the other way round, which
     could deadlock. */
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    XpalMsgApp *pstApp = msg_App(pstHead, i);
    if (pstApp->iQueueId == pstBlock->iQueueId && msg_NameIs(pstApp->szName, pstBlock->szName)) {
      pstApp->iQueueId = -1;
    }
  }
  (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
  (void)memset_s(pstBlock->szName, XPAL_MSG_NAME_LEN, 0, XPAL_MSG_NAME_LEN);
  (void)memset_s(pstBlock->szGroup, XPAL_MSG_NAME_LEN, 0, XPAL_MSG_NAME_LEN);
  pstBlock->iQueueId = -1;
  pstBlock->uiParam1 = 0;
  pstBlock->uiParam2 = 0;
  for (uint32_t t = 0; t < pstHead->uiTraceNum; t++) {
    XpalMsgTrace *pstTrace = msg_Trace(pstHead, t);
    /* Zeroing the record also frees it, because a target offset of 0 marks an unused trace. */
    if (pstTrace->uiTargetOff == uiOff) {
      (void)memset_s(pstTrace, sizeof(*pstTrace), 0, sizeof(*pstTrace));
    }
    msg_TraceSlots(pstHead, pstBlock)[t] = 0;
  }
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  for (uint32_t g = 0; g < pstHead->uiGroupNum; g++) {
    /* Takes the module out of every group by clearing its whole bitmap, whatever MIDs it had
       joined with. */
    uint32_t *puiBits = msg_BlockBits(pstHead, msg_Group(pstHead, g), uiIndex);
    for (uint32_t w = 0; w < msg_BitmapWords(pstHead); w++) {
      puiBits[w] = 0;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  for (uint32_t s = 0; s < pstHead->uiStatNum; s++) {
    XpalMsgStat *pstStat = msg_Stat(pstHead, s);
    /* Statistics that belong to other blocks are left alone. */
    if (pstStat->uiOwnerOff == uiOff) {
      (void)memset_s(pstStat, sizeof(*pstStat), 0, sizeof(*pstStat));
    }
  }
  uint32_t *puiStatOffs = msg_StatOffs(pstHead, pstBlock);
  uint32_t *puiMids = msg_MidSlots(pstHead, pstBlock);
  for (uint32_t m = 0; m < pstHead->uiMidNum; m++) {
    puiStatOffs[m] = 0;
    /* The offset is cleared before the slot is released, so a reader that loads the empty slot
       with acquire order also sees offset 0. */
    __atomic_store_n(&puiMids[m], (uint32_t)-1, __ATOMIC_RELEASE);
  }
  __atomic_store_n(&pstBlock->uiFlags, 0, __ATOMIC_RELEASE);
  pstBlock->uiMidNum = 0;
}

static void MSG_Detach(XpalMsgShareHead *pstHead, const XpalMsgCmd *pstCmd)
{
  char szName[XPAL_MSG_NAME_LEN];
  msg_CopyName(szName, pstCmd->szName);
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, szName);
  /* The daemon's own block is never detached: a command naming it is ignored without a log entry,
     whereas an unknown name is logged below. */
  if (pstBlock != NULL && pstBlock != msg_Block(pstHead, 0)) {
    msg_DetachBlock(pstHead, pstBlock);
  }
  msg_BlocksUnLock();
  /* The pointer is only compared with null here; the block itself must not be read once the lock
     is dropped. */
  if (pstBlock == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NO_BLOCK, "cann't find target");
  }
}

static uint32_t MSG_MsgProc(XpalMsgCtxt *pstCtxt)
{
  /* Checked before the copy below, which reads a full command record from the payload whatever its
     real length. */
  if (pstCtxt->uiTotalLen < MSG_CMD_LEN) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_PARAM, "invalid message length");
    return XPAL_MSG_ERR_PARAM;
  }
  XpalMsgCmd stCmd;
  (void)memcpy_s(&stCmd, sizeof(stCmd), XPAL_MSG_CTXT_PAYLOAD(pstCtxt), sizeof(stCmd));
  /* The name comes from the sender and may lack its NUL. Only the local copy is changed, so
     msg_ServeCommand still gets the context as it was received. */
  stCmd.szName[XPAL_MSG_NAME_LEN - 1] = '\0';
  XpalMsgShareHead *pstHead = g_msg_ModuleHead.pstShareHead;
  switch (stCmd.uiCmd) {
    case XPAL_MSG_CMD_REGISTER:
      MSG_Register(pstHead, &stCmd);
      break;
    case XPAL_MSG_CMD_DETACH:
    case XPAL_MSG_CMD_FORCE_DETACH:
      MSG_Detach(pstHead, &stCmd);
      break;
    case XPAL_MSG_CMD_QUIT:
      /* Only asks for the end: the teardown runs in XPAL_MSGP_Main once this dispatch has
         returned, not inside the handler. */
      __atomic_store_n(&g_msg_QuitFlag, 1, __ATOMIC_RELEASE);
      break;
    default:
      /* Gets the context as well as the command, since the record alone does not say who sent it. */
      msg_ServeCommand(pstCtxt, &stCmd);
      break;
  }
  return XPAL_MSG_OK;
}
