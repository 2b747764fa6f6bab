// The short-term reference list: a sliding window of frame records kept newest first.
#include <utility>

#include "xj264e_exports.h"
#include "xj264e_frame.h"

namespace {

// The first free record, or the last one (the oldest once the list is sorted).
FrameRec *TakeRecord(FrameRec *list, int32_t iSize)
{
  for (int32_t i = 0; i < iSize; i++) {
    if (list[i].iPoc == -1) {
      return &list[i];
    }
  }
  return &list[iSize - 1];
}

int32_t OldestWithState(const FrameRec *list, int32_t iSize, int32_t iRefState)
{
  int32_t iBest = -1;
  for (int32_t i = 0; i < iSize; i++) {
    if (list[i].iRefState == iRefState && (iBest < 0 || list[i].iPoc < list[iBest].iPoc)) {
      iBest = i;
    }
  }
  return iBest;
}

}  // namespace

extern "C" {

void ReorderList(FrameRec *pstList, int32_t iSize)
{
  if (pstList == nullptr) {
    return;
  }
  for (int32_t i = 0; i + 1 < iSize; i++) {
    int32_t iBest = i;
    for (int32_t j = i + 1; j < iSize; j++) {
      if (pstList[j].iPoc > pstList[iBest].iPoc) {
        iBest = j;
      }
    }
    if (iBest != i) {
      std::swap(pstList[i], pstList[iBest]);
    }
  }
}

void XJ264E_RefListReset(FrameRec *pstList, int32_t iSize)
{
  for (int32_t i = 0; pstList != nullptr && i < iSize; i++) {
    pstList[i].iPoc = -1;
    pstList[i].iRefState = XJ264E_REF_NONE;
    pstList[i].iLongTermIdx = -1;
  }
}

FrameRec *XJ264E_RefListGetBuf(FrameRec *pstList, int32_t iPoc, int32_t bIsRef, int32_t iSize,
                               int32_t *piNumRefAvail)
{
  if (pstList == nullptr || iSize < 1) {
    return nullptr;
  }
  TakeRecord(pstList, iSize)->iPoc = iPoc;
  ReorderList(pstList, iSize);
  FrameRec *pstDec = nullptr;
  int32_t iAvail = 0;
  for (int32_t i = 0; i < iSize; i++) {
    if (pstDec == nullptr && pstList[i].iPoc == iPoc) {
      pstDec = &pstList[i];
    } else if (pstList[i].iPoc != -1 && pstList[i].iPoc < iPoc) {
      iAvail++;
    }
  }
  if (piNumRefAvail != nullptr) {
    *piNumRefAvail = iAvail;
  }
  // A picture nobody predicts from frees its slot while it is still being coded into.
  if (!bIsRef) {
    pstDec->iPoc = -1;
  }
  return pstDec;
}

int32_t FindPopedFrame(const FrameRec *pstList, int32_t iSize)
{
  if (pstList == nullptr) {
    return 0;
  }
  const int32_t aiOrder[3] = {XJ264E_REF_SHORT, 2, XJ264E_REF_LONG};
  for (int32_t iState : aiOrder) {
    const int32_t i = OldestWithState(pstList, iSize, iState);
    if (i >= 0) {
      return i;
    }
  }
  return 0;
}

}  // extern "C"
