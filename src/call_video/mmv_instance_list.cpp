// The instance list, the handle check and the creation of an instance.
#include "mmv_instance_list.h"

#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_state.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"

namespace mmv {
namespace {

// Made at first use and never destroyed: every list access of any thread,
// before the first open and after the last close, finds it.
XpalMutex *ListMutex()
{
  // The language runs this initialiser once even when several threads arrive together, so none of
  // them gets the mutex before its init call has been made.
  static XpalMutex *const pstMutex = [] {
    static XpalMutex stMutex;
    (void)XPAL_MutexInitRecursive(&stMutex);
    return &stMutex;
  }();
  return pstMutex;
}

}  // namespace

// The mutex is recursive, so a thread that holds it may still call CheckInstance,
// InstanceListAppend or InstanceListRemove.
void InstanceListLock()
{
  (void)XPAL_MutexLock(ListMutex());
}

void InstanceListUnlock()
{
  (void)XPAL_MutexUnLock(ListMutex());
}

// Compares addresses and does not read through pstMmv, so a handle already closed can be passed.
// The answer holds only while the list is locked; a caller that goes on to rely on it should take
// InstanceListLock around both.
uint32_t CheckInstance(const MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("CheckInstance", "pstMmv is null!");
    return 0;
  }
  uint32_t uiFound = 0;
  InstanceListLock();
  for (const MMV_LIST_NODE *pstNode = g_stMmvList.pstHead; pstNode != nullptr;
       pstNode = pstNode->pstNext) {
    if (pstNode->pstMmv == pstMmv) {
      uiFound = 1;
      break;
    }
  }
  InstanceListUnlock();
  return uiFound;
}

// Allocates the node before locking to keep the locked stretch short. Duplicates are not looked
// for, and on false the instance still belongs to the caller.
bool InstanceListAppend(MMV_INSTANCE *pstMmv)
{
  auto *pstNode = static_cast<MMV_LIST_NODE *>(
      XPAL_MemTypeMallocS(sizeof(MMV_LIST_NODE), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pstNode == nullptr) {
    return false;
  }
  pstNode->pstMmv = pstMmv;
  pstNode->pstNext = nullptr;
  InstanceListLock();
  // Walking the links rather than the nodes lets an empty list take the same path: the link to
  // fill is then pstHead itself.
  MMV_LIST_NODE **ppstTail = &g_stMmvList.pstHead;
  while (*ppstTail != nullptr) {
    ppstTail = &(*ppstTail)->pstNext;
  }
  *ppstTail = pstNode;
  InstanceListUnlock();
  return true;
}

// Unlinks the first match and frees its node, not the instance. Of two threads removing the same
// entry only one gets true.
bool InstanceListRemove(MMV_INSTANCE *pstMmv)
{
  MMV_LIST_NODE *pstFound = nullptr;
  InstanceListLock();
  for (MMV_LIST_NODE **ppstAt = &g_stMmvList.pstHead; *ppstAt != nullptr;
       ppstAt = &(*ppstAt)->pstNext) {
    if ((*ppstAt)->pstMmv == pstMmv) {
      pstFound = *ppstAt;
      *ppstAt = pstFound->pstNext;
      break;
    }
  }
  // Once unlinked, the node is out of reach of other walkers, so it can be freed outside the lock.
  InstanceListUnlock();
  if (pstFound == nullptr) {
    return false;
  }
  (void)XPAL_MemTypeFreeD(pstFound, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return true;
}

// Gives 2 before init, uiNullCode for a null handle, 1 for one not in the list and 0 for a listed
// one. The init check comes first, so a null handle before init gives 2.
uint32_t CheckHandleCode(const void *hMmv, uint32_t uiNullCode)
{
  if (!g_bMmvInited) {
    return 2;
  }
  if (hMmv == nullptr) {
    return uiNullCode;
  }
  return CheckInstance(static_cast<const MMV_INSTANCE *>(hMmv)) == 1 ? 0 : 1;
}

}  // namespace mmv

using namespace mmv;

// Reads *phMmv first, so the caller must set it to null or an earlier handle. A listed handle is
// kept and answered with 0; one no longer listed is replaced by a new instance.
extern "C" uint32_t MMVOpenChannel(MMV_HANDLE *phMmv)
{
  if (!g_bMmvInited) {
    MMV_LOGE("MMVOpenChannel", "mmv is uninit!");
    return 2;
  }
  if (phMmv == nullptr) {
    MMV_LOGE("MMVOpenChannel", "phMmv is null!");
    return 4;
  }
  MMV_INSTANCE *pstOld = static_cast<MMV_INSTANCE *>(*phMmv);
  if (pstOld != nullptr && CheckInstance(pstOld) == 1) {
    MMV_LOGI("MMVOpenChannel", "reopening!!!!!!");
    return 0;
  }
  MMV_LOGI("MMVOpenChannel", "first opening!!!!!!");
  auto *pstMmv = static_cast<MMV_INSTANCE *>(
      XPAL_MemTypeMallocS(sizeof(MMV_INSTANCE), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pstMmv == nullptr) {
    MMV_LOGE("MMVOpenChannel", "err>malloc(MMV)");
    return 5;
  }
  // The list lock also guards the id counter, so two opens at once take different ids.
  InstanceListLock();
  pstMmv->uiId = g_uiMmvNextId++;
  InstanceListUnlock();
  // Set before the append, since from then on other threads can find the instance in the list.
  pstMmv->uiMtu = 1500;
  pstMmv->uiCabac = 255;
  if (!InstanceListAppend(pstMmv)) {
    MMV_LOGE("MMVOpenChannel", "err>malloc error");
    (void)XPAL_MemTypeFreeD(pstMmv, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    *phMmv = nullptr;
    return 1;
  }
  *phMmv = pstMmv;
  MMV_LOGD("MMVOpenChannel", "RETURN");
  return 0;
}
