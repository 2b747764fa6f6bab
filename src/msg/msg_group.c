/* Listen groups (one queue for several member modules) and multicast groups
 * (member bitmaps over the modules' MID slots). */
#include <stddef.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_thread.h"

/* Keeps two kinds of group in the shared head: listen groups, whose members' messages go to one
   queue, and multicast groups, which are bitmaps of module blocks against MID slots. A listen
   group is registered in stages: its record is claimed under the listen lock, its queue attached
   with no lock held, the members' own queues drained, and only then are member names and each
   block's szGroup filled in. Unregistering undoes this in turn. Where the blocks lock and the
   listen lock nest, the blocks lock is the outer one. Multicast calls work under the group lock
   alone. */
XpalMsgProcData *MsgFindProcData(XpalMsgShareHead *pstHead, const char *pszName)
{
  return msg_FindBlock(pstHead, pszName);
}

/* Under the blocks lock: the name of the listen group that lists the block. */
void MsgLocateListGroup(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock)
{
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  /* The scan does not stop at a match, so if two groups listed the block, the later record would
     win. With no match szGroup keeps its old value. */
  for (uint32_t l = 0; l < pstHead->uiListenNum; l++) {
    XpalMsgListen *pstListen = msg_Listen(pstHead, l);
    for (uint32_t m = 0; pstListen->szName[0] != '\0' && m < pstListen->uiMemberNum; m++) {
      if (msg_NameIs(msg_ListenMember(pstHead, pstListen, m), pstBlock->szName)) {
        msg_CopyName(pstBlock->szGroup, pstListen->szName);
      }
    }
  }
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
}

uint32_t msg_FillGroupName(const char *pszName, const char *pszGroup)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pstHead == NULL || pszName == NULL || pszGroup == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pszName);
  /* The old name is wiped first, so an empty pszGroup takes the block out of its group. This is
     how unregistering uses the function. */
  if (pstBlock != NULL) {
    (void)memset_s(pstBlock->szGroup, XPAL_MSG_NAME_LEN, 0, XPAL_MSG_NAME_LEN);
    if (pszGroup[0] != '\0') {
      msg_CopyName(pstBlock->szGroup, pszGroup);
    }
  }
  msg_BlocksUnLock();
  return (pstBlock != NULL) ? XPAL_MSG_OK : XPAL_MSG_ERR_NO_BLOCK;
}

/* pszGroup must have room for XPAL_MSG_NAME_LEN bytes, since the lookup copies the whole field. It
   stays untouched when no block has the name, and becomes empty when the block is in no group;
   both cases return the same error. */
uint32_t Msg_FindGroupName(const char *pszName, char *pszGroup)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pstHead == NULL || pszName == NULL || pszGroup == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_LookupBlock(pstHead, pszName, NULL, pszGroup) || pszGroup[0] == '\0') {
    return XPAL_MSG_ERR_NO_LISTEN_GROUP;
  }
  return XPAL_MSG_OK;
}

uint32_t MSG_GetGroupName(const char *pszName, char *pszGroup)
{
  return Msg_FindGroupName(pszName, pszGroup);
}

uint32_t msg_updateThreadId(const char *pszGroup)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pszGroup == NULL || pstHead == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  int32_t iIndex = msg_FindListen(pstHead, pszGroup);
  if (iIndex >= 0) {
    /* Records the calling thread as the group's dispatcher, so this has to be called on the thread
       that serves the group's queue. */
    msg_Listen(pstHead, (uint32_t)iIndex)->ullThread = KEB_GetPthreadSelf(NULL);
  }
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  return (iIndex >= 0) ? XPAL_MSG_OK : XPAL_MSG_ERR_NO_LISTEN_GROUP;
}

/* Dispatches what already waits in a member's own queue before its messages
 * go to the group. */
static void MSG_DrainMember(const char *pszMember)
{
  for (;;) {
    uint32_t uiRet = XPAL_MSG_GetAndDispatchByName(pszMember, 1);
    /* Only these codes end the drain. After any other result, an error from a single message
       included, the loop goes on to the next one. */
    if (uiRet == XPAL_MSG_ERR_NO_MSG || uiRet == XPAL_MSG_ERR_NO_MODULE ||
        uiRet == XPAL_MSG_ERR_NOT_ATTACHED || uiRet == XPAL_MSG_ERR_NULL ||
        uiRet == XPAL_MSG_ERR_QUE_RECV) {
      return;
    }
  }
}

/* Call under the listen lock. The length covers the record head and the full member capacity,
   matching the stride in msg_Listen: with room for 16 members it is 16 * 12 + 32 = 224 bytes. The
   emptied name marks the record free again. */
static void MSG_ClearListen(XpalMsgShareHead *pstHead, XpalMsgListen *pstListen)
{
  uint32_t uiLen = pstHead->uiListenMembers * XPAL_MSG_NAME_LEN + (uint32_t)sizeof(XpalMsgListen);
  (void)memset_s(pstListen, uiLen, 0, uiLen);
  pstListen->iQueueId = -1;
}

uint32_t XPAL_MSG_RegListenGroup(int32_t iCount, const char (*paszMembers)[12],
                                 const char *pszGroup, uint32_t uiCapacity, uint32_t uiParam)
{
  if (iCount == 0 || paszMembers == NULL || pszGroup == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszGroup) || iCount < 0) {
    return XPAL_MSG_ERR_PARAM;
  }
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pstHead == NULL) {
    return XPAL_MSG_ERR_SHM_AT;
  }
  /* uiListenMembers is the name capacity of each record, so a larger count would run into the next
     one. The cast is sound because negative counts were turned away above. */
  if ((uint32_t)iCount > pstHead->uiListenMembers) {
    return XPAL_MSG_ERR_PARAM;
  }
  /* Every name is checked before a record is claimed, so a bad one needs no rollback. */
  for (int32_t i = 0; i < iCount; i++) {
    if (!msg_NameValid(paszMembers[i])) {
      return XPAL_MSG_ERR_PARAM;
    }
  }
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  XpalMsgListen *pstListen = NULL;
  uint32_t uiRet =
      (msg_FindListen(pstHead, pszGroup) >= 0) ? XPAL_MSG_ERR_GROUP_EXIST : XPAL_MSG_OK;
  /* Takes the first record with an empty name. The duplicate check, this search and the claim
     share one hold of the lock, so two callers cannot take the same record or name. */
  for (uint32_t l = 0; uiRet == XPAL_MSG_OK && pstListen == NULL && l < pstHead->uiListenNum; l++) {
    if (msg_Listen(pstHead, l)->szName[0] == '\0') {
      pstListen = msg_Listen(pstHead, l);
    }
  }
  if (uiRet == XPAL_MSG_OK && pstListen == NULL) {
    uiRet = XPAL_MSG_ERR_GROUP_FULL;
  }
  if (uiRet == XPAL_MSG_OK) {
    /* Writing the name reserves the record while the lock is released for the attach below. */
    msg_CopyName(pstListen->szName, pszGroup);
    pstListen->uiMemberNum = (uint32_t)iCount;
  }
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  /* The daemon takes the listen lock while registering: attach unlocked. */
  uiRet = XPAL_MSG_Init(pszGroup, uiCapacity, uiParam);
  if (uiRet != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, uiRet, "fail to int the group msgQueue");
    (void)XPAL_MutexLock(msg_ListenLock(pstHead));
    /* Gives the reserved record back, so a later registration can use the name and the space. */
    MSG_ClearListen(pstHead, pstListen);
    (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
    return uiRet;
  }
  int32_t iQueueId = -1;
  (void)msg_LookupBlock(pstHead, pszGroup, &iQueueId, NULL);
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  pstListen->iQueueId = iQueueId;
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  /* All members are drained before any of them is marked as belonging to the group. */
  for (int32_t i = 0; i < iCount; i++) {
    MSG_DrainMember(paszMembers[i]);
  }
  /* The listen lock is released before msg_FillGroupName takes the blocks lock. MsgLocateListGroup
     takes them in the opposite order, so holding both here could deadlock. */
  for (int32_t i = 0; i < iCount; i++) {
    (void)XPAL_MutexLock(msg_ListenLock(pstHead));
    if (strcpy_s(msg_ListenMember(pstHead, pstListen, (uint32_t)i), XPAL_MSG_NAME_LEN,
                 paszMembers[i]) != 0) {
      MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_PARAM, "strcpy_s fail");
    }
    (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
    (void)msg_FillGroupName(paszMembers[i], pszGroup);
  }
  return XPAL_MSG_OK;
}

uint32_t XPAL_MSG_UnregListenGroup(const char *pszGroup)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  if (pszGroup == NULL || pstHead == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszGroup)) {
    return XPAL_MSG_ERR_PARAM;
  }
  char aszMembers[64][XPAL_MSG_NAME_LEN];
  uint32_t uiNum = 0;
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  int32_t iIndex = msg_FindListen(pstHead, pszGroup);
  if (iIndex >= 0) {
    XpalMsgListen *pstListen = msg_Listen(pstHead, (uint32_t)iIndex);
    /* The names are copied out because clearing the record erases them, and the blocks can only be
       updated once the listen lock is released. */
    for (uint32_t m = 0; m < pstListen->uiMemberNum && uiNum < 64; m++) {
      (void)memcpy_s(aszMembers[uiNum++], XPAL_MSG_NAME_LEN,
                     msg_ListenMember(pstHead, pstListen, m), XPAL_MSG_NAME_LEN);
    }
    MSG_ClearListen(pstHead, pstListen);
  }
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  if (iIndex < 0) {
    return XPAL_MSG_ERR_NO_LISTEN_GROUP;
  }
  /* Members leave the group before its queue is destroyed, so their blocks do not go on naming a
     group whose queue is gone. */
  for (uint32_t m = 0; m < uiNum; m++) {
    (void)msg_FillGroupName(aszMembers[m], "");
  }
  (void)XPAL_MSG_DestroyByName(pszGroup);
  return XPAL_MSG_OK;
}

/* *ppstHead is written only once the name has passed, and may then be null, which is reported as
   an error. */
static uint32_t MSG_CheckGroup(const char *pszGroup, XpalMsgShareHead **ppstHead)
{
  if (pszGroup == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszGroup)) {
    return XPAL_MSG_ERR_PARAM;
  }
  *ppstHead = MSG_GetShmHead();
  return (*ppstHead == NULL) ? XPAL_MSG_ERR_NULL : XPAL_MSG_OK;
}

/* Call under the group lock, and use the result only while holding it. The test for an empty name
   matters because free records have one and would match. */
static XpalMsgGroup *MSG_FindMcGroup(XpalMsgShareHead *pstHead, const char *pszGroup)
{
  for (uint32_t g = 0; g < pstHead->uiGroupNum; g++) {
    if (pszGroup[0] != '\0' && msg_NameIs(msg_Group(pstHead, g)->szName, pszGroup)) {
      return msg_Group(pstHead, g);
    }
  }
  return NULL;
}

uint32_t XPAL_MSG_GroupCreate(const char *pszGroup)
{
  XpalMsgShareHead *pstHead = NULL;
  uint32_t uiRet = MSG_CheckGroup(pszGroup, &pstHead);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  /* XPAL_MSG_ERR_GROUP_FULL doubles as "not placed yet": the loop runs while it stands, and it
     remains the result if no record is free. */
  uiRet = (MSG_FindMcGroup(pstHead, pszGroup) != NULL) ? XPAL_MSG_ERR_GROUP_EXIST
                                                       : XPAL_MSG_ERR_GROUP_FULL;
  for (uint32_t g = 0; uiRet == XPAL_MSG_ERR_GROUP_FULL && g < pstHead->uiGroupNum; g++) {
    XpalMsgGroup *pstGroup = msg_Group(pstHead, g);
    if (pstGroup->szName[0] == '\0' && pstGroup->uiBitmapOff != 0) {
      msg_CopyName(pstGroup->szName, pszGroup);
      /* Destroying a group clears only its name, so old membership bits must be wiped here. With
         64 blocks and 40 MIDs this is 64 * 2 * 4 = 512 bytes. */
      uint32_t uiLen = pstHead->uiBlockNum * msg_BitmapWords(pstHead) * 4u;
      (void)memset_s(MSG_AT(pstHead, pstGroup->uiBitmapOff), uiLen, 0, uiLen);
      uiRet = XPAL_MSG_OK;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  return uiRet;
}

uint32_t XPAL_MSG_GroupDestroy(const char *pszGroup)
{
  XpalMsgShareHead *pstHead = NULL;
  uint32_t uiRet = MSG_CheckGroup(pszGroup, &pstHead);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  XpalMsgGroup *pstGroup = MSG_FindMcGroup(pstHead, pszGroup);
  if (pstGroup != NULL) {
    (void)memset_s(pstGroup->szName, XPAL_MSG_NAME_LEN, 0, XPAL_MSG_NAME_LEN);
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  return (pstGroup != NULL) ? XPAL_MSG_OK : XPAL_MSG_ERR_NO_GROUP;
}

uint32_t XPAL_MSG_UserDoByName(const char *pszName, const char *pszGroup, uint32_t uiMid,
                               uint32_t uiOperation)
{
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = msg_FindAttached(pszName, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (pszGroup == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszGroup) || uiMid > XPAL_MSG_MAX_MID) {
    return XPAL_MSG_ERR_PARAM;
  }
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  (void)XPAL_MutexLock(&pstMod->stLock);
  /* The slot is looked up under the module's lock, which is released before the group lock is
     taken, so the two never nest here. */
  int32_t iSlot = msg_MidSlot(pstHead, pstMod->pstProcData, uiMid);
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  uint32_t uiIndex = (uint32_t)(pstMod->pstProcData - msg_Block(pstHead, 0));
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  XpalMsgGroup *pstGroup = MSG_FindMcGroup(pstHead, pszGroup);
  if (pstGroup == NULL) {
    uiRet = XPAL_MSG_ERR_NO_GROUP;
  } else if (iSlot < 0) {
    uiRet = XPAL_MSG_ERR_MID_NOT_REG;
  } else {
    /* Each block has its own row of words, and the slot picks a bit in it. With 40 MIDs a row is 2
       words, so block 2 starts at word 4 and its slot 37 is bit 5 of word 5. */
    uint32_t *puiWord = msg_BlockBits(pstHead, pstGroup, uiIndex) + (uint32_t)iSlot / 32u;
    uint32_t uiBit = 1u << ((uint32_t)iSlot % 32u);
    /* 0 adds the MID, 1 removes it, and any other value only tests membership. Adding or removing
       twice is harmless and still returns XPAL_MSG_OK. */
    if (uiOperation == 0) {
      *puiWord |= uiBit;
    } else if (uiOperation == 1) {
      *puiWord &= ~uiBit;
    } else {
      uiRet = ((*puiWord & uiBit) != 0) ? XPAL_MSG_OK : XPAL_MSG_ERR_NOT_MEMBER;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  return uiRet;
}

uint32_t XPAL_MSG_UserDo(const char *pszGroup, uint32_t uiMid, uint32_t uiOperation)
{
  return XPAL_MSG_UserDoByName(msg_NewestName(), pszGroup, uiMid, uiOperation);
}
