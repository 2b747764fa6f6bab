// Long-term mode: one working record takes every picture, a ring holds the long-term
// pictures, and the caller's mark and use requests pick the one reference.
#include <utility>

#include "xj264e_exports.h"
#include "xj264e_frame.h"

namespace {

bool IsLongTerm(int32_t iRefState)
{
  return iRefState == XJ264E_REF_LONG_KEPT || iRefState == XJ264E_REF_LONG;
}

int32_t RingSlot(int32_t i, int32_t iRingSize)
{
  const int32_t s = i % iRingSize;
  return s < 0 ? s + iRingSize : s;
}

// The slot filled last: the one before the cursor.
int32_t NewestSlot(const FrameStore *f)
{
  return (f->iLtrCursor != 0 ? f->iLtrCursor : f->iLongListSize) - 1;
}

// Pictures close behind the newest long-term picture predict from it unasked.
bool NearNewestLong(const FrameStore *f, const XJ264E_PARAM *p)
{
  const int64_t d = static_cast<int64_t>(f->iPoc) - f->astLongList[NewestSlot(f)].iPoc;
  const int32_t s = p->iSmallPFrame_num;
  return d == 2 || (d == 4 && (s == 1 || s == 2)) || (d == 6 && s == 2) ||
         (d == 8 && p->temporallayer_num == 3);
}

bool IsBaseLayer(const FrameStore *f, int32_t iLayers)
{
  return iLayers == 3 ? f->iNalRefIdc == 2 : f->bIsRef == 1;
}

// A request on an upper-layer picture waits for the next base-layer picture, which
// is the only one that can keep or use a long-term reference. True: search the ring.
bool DeferRequests(FrameStore *f, bool bBase)
{
  if (f->bDeferredMark && bBase) {
    f->bCurFrmMarkLTR = f->bDeferredMark;
    f->bDeferredMark = 0;
  } else if (f->bCurFrmMarkLTR && !bBase) {
    f->bDeferredMark = f->bCurFrmMarkLTR;
    f->bCurFrmMarkLTR = 0;
  }
  if (f->bCurFrmUseLTR && bBase) {
    f->iDeferredIdx = -1;
    f->bDeferredUse = 0;
    return true;
  }
  if (f->bDeferredUse && bBase) {
    f->bCurFrmUseLTR = f->bDeferredUse;
    f->aiLTRFIdx[0] = f->iDeferredIdx;
    f->bDeferredUse = 0;
    f->iDeferredIdx = -1;
    return true;
  }
  if (f->bCurFrmUseLTR) {
    f->bDeferredUse = f->bCurFrmUseLTR;
    f->iDeferredIdx = f->aiLTRFIdx[0];
    f->bCurFrmUseLTR = 0;
    f->aiLTRFIdx[0] = -1;
  }
  return false;
}

// The requested POC becomes its ring slot; a POC the ring does not hold falls back
// to the distance rule or to the newest short-term picture.
void SearchRing(FrameStore *f, const XJ264E_PARAM *p)
{
  for (int32_t i = 0; i < f->iLongListSize; i++) {
    if (f->astLongList[i].iPoc == f->aiLTRFIdx[0]) {
      f->aiLTRFIdx[0] = i;
      return;
    }
  }
  const bool bNear = NearNewestLong(f, p);
  f->bCurFrmUseLTR = bNear ? 1 : 0;
  f->aiLTRFIdx[0] = bNear ? NewestSlot(f) : -1;
}

void Fallback(FrameStore *f, const XJ264E_PARAM *p)
{
  if (NearNewestLong(f, p)) {
    f->bCurFrmUseLTR = 1;
    f->aiLTRFIdx[0] = NewestSlot(f);
  }
}

// Where a short-term picture is kept: the first free record, else the oldest.
FrameRec *ShortTermSlot(FrameStore *f)
{
  const int32_t n = f->iShortListSize - 1;
  for (int32_t i = 0; i < n; i++) {
    if (f->astShortList[i].iPoc == -1) {
      return &f->astShortList[i];
    }
  }
  return &f->astShortList[n - 1];
}

bool IsListed(const int32_t *piIdx, int32_t iValue)
{
  for (int32_t i = 0; i < IXJ264E_LTR_IDX_NUM; i++) {
    if (piIdx[i] == iValue) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

void CheckLTRParam(FrameStore *pstFrame, const XJ264E_PARAM *pstParam)
{
  FrameStore *f = pstFrame;
  if (f == nullptr || pstParam == nullptr || f->astLongList == nullptr || f->iLongListSize < 1) {
    return;
  }
  if (f->aiLTRFIdx[0] == -1) {
    f->bCurFrmUseLTR = 0;
  }
  const int32_t iLayers = pstParam->temporallayer_num;
  bool bSearch = f->bCurFrmUseLTR != 0;
  if (iLayers == 3 || iLayers == 2) {
    bSearch = DeferRequests(f, IsBaseLayer(f, iLayers));
  }
  if (bSearch) {
    SearchRing(f, pstParam);
  } else {
    Fallback(f, pstParam);
  }
}

FrameRec *XJ264E_LTRF_GetDecFrm(FrameStore *pstFrame)
{
  if (pstFrame == nullptr || pstFrame->astShortList == nullptr || pstFrame->iShortListSize < 1) {
    return nullptr;
  }
  FrameRec *pstDec = &pstFrame->astShortList[pstFrame->iShortListSize - 1];
  pstDec->iPoc = pstFrame->iPoc;
  pstDec->iLongTermIdx = pstFrame->iLtrCursor;
  return pstDec;
}

FrameRec *XJ264E_LTRF_GetRefList(FrameStore *pstFrame)
{
  FrameStore *f = pstFrame;
  if (f == nullptr) {
    return nullptr;
  }
  f->iNumRefAvail = 1;
  f->iNumRefActive = 1;
  if (f->bCurFrmUseLTR) {
    if (f->astLongList == nullptr || f->iLongListSize < 1) {
      return nullptr;
    }
    return &f->astLongList[RingSlot(f->aiLTRFIdx[0], f->iLongListSize)];
  }
  const int32_t n = f->iShortListSize - 1;
  if (f->astShortList == nullptr || n < 1) {
    return nullptr;
  }
  ReorderList(f->astShortList, n);
  int32_t k = 0;
  if (f->bTemporalRef && f->iNalRefIdc == 2 && n >= 2) {
    k = 1;
  } else if (f->bTemporalRef && f->iNalRefIdc == 3 && n >= 4) {
    k = 3;
  }
  return &f->astShortList[k];
}

void XJ264E_LTRF_SaveDecFrm(FrameStore *pstFrame, FrameRec *pstDecFrame)
{
  FrameStore *f = pstFrame;
  if (f == nullptr || pstDecFrame == nullptr || !f->bIsRef) {
    return;
  }
  if (f->bCurFrmMarkLTR) {
    if (f->astLongList == nullptr || f->iLongListSize < 1) {
      return;
    }
    // The ring's oldest picture leaves it and its record becomes the working one.
    const int32_t iSlot = RingSlot(f->iLtrCursor, f->iLongListSize);
    std::swap(*pstDecFrame, f->astLongList[iSlot]);
    f->iLtrCursor = (iSlot + 1) % f->iLongListSize;
    return;
  }
  if (f->astShortList == nullptr || f->iShortListSize < 2) {
    return;
  }
  std::swap(*pstDecFrame, *ShortTermSlot(f));
}

int32_t XJ264E_LTRFModeGetLTRFIdx(const FrameRec *pstList, int32_t iSize, const int32_t *piLTRFIdx,
                                  int32_t *piLongTermIdx)
{
  if (pstList == nullptr || piLTRFIdx == nullptr) {
    return -1;
  }
  int32_t iBest = -1;
  for (int32_t i = 0; i < iSize; i++) {
    const FrameRec *r = &pstList[i];
    if (IsLongTerm(r->iRefState) && IsListed(piLTRFIdx, r->iLongTermIdx) &&
        (iBest < 0 || r->iLongTermIdx > pstList[iBest].iLongTermIdx)) {
      iBest = i;
    }
  }
  if (iBest >= 0 && piLongTermIdx != nullptr) {
    *piLongTermIdx = pstList[iBest].iLongTermIdx;
  }
  return iBest;
}

FrameRec *XJ264E_LTRFModeRefListGetBuf(FrameRec *pstList, int32_t iSize, int32_t iPoc,
                                       const int32_t *piLTRFIdx)
{
  int32_t iAvail = 0;
  FrameRec *pstDec = XJ264E_RefListGetBuf(pstList, iPoc, 1, iSize, &iAvail);
  if (pstDec == nullptr) {
    return nullptr;
  }
  // The record holds a new picture now; its old marking belonged to the old one.
  pstDec->iRefState = XJ264E_REF_NONE;
  pstDec->iLongTermIdx = -1;
  int32_t iLongTermIdx = -1;
  const int32_t iReq = XJ264E_LTRFModeGetLTRFIdx(pstList, iSize, piLTRFIdx, &iLongTermIdx);
  if (iReq >= 0) {
    pstList[iReq].iRefState = XJ264E_REF_LONG;
    for (int32_t i = iReq + 1; i < iSize; i++) {
      pstList[i].iRefState = XJ264E_REF_NONE;
    }
  }
  return pstDec;
}

}  // extern "C"
