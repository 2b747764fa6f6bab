/* Areas of the shared head by offset, the module-blocks lock, name checks and
 * the bus's log line. */
#include <stddef.h>
#include <string.h>

#include "checked_string.h"
#include "msg_internal.h"

/* Turns the offsets stored in the shared head into pointers, and finds module blocks by name.
   Offsets are used because each process may map the memory at a different address. The accessors
   check no index and take no lock, so callers must stay within the head's counts and hold the lock
   of the area. This mutex is private to the process, unlike the group, app and listen locks, which
   lie in the shared head at the start of their areas. */
static XpalMutex s_stBlocksLock = XPAL_MUTEX_INITIALIZER;

XpalMsgProcData *msg_Block(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  return (XpalMsgProcData *)MSG_AT(pstHead, pstHead->uiBlockOff) + uiIndex;
}

uint32_t *msg_MidSlots(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock)
{
  return (uint32_t *)MSG_AT(pstHead, pstBlock->uiMidSlotOff);
}

uint32_t *msg_StatOffs(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock)
{
  return (uint32_t *)MSG_AT(pstHead, pstBlock->uiStatOffOff);
}

uint32_t *msg_TraceSlots(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock)
{
  return (uint32_t *)MSG_AT(pstHead, pstBlock->uiTraceSlotOff);
}

XpalMsgStat *msg_Stat(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  return (XpalMsgStat *)MSG_AT(pstHead, pstHead->uiStatOff) + uiIndex;
}

XpalMsgTrace *msg_Trace(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  return (XpalMsgTrace *)MSG_AT(pstHead, pstHead->uiTraceOff) + uiIndex;
}

XpalMutex *msg_GroupLock(XpalMsgShareHead *pstHead)
{
  return (XpalMutex *)MSG_AT(pstHead, pstHead->uiGroupOff);
}

XpalMsgGroup *msg_Group(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  /* The records begin right after the area's mutex. */
  return (XpalMsgGroup *)MSG_AT(pstHead, pstHead->uiGroupOff + sizeof(XpalMutex)) + uiIndex;
}

uint32_t msg_BitmapWords(const XpalMsgShareHead *pstHead)
{
  /* Rounds up to whole words: 32 MIDs need 1 word, 33 need 2. */
  return (pstHead->uiMidNum + 31u) / 32u;
}

uint32_t *msg_BlockBits(XpalMsgShareHead *pstHead, const XpalMsgGroup *pstGroup,
                        uint32_t uiBlockIndex)
{
  return (uint32_t *)MSG_AT(pstHead, pstGroup->uiBitmapOff) +
         uiBlockIndex * msg_BitmapWords(pstHead);
}

XpalMutex *msg_AppLock(XpalMsgShareHead *pstHead)
{
  return (XpalMutex *)MSG_AT(pstHead, pstHead->uiAppOff);
}

XpalMsgApp *msg_App(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  return (XpalMsgApp *)MSG_AT(pstHead, pstHead->uiAppOff + sizeof(XpalMutex)) + uiIndex;
}

XpalMutex *msg_ListenLock(XpalMsgShareHead *pstHead)
{
  return (XpalMutex *)MSG_AT(pstHead, pstHead->uiListenOff);
}

XpalMsgListen *msg_Listen(XpalMsgShareHead *pstHead, uint32_t uiIndex)
{
  /* Records vary in size with the member capacity, so plain array indexing would not work. With 16
     members the stride is 16 * 12 + 32 = 224 bytes, and record 2 starts 448 bytes after the mutex. */
  uint32_t uiRecLen = pstHead->uiListenMembers * XPAL_MSG_NAME_LEN + sizeof(XpalMsgListen);
  return (XpalMsgListen *)MSG_AT(pstHead,
                                 pstHead->uiListenOff + sizeof(XpalMutex) + uiIndex * uiRecLen);
}

char *msg_ListenMember(XpalMsgShareHead *pstHead, XpalMsgListen *pstListen, uint32_t uiIndex)
{
  (void)pstHead;
  return (char *)(pstListen + 1) + uiIndex * XPAL_MSG_NAME_LEN;
}

void msg_BlocksLock(void)
{
  (void)XPAL_MutexLock(&s_stBlocksLock);
}

void msg_BlocksUnLock(void)
{
  (void)XPAL_MutexUnLock(&s_stBlocksLock);
}

int msg_NameIs(const char *pszName, const char *pszWanted)
{
  /* The bound keeps the comparison inside fields that lack a terminator. Two empty names count as
     equal, so callers must rule those out. */
  return strncmp(pszName, pszWanted, XPAL_MSG_NAME_LEN) == 0;
}

int msg_NameValid(const char *pszName)
{
  if (pszName == NULL) {
    return 0;
  }
  size_t ulLen = strnlen(pszName, XPAL_MSG_NAME_LEN);
  /* Accepts 1 to 11 characters; a twelfth would leave no room for the terminator. */
  return ulLen >= 1 && ulLen < XPAL_MSG_NAME_LEN;
}

void msg_CopyName(char *pszDst, const char *pszSrc)
{
  /* Copies at most 11 characters and terminates them, so a longer source is cut short. */
  if (strncpy_s(pszDst, XPAL_MSG_NAME_LEN, pszSrc, XPAL_MSG_NAME_LEN - 1) != 0) {
    MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_PARAM, "strncpy_s fail");
  }
}

XpalMsgProcData *msg_FindBlock(XpalMsgShareHead *pstHead, const char *pszName)
{
  /* An empty name would match a block that has none. */
  if (pstHead == NULL || pszName == NULL || pszName[0] == '\0') {
    return NULL;
  }
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    XpalMsgProcData *pstBlock = msg_Block(pstHead, i);
    if (msg_NameIs(pstBlock->szName, pszName)) {
      return pstBlock;
    }
  }
  return NULL;
}

/* The values are copied out under the lock, so the caller needs no pointer into the block. When no
   block matches, both outputs keep their previous contents, so preset them. */
int msg_LookupBlock(XpalMsgShareHead *pstHead, const char *pszName, int32_t *piQueueId,
                    char *pszGroup)
{
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pszName);
  if (pstBlock != NULL) {
    if (piQueueId != NULL) {
      *piQueueId = pstBlock->iQueueId;
    }
    if (pszGroup != NULL) {
      (void)memcpy_s(pszGroup, XPAL_MSG_NAME_LEN, pstBlock->szGroup, XPAL_MSG_NAME_LEN);
    }
  }
  msg_BlocksUnLock();
  return pstBlock != NULL;
}

int32_t msg_DaemonQueue(XpalMsgShareHead *pstHead)
{
  msg_BlocksLock();
  int32_t iQueueId = msg_Block(pstHead, 0)->iQueueId;
  msg_BlocksUnLock();
  return iQueueId;
}

void msg_Log(uint32_t uiLevel, uint32_t uiCode, const char *pszFile, uint32_t uiLine,
             const char *pszText)
{
  XPAL_MSG_Log(uiLevel, uiCode, pszFile, uiLine, pszText);
}
