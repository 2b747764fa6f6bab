// The list of open video call instances and the handle check every MMV
// function with a handle makes. One recursive lock guards every walk and change
// of the list; it is made on first use and lives as long as the process.
#pragma once

#include <stdint.h>

#include "mmv_instance.h"
#include "mmv_log.h"

namespace mmv {

// 1 when the handle is in the instance list, 0 otherwise (also for null).
uint32_t CheckInstance(const MMV_INSTANCE *pstMmv);

// Appends the instance at the tail under the list lock; false when the node
// cannot be allocated (the list is unchanged).
bool InstanceListAppend(MMV_INSTANCE *pstMmv);
// Unlinks and frees the node holding the instance; false when no node does.
bool InstanceListRemove(MMV_INSTANCE *pstMmv);

// The list lock, for a walk or change made elsewhere; recursive.
void InstanceListLock();
void InstanceListUnlock();

// The prologue of an MMV function that takes a handle, in the order init
// flag, null handle, list: 0 when the instance may be used, else 2 (not
// initialised), uiNullCode (null handle) or 1 (not in the list).
uint32_t CheckHandleCode(const void *hMmv, uint32_t uiNullCode);

}  // namespace mmv

// Returns from the calling MMV function with the code of CheckHandleCode,
// its line logged under the function's name: "mmv is uninit!", nullText,
// "can not find the instance!"; a null handle logs nullText also where its code
// is 1.
#define MMV_CHECK_HANDLE(hMmv, nullCode, nullText, function)             \
  do {                                                                   \
    const uint32_t mmvCheck_ = mmv::CheckHandleCode((hMmv), (nullCode)); \
    if (mmvCheck_ == 2) {                                                \
      MMV_LOGE(function, "mmv is uninit!");                              \
    } else if (mmvCheck_ != 0 && (hMmv) == nullptr) {                    \
      MMV_LOGE(function, nullText);                                      \
    } else if (mmvCheck_ != 0) {                                         \
      MMV_LOGE(function, "can not find the instance!");                  \
    }                                                                    \
    if (mmvCheck_ != 0) {                                                \
      return mmvCheck_;                                                  \
    }                                                                    \
  } while (0)
