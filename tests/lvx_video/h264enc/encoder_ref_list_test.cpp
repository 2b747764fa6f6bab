// Reference lists over picture sequences: the short-term sliding window, non-reference
// pictures, the base-layer list offset, the long-term ring with the caller's requests,
// their deferral under three temporal layers, and the long-term indices reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "xj264e_context.h"
#include "xj264e_exports.h"

namespace {

// The caller's long-term request for one picture.
struct Req {
  int32_t bUse;
  int32_t iWanted;  // POC of the long-term picture wanted
  int32_t bMark;
};
const Req kNoReq = {0, -1, 0};

// A frame store with small lists, coded picture by picture in the driver's order of calls.
class Sequence {
 public:
  Sequence(int32_t iShortCnt, int32_t iLongCnt, int32_t iLayers = 1, int32_t iSmallP = 0)
      : short_(iShortCnt + 1), long_(iLongCnt)
  {
    std::memset(&f_, 0, sizeof(f_));
    std::memset(&p_, 0, sizeof(p_));
    f_.iShortListSize = iShortCnt + 1;
    f_.astShortList = short_.data();
    f_.iLongListSize = iLongCnt;
    f_.astLongList = iLongCnt > 0 ? long_.data() : nullptr;
    p_.iLongTermRefFrmCnt = iLongCnt;
    p_.temporallayer_num = iLayers;
    p_.iSmallPFrame_num = iSmallP;
  }

  // Codes the picture at iPoc (POC 0 is an IDR); returns the POC it predicts from, -1
  // for an IDR. bIsRef is for pictures outside temporal layers.
  int32_t Code(int32_t iPoc, Req r = kNoReq, int32_t bIsRef = 1)
  {
    const bool bIdr = iPoc == 0;
    const bool bLong = p_.iLongTermRefFrmCnt >= 1;
    f_.iPoc = iPoc;
    f_.bIsRef = bIsRef;
    f_.iNalRefIdc = 2;
    f_.bTemporalRef = 0;
    f_.bCurFrmUseLTR = r.bUse;
    f_.aiLTRFIdx[0] = r.iWanted;
    f_.bCurFrmMarkLTR = r.bMark;
    if (bIdr) {
      f_.bCurFrmUseLTR = 0;
      f_.bCurFrmMarkLTR = 1;
      f_.bDeferredUse = 0;
      f_.iDeferredIdx = -1;
      f_.bDeferredMark = 0;
      XJ264E_RefListReset(f_.astShortList, f_.iShortListSize);
      XJ264E_RefListReset(f_.astLongList, f_.iLongListSize);
      f_.iLtrCursor = 0;
    } else if (p_.temporallayer_num > 1) {
      f_.iLayerChangePoc = 0;
      XJ264E_CalcTemporalId(&f_, p_.temporallayer_num, p_.iSmallPFrame_num);
    }
    if (bLong && !bIdr) {
      CheckLTRParam(&f_, &p_);
    }
    FrameRec *dec = bLong ? XJ264E_LTRF_GetDecFrm(&f_)
                          : XJ264E_RefListGetBuf(f_.astShortList, iPoc, f_.bIsRef,
                                                 f_.iShortListSize, &f_.iNumRefAvail);
    EXPECT_NE(dec, nullptr);
    if (dec == nullptr) {
      return -2;
    }
    f_.iRefMark = bLong && f_.bCurFrmMarkLTR ? XJ264E_REF_LONG : f_.bIsRef ? XJ264E_REF_SHORT : 0;
    const FrameRec *ref = bLong ? XJ264E_LTRF_GetRefList(&f_) : ShortTermRef(dec);
    const int32_t iRefPoc = bIdr || ref == nullptr ? -1 : ref->iPoc;
    dec->iRefState = f_.iRefMark;
    dec->iFrameNum = iPoc;  // stamps the record so that partial moves show
    if (bLong && f_.bIsRef) {
      XJ264E_LTRF_SaveDecFrm(&f_, dec);
    }
    ExpectWholeRecords();
    return iRefPoc;
  }

  std::vector<int32_t> ShortPocs() const
  {
    return Pocs(short_);
  }
  std::vector<int32_t> LongPocs() const
  {
    return Pocs(long_);
  }
  FrameStore &store()
  {
    return f_;
  }
  const FrameRec &ring(int32_t i) const
  {
    return long_[i];
  }

  // IXJ264E_GetLongIndex on a handle whose frame store is this one.
  std::vector<int32_t> LongIndex() const
  {
    std::unique_ptr<XJ264ENCODER> ctx(new XJ264ENCODER());
    XJ264E_BindMainSlice(ctx.get());
    ctx->uiState = XJ264E_STATE_ENCODED;
    ctx->stFrame = f_;
    std::vector<int32_t> idx(IXJ264E_LTR_IDX_NUM, 7);
    EXPECT_EQ(IXJ264E_GetLongIndex(ctx.get(), idx.data()), IXJ264E_OK);
    return idx;
  }

 private:
  // The records that follow the decoded frame; a base-layer picture skips the newest.
  const FrameRec *ShortTermRef(const FrameRec *dec) const
  {
    int32_t k = static_cast<int32_t>(dec - f_.astShortList) + 1;
    if (f_.bTemporalRef) {
      k += f_.iNalRefIdc == 3 ? 3 : f_.iNalRefIdc == 2 ? 1 : 0;
    }
    return k < f_.iShortListSize ? &f_.astShortList[k] : nullptr;
  }
  static std::vector<int32_t> Pocs(const std::vector<FrameRec> &list)
  {
    std::vector<int32_t> v;
    for (const FrameRec &r : list) {
      v.push_back(r.iPoc);
    }
    return v;
  }
  void ExpectWholeRecords() const
  {
    for (const std::vector<FrameRec> *list : {&short_, &long_}) {
      for (const FrameRec &r : *list) {
        if (r.iPoc != -1) {
          EXPECT_EQ(r.iFrameNum, r.iPoc) << "a record lost its picture";
        }
      }
    }
  }

  std::vector<FrameRec> short_;
  std::vector<FrameRec> long_;
  FrameStore f_;
  XJ264E_PARAM p_;
};

std::vector<int32_t> NoLongIdx()
{
  return std::vector<int32_t>(IXJ264E_LTR_IDX_NUM, -1);
}

TEST(RefListShortTerm, SlidingWindowKeepsNewestFirst)
{
  struct Case {
    int32_t iShortCnt;
    std::vector<int32_t> avail;   // for POC 2, 4, ... 12
    std::vector<int32_t> window;  // short list after POC 12
  };
  const Case cases[] = {
      {1, {1, 1, 1, 1, 1, 1}, {12, 10}},
      {3, {1, 2, 3, 3, 3, 3}, {12, 10, 8, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.iShortCnt);
    Sequence s(c.iShortCnt, 0);
    s.Code(0);
    for (int32_t i = 0; i < 6; i++) {
      const int32_t iPoc = 2 * (i + 1);
      EXPECT_EQ(s.Code(iPoc), iPoc - 2) << "POC " << iPoc;
      EXPECT_EQ(s.store().iNumRefAvail, c.avail[i]) << "POC " << iPoc;
    }
    EXPECT_EQ(s.ShortPocs(), c.window);
  }
}

TEST(RefListShortTerm, NonReferencePictureFreesItsSlotAtOnce)
{
  Sequence s(1, 0);
  s.Code(0);
  EXPECT_EQ(s.Code(2, kNoReq, 0), 0);
  EXPECT_EQ(s.store().iNumRefAvail, 1);
  EXPECT_EQ(s.ShortPocs(), (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(s.Code(4), 0);
  EXPECT_EQ(s.store().iNumRefAvail, 1);
  EXPECT_EQ(s.Code(6), 4);

  FrameRec one[1];
  int32_t iAvail = 9;
  EXPECT_EQ(XJ264E_RefListGetBuf(one, 0, 1, 0, &iAvail), nullptr);
}

TEST(RefListShortTerm, BaseLayerPredictsFromBaseLayer)
{
  // Three layers: POC 4, 12 are layer 1 references, odd multiples of 2 are not references.
  Sequence s(2, 0, 3, 1);
  s.Code(0);
  const int32_t refs[] = {0, 0, 4, 0, 8, 8, 12, 8};
  for (int32_t i = 0; i < 8; i++) {
    EXPECT_EQ(s.Code(2 * (i + 1)), refs[i]) << "POC " << 2 * (i + 1);
  }
}

TEST(RefListLongTerm, DistanceRulesAndRequests)
{
  struct Case {
    int32_t iSmallP;
    std::vector<int32_t> refs;  // for POC 2 .. 10 without requests
  };
  const Case cases[] = {
      {0, {0, 2, 4, 6, 8}},
      {1, {0, 0, 4, 6, 8}},
      {2, {0, 0, 0, 6, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.iSmallP);
    Sequence s(1, 2, 1, c.iSmallP);
    s.Code(0);
    EXPECT_EQ(s.LongPocs(), (std::vector<int32_t>{0, -1}));
    for (int32_t i = 0; i < 5; i++) {
      EXPECT_EQ(s.Code(2 * (i + 1)), c.refs[i]) << "POC " << 2 * (i + 1);
      EXPECT_EQ(s.store().iNumRefAvail, 1);
      EXPECT_EQ(s.store().iNumRefActive, 1);
    }
  }
  Sequence s(1, 2);
  for (int32_t iPoc = 0; iPoc <= 8; iPoc += 2) {
    s.Code(iPoc);
  }
  EXPECT_EQ(s.Code(10, {1, 0, 0}), 0);
  EXPECT_EQ(s.store().aiLTRFIdx[0], 0);
  EXPECT_EQ(s.Code(12, {1, 6, 0}), 10);  // POC 6 never entered the ring
  EXPECT_EQ(s.store().bCurFrmUseLTR, 0);
  EXPECT_EQ(s.Code(14, {1, -1, 0}), 12);  // no POC named: no use
}

TEST(RefListLongTerm, MarkedPicturesFillTheRingInTurn)
{
  Sequence s(1, 2);
  EXPECT_EQ(s.Code(0), -1);
  EXPECT_EQ(s.LongIndex(), NoLongIdx());
  EXPECT_EQ(s.Code(2, {0, -1, 1}), 0);
  EXPECT_EQ(s.LongPocs(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(s.Code(4, {0, -1, 1}), 2);
  EXPECT_EQ(s.LongPocs(), (std::vector<int32_t>{4, 2}));
  for (int32_t i = 0; i < 2; i++) {
    EXPECT_EQ(s.ring(i).iLongTermIdx, i);
    EXPECT_EQ(s.ring(i).iRefState, XJ264E_REF_LONG);
  }
  EXPECT_EQ(s.store().iLtrCursor, 1);
  // The IDR left the ring and waits as the working record until the next picture.
  std::vector<int32_t> idx = NoLongIdx();
  idx[0] = 0;
  EXPECT_EQ(s.LongIndex(), idx);
  EXPECT_EQ(s.Code(6), 4);
  EXPECT_EQ(s.LongIndex(), NoLongIdx());
}

TEST(RefListLongTerm, ThreeLayersCarryRequestsToTheNextBasePicture)
{
  // Layers by POC: 0, 8, 16, 24 base; 4, 12, 20 layer 1 (nal_ref_idc 1); others not kept.
  Sequence s(2, 2, 3, 1);
  s.Code(0);
  EXPECT_EQ(s.Code(2), 0);
  EXPECT_EQ(s.Code(4, {0, -1, 1}), 0);
  EXPECT_EQ(s.store().bCurFrmMarkLTR, 0);
  EXPECT_EQ(s.LongPocs(), (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(s.Code(6), 4);
  EXPECT_EQ(s.Code(8), 0);
  EXPECT_EQ(s.LongPocs(), (std::vector<int32_t>{0, 8}));
  EXPECT_EQ(s.Code(10), 8);
  // A use request at layer 1 waits too: POC 16 would take POC 8 by distance.
  EXPECT_EQ(s.Code(12, {1, 0, 0}), 8);
  EXPECT_EQ(s.Code(14), 12);
  EXPECT_EQ(s.Code(16), 0);
  const int32_t refs[] = {16, 16, 20, 16};  // POC 24 skips the layer-1 picture
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(s.Code(18 + 2 * i), refs[i]) << "POC " << 18 + 2 * i;
  }
}

FrameRec Rec(int32_t iPoc, int32_t iRefState, int32_t iLongTermIdx)
{
  FrameRec r;
  std::memset(&r, 0, sizeof(r));
  r.iPoc = iPoc;
  r.iRefState = iRefState;
  r.iLongTermIdx = iLongTermIdx;
  return r;
}

TEST(RefListExported, OldestAndRequestedRecords)
{
  struct Case {
    std::vector<FrameRec> list;
    int32_t iPoped;
  };
  const Case cases[] = {
      {{Rec(8, 3, 0), Rec(6, 1, -1), Rec(4, 2, 1), Rec(2, 1, -1)}, 3},
      {{Rec(8, 3, 0), Rec(6, 2, 1), Rec(4, 3, 1), Rec(2, 0, -1)}, 1},
      {{Rec(8, 3, 0), Rec(6, 0, -1), Rec(4, 3, 1)}, 2},
      {{Rec(8, 0, -1), Rec(-1, 0, -1)}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FindPopedFrame(c.list.data(), static_cast<int32_t>(c.list.size())), c.iPoped);
  }

  std::vector<FrameRec> list = {Rec(6, 1, -1), Rec(4, 3, 1), Rec(2, 3, 3), Rec(0, 2, 2)};
  int32_t want[IXJ264E_LTR_IDX_NUM];
  std::fill(want, want + IXJ264E_LTR_IDX_NUM, -1);
  want[5] = 1;
  want[9] = 2;
  int32_t iIdx = -9;
  EXPECT_EQ(XJ264E_LTRFModeGetLTRFIdx(list.data(), 4, want, &iIdx), 3);
  EXPECT_EQ(iIdx, 2);
  want[9] = 5;
  want[5] = 7;
  EXPECT_EQ(XJ264E_LTRFModeGetLTRFIdx(list.data(), 4, want, &iIdx), -1);

  // Combined list: POC 8 takes the oldest record; long-term 1 is kept, the rest after it dropped.
  want[5] = 1;
  const FrameRec *dec = XJ264E_LTRFModeRefListGetBuf(list.data(), 4, 8, want);
  ASSERT_EQ(dec, &list[0]);
  EXPECT_EQ(dec->iRefState, XJ264E_REF_NONE);
  const int32_t pocs[] = {8, 6, 4, 2};
  const int32_t states[] = {0, 1, 3, 0};
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(list[i].iPoc, pocs[i]);
    EXPECT_EQ(list[i].iRefState, states[i]);
  }
}

}  // namespace
