// The neighbour cache: availability across slice starts and picture edges, what the
// load copies from the two saved rows and which markers stand for missing neighbours,
// the slice-start reset, the row swap, the save of a coded MB and the MB dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoder_test_util.h"
#include "frame_fixture.h"
#include "xj264e_cavlc.h"
#include "xj264e_context.h"

namespace {

// Plays the encoder's per-MB loop by hand. A load fills the cache and the current-MB state from
// two rows of saved records, a test sets what coding would have produced, and the write and save
// calls turn that into bits and a new record. The fixture owns the records, cache and coefficients
// and lends them to the slice context by pointer, so a test can inspect both sides of a call. A
// load comes before any write or save, because the MB position, neighbour flags and QPs come from
// it. Two further tests check the buffers taken from the pool and the edge samples fetched from a
// reconstructed frame.
const int32_t W = 4;  // picture width in MBs
// Marks a missing neighbour's coefficient count. It lies above the 16 levels a 4x4 block can hold,
// so no real count can be mistaken for it.
const int32_t NA_NNZ = 0x80;

// A P slice in a picture of 4x3 MBs, with QP 30 and one reference. Every test starts from fully
// populated records, so a missing neighbour has to be recognised from position and slice start,
// never from an empty record.
class EncoderMbCache : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_.reset(new XJ264ENCODER());
    XJ264E_BindMainSlice(ctx_.get());  // a handle with its slice context 0
    std::memset(rows_, 0, sizeof(rows_));
    std::memset(&cache_, 0x5A, sizeof(cache_));  // stale contents must be overwritten
    std::memset(coeff_, 0, sizeof(coeff_));
    ctx_->stFrame.iMbWidth = W;
    ctx_->stFrame.iMbHeight = 3;
    ctx_->stFrame.iRecStride = 16 * W + 64;
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_P;
    ctx_->stMainSlice.stSlice.iSliceQp = 30;
    ctx_->stMainSlice.stSlice.iNumRefAvail = 1;
    // rows_[0] is the row above and rows_[1] the current row, whatever y a test loads. Loading at
    // y = 0 therefore still has a readable row above.
    mb().pMbInfoUp = rows_[0];
    mb().pMbInfoCur = rows_[1];
    mb().pCache = &cache_;
    mb().pCoeff = coeff_;
    frame_.Attach(ctx_.get(), W, 3);
    for (int32_t r = 0; r < 2; r++) {
      for (int32_t x = 0; x < W; x++) {
        // The ids run from 0 to 3 in the upper row and from 10 to 13 in the current one, so a copy
        // from the wrong row or column shows up as a wrong value.
        Distinct(&rows_[r][x], 10 * r + x);
      }
    }
  }
  CurMb &mb()
  {
    return ctx_->stMainSlice.stCurMb;
  }
  // A saved record whose every field tells its MB apart.
  static void Distinct(MbInfo *s, int32_t id)
  {
    for (int32_t i = 0; i < 16; i++) {
      s->aiIntraMode[i] = static_cast<int8_t>((id + i) % 9);
      // The three count ranges do not overlap: luma reaches 28, U covers 40 to 56 and V covers 80
      // to 96. All stay below NA_NNZ, so a mixed-up plane or a marker in place of a copy fails a
      // comparison.
      s->auNnzY[i] = static_cast<uint8_t>(id + i);
    }
    for (int32_t i = 0; i < 4; i++) {
      s->auNnzU[i] = static_cast<uint8_t>(40 + id + i);
      s->auNnzV[i] = static_cast<uint8_t>(80 + id + i);
      s->aMv[i].s.iX = static_cast<int16_t>(100 * id + i);
      s->aMv[i].s.iY = static_cast<int16_t>(-100 * id - i);
      s->aMvd[i].s.iX = static_cast<int16_t>(1000 + 100 * id + i);
      s->aMvd[i].s.iY = static_cast<int16_t>(-1000 - 100 * id - i);
    }
    s->iMbType = XJ264E_MB_P_L0;
    s->iQp = static_cast<int8_t>(20 + id);
    s->iRef = static_cast<int8_t>(id % 3);
    s->bTransform8x8 = 1;
  }
  // Passes the MB index in raster order, which is what gets compared with the slice's first MB.
  // The same qp goes into both QP arguments.
  void Load(int32_t x, int32_t y, int32_t qp = 30)
  {
    XJ264E_MBUpdateInfo(&ctx_->stMainSlice, x, y, y * W + x, qp, qp);
  }

  std::unique_ptr<XJ264ENCODER> ctx_;
  MbInfo rows_[2][W];
  MbCache cache_;
  int16_t coeff_[688];
  xj264e_test::TestFrame frame_;
};

// A neighbour counts when it lies inside the picture and its raster index is not below iFirstMbXY.
// Both checks are needed: for MB (3,1), index 7, the top-right index would be 7 - 4 + 1 = 4, which
// is really MB (0,1) at the other end of the row.
TEST_F(EncoderMbCache, AvailabilityFollowsSliceStartAndPictureEdges)
{
  struct Case {
    int32_t first;  // the slice's first MB
    int32_t x;
    int32_t y;
    uint8_t expect;
  };
  const uint8_t L = XJ264E_NB_LEFT, T = XJ264E_NB_TOP, TR = XJ264E_NB_TOPRIGHT,
                TL = XJ264E_NB_TOPLEFT;
  const Case cases[] = {
      {0, 0, 0, 0},           // picture corner
      {0, 2, 0, L},           // first row
      {0, 0, 1, T | TR},      // first column
      {0, 3, 1, L | T | TL},  // last column: no top-right
      {0, 1, 1, L | T | TR | TL},
      {5, 1, 1, 0},           // first MB of a slice cut mid-row
      {5, 2, 1, L},           // the row above is the previous slice's
      {5, 0, 2, TR},          // only MB 5 of this slice is above-right
      {5, 1, 2, L | T | TR},  // top-left (MB 4) is in the previous slice
      {5, 2, 2, L | T | TR | TL},
      {6, 1, 2, L | TR},  // top (MB 5) before the slice start
  };
  for (const Case &c : cases) {
    ctx_->stMainSlice.stSlice.iFirstMbXY = c.first;
    Load(c.x, c.y);
    EXPECT_EQ(mb().uNeighbours, c.expect) << c.first << " " << c.x << "," << c.y;
    // I slices follow the same rule.
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
    Load(c.x, c.y);
    EXPECT_EQ(mb().uNeighbours, c.expect) << "I slice " << c.x << "," << c.y;
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_P;
  }
}

// MB (1,1) has all four neighbours, so each edge cell must hold a copy. Only the samples' nearest
// blocks matter: the bottom row of the MB above and the right column of the MB to the left.
TEST_F(EncoderMbCache, LoadCopiesTheNeighboursEdges)
{
  Load(1, 1);
  const MbInfo &top = rows_[0][1];
  const MbInfo &left = rows_[1][0];
  const MbCache &c = cache_;
  EXPECT_EQ(c.aiNbType[0], rows_[0][0].iMbType);
  for (int32_t i = 0; i < 4; i++) {
    // The mode grid is 6 cells wide, with the top edge in cells 1 to 4 and the left edge in 6, 12,
    // 18 and 24. Raster blocks 12 to 15 are the bottom row of the MB above.
    EXPECT_EQ(c.aiIntraMode[1 + i], top.aiIntraMode[12 + i]) << i;
    EXPECT_EQ(c.aiIntraMode[6 + 6 * i], left.aiIntraMode[4 * i + 3]) << i;
    EXPECT_EQ(c.auNnz[12 + i], top.auNnzY[12 + i]) << i;
    // The count grid is 8 cells wide, so the left luma edge steps through 19, 27, 35 and 43, while
    // the top edge fills 12 to 15.
    EXPECT_EQ(c.auNnz[19 + 8 * i], left.auNnzY[4 * i + 3]) << i;
  }
  for (int32_t i = 0; i < 2; i++) {
    // Chroma has 2x2 blocks per plane, so the bottom row is blocks 2 and 3 and the right column is
    // blocks 1 and 3.
    EXPECT_EQ(c.auNnz[1 + i], top.auNnzU[2 + i]);
    EXPECT_EQ(c.auNnz[25 + i], top.auNnzV[2 + i]);
    EXPECT_EQ(c.auNnz[8 + 8 * i], left.auNnzU[2 * i + 1]);
    EXPECT_EQ(c.auNnz[32 + 8 * i], left.auNnzV[2 * i + 1]);
  }
  // References and vectors of P slices.
  EXPECT_EQ(c.aiRef[0], rows_[0][0].iRef);
  EXPECT_EQ(c.aiRef[1], top.iRef);
  EXPECT_EQ(c.aiRef[2], rows_[0][2].iRef);
  EXPECT_EQ(c.aiRef[3], left.iRef);
  EXPECT_EQ(c.aiRef[5], XJ264E_NA_REF);
  // Vectors sit in a grid 4 cells wide, one per 8x8 block. The top-left MB gives its bottom-right
  // block 3, the MB above its bottom blocks 2 and 3, and the top-right MB its bottom-left block 2.
  EXPECT_EQ(c.aMv[0].uiWord, rows_[0][0].aMv[3].uiWord);
  EXPECT_EQ(c.aMv[1].uiWord, top.aMv[2].uiWord);
  EXPECT_EQ(c.aMv[2].uiWord, top.aMv[3].uiWord);
  EXPECT_EQ(c.aMv[3].uiWord, rows_[0][2].aMv[2].uiWord);
  EXPECT_EQ(c.aMv[4].uiWord, left.aMv[1].uiWord);
  EXPECT_EQ(c.aMv[8].uiWord, left.aMv[3].uiWord);
  // Cells 7 and 11 lie to the right of the current MB, which is never coded yet, so they must be
  // cleared rather than keep the 0x5A fill.
  EXPECT_EQ(c.aMv[7].uiWord, 0u);
  EXPECT_EQ(c.aMv[11].uiWord, 0u);
  EXPECT_EQ(c.aMvd[1].uiWord, top.aMvd[2].uiWord);
  EXPECT_EQ(c.aMvd[2].uiWord, top.aMvd[3].uiWord);
  EXPECT_EQ(c.aMvd[4].uiWord, left.aMvd[1].uiWord);
  EXPECT_EQ(c.aMvd[8].uiWord, left.aMvd[3].uiWord);
  EXPECT_EQ(mb().iTopQp, top.iQp);
  // Counts the left and top neighbours that use the 8x8 transform. Both records have the flag set,
  // hence 2; with no neighbours it is 0.
  EXPECT_EQ(mb().iT8x8Ctx, 2);
}

TEST_F(EncoderMbCache, MissingNeighboursGetTheirMarkers)
{
  Load(0, 0);
  const MbCache &c = cache_;
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(c.aiNbType[i], XJ264E_NA_TYPE);
    EXPECT_EQ(c.aiRef[i], XJ264E_NA_REF);
    EXPECT_EQ(c.aiIntraMode[1 + i], XJ264E_NA_MODE);
    EXPECT_EQ(c.aiIntraMode[6 + 6 * i], XJ264E_NA_MODE);
    EXPECT_EQ(c.auNnz[12 + i], NA_NNZ);
    EXPECT_EQ(c.auNnz[19 + 8 * i], NA_NNZ);
  }
  // The top and left edge cells of both chroma planes: 1, 2, 8 and 16 for U, then 25, 26, 32 and
  // 40 for V.
  for (int32_t cell : {1, 2, 25, 26, 8, 16, 32, 40}) {
    EXPECT_EQ(c.auNnz[cell], NA_NNZ) << cell;
  }
  for (int32_t i : {0, 1, 2, 3, 4, 8}) {
    EXPECT_EQ(c.aMv[i].uiWord, 0u) << i;
  }
  for (int32_t i : {1, 2, 4, 8}) {
    EXPECT_EQ(c.aMvd[i].uiWord, 0u) << i;
  }
  EXPECT_EQ(mb().iT8x8Ctx, 0);
  // The top QP is read from the row above even without a top neighbour.
  EXPECT_EQ(mb().iTopQp, rows_[0][0].iQp);
}

// auBlkNeighbours holds the four 8x8 blocks first and the sixteen 4x4 blocks from index 4, in
// decoding order. Bit 1 is left, 2 top, 4 top-right and 8 top-left. Blocks inside the MB count as
// neighbours too: with none outside, 8x8 block 1 still has block 0 on its left (1), and block 2
// has blocks 0 and 1 above it (2 + 4 = 6).
TEST_F(EncoderMbCache, BlockNeighboursFromTheMbNeighbours)
{
  struct Case {
    int32_t first;
    int32_t x;
    int32_t y;
    uint8_t b8x8[3];  // 8x8 blocks 0, 1, 2
    uint8_t b1;       // 4x4 blocks 1 and 4
  };
  const Case cases[] = {
      {0, 1, 1, {15, 15, 15}, 15},  // all neighbours
      {0, 0, 0, {0, 1, 6}, 1},      // none
      {0, 2, 0, {1, 1, 15}, 1},     // left only
      {0, 0, 1, {6, 15, 6}, 15},    // top and top-right
      {0, 3, 1, {15, 11, 15}, 15},  // no top-right: only 8x8 block 1 loses it
  };
  for (const Case &c : cases) {
    ctx_->stMainSlice.stSlice.iFirstMbXY = c.first;
    Load(c.x, c.y);
    const uint8_t *b = mb().auBlkNeighbours;
    EXPECT_EQ(b[0], c.b8x8[0]) << c.x << "," << c.y;
    EXPECT_EQ(b[4 + 0], c.b8x8[0]);
    EXPECT_EQ(b[1], c.b8x8[1]);
    EXPECT_EQ(b[4 + 5], c.b8x8[1]);
    // 4x4 blocks 2, 8 and 10 are the left column below the first row. Their top and top-right lie
    // inside the MB and only left and top-left depend on the MB to the left, just as for 8x8 block
    // 2.
    for (int32_t k : {2, 8, 10}) {
      EXPECT_EQ(b[4 + k], c.b8x8[2]) << k;
    }
    EXPECT_EQ(b[2], c.b8x8[2]);
    EXPECT_EQ(b[4 + 1], c.b1);
    EXPECT_EQ(b[4 + 4], c.b1);
  }
}

// Two loads in a row: the first is the slice's first MB and must ignore the state left in the
// current MB, the second must take it over as the previous MB's.
TEST_F(EncoderMbCache, PreviousMbStateAndQp)
{
  ctx_->stPps.chroma_qp_index_offset = 4;
  ctx_->stMainSlice.stSlice.iFirstMbXY = 0;
  mb().iMbType = XJ264E_MB_I16x16;
  mb().iCbp = 7;
  mb().iQp = 44;
  mb().iQpDelta = 3;
  Load(0, 0, 33);
  EXPECT_EQ(mb().iPrevMbType, XJ264E_MB_P_L0) << "slice start";
  EXPECT_EQ(mb().iPrevCbp, 0);
  EXPECT_EQ(mb().iPrevQpDelta, 0);
  // The slice QP, not the 44 left behind, is the reference for the first delta: 33 - 30 = 3.
  EXPECT_EQ(mb().iPrevQp, 30);
  EXPECT_EQ(mb().iQp, 33);
  EXPECT_EQ(mb().iQpDelta, 3);
  EXPECT_EQ(mb().iChromaQp, CHROMA_QP_TABLE[37]);
  mb().iMbType = XJ264E_MB_I16x16;
  mb().iCbp = 7;
  Load(1, 0, 50);
  EXPECT_EQ(mb().iPrevMbType, XJ264E_MB_I16x16);
  EXPECT_EQ(mb().iPrevCbp, 7);
  EXPECT_EQ(mb().iPrevQpDelta, 3);
  EXPECT_EQ(mb().iPrevQp, 33);
  EXPECT_EQ(mb().iQpDelta, 17);
  // 50 + 4 = 54 lies beyond the last QP, so the index is limited to 51 before the lookup.
  EXPECT_EQ(mb().iChromaQp, CHROMA_QP_TABLE[51]) << "clipped before the table";
  // The stride is 16 * 4 + 64 = 128. The offset skips 32 padding rows and 32 padding columns, then
  // one MB of 16 samples. Chroma has only 16 padding rows, and its U and V samples alternate, so 8
  // pairs again take 16 bytes.
  EXPECT_EQ(mb().iLumaOffset, (16 * W + 64) * 32 + 16 + 32);
  EXPECT_EQ(mb().iChromaOffset, (16 * W + 64) * 16 + 16 + 32);
  EXPECT_EQ(mb().iMbXY4, 4);
  EXPECT_EQ(mb().iMbXY16, 16);
}

// The load gives MB (2,1) all of its neighbours, so the cache holds real data before the call.
// Starting a slice at this MB has to replace all of it with the missing markers and drop the
// previous-MB state.
TEST_F(EncoderMbCache, NewSliceAtTheCurrentMbSeesNoNeighbours)
{
  Load(2, 1, 28);
  XJ264E_InvalidLeftMbInfo(&ctx_->stMainSlice, 35);
  EXPECT_EQ(mb().iPrevMbType, XJ264E_MB_P_L0);
  EXPECT_EQ(mb().iPrevQp, 30);
  EXPECT_EQ(mb().iQp, 35);
  // The delta is reset to 0, not worked out from 35 and the slice QP of 30.
  EXPECT_EQ(mb().iQpDelta, 0);
  EXPECT_EQ(mb().iPrevQpDelta, 0);
  EXPECT_EQ(mb().uNeighbours, 0);
  EXPECT_EQ(mb().iT8x8Ctx, 0);
  EXPECT_EQ(mb().auBlkNeighbours[0], 0);
  EXPECT_EQ(mb().auBlkNeighbours[1], 1);
  EXPECT_EQ(mb().auBlkNeighbours[2], 6);
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(cache_.aiNbType[i], XJ264E_NA_TYPE);
    EXPECT_EQ(cache_.aiRef[i], XJ264E_NA_REF);
    EXPECT_EQ(cache_.auNnz[12 + i], NA_NNZ);
    EXPECT_EQ(cache_.auNnz[19 + 8 * i], NA_NNZ);
    EXPECT_EQ(cache_.aiIntraMode[1 + i], XJ264E_NA_MODE);
  }
  EXPECT_EQ(cache_.aMv[4].uiWord, 0u);
  EXPECT_EQ(cache_.aMvd[8].uiWord, 0u);
}

// Only the pointers change places: the row just coded becomes the row above, and the old upper row
// is reused for the next one. The candidate vector rows must swap along with the records.
TEST_F(EncoderMbCache, LineUpdateSwapsTheRows)
{
  int32_t candA[4] = {};
  int32_t candB[4] = {};
  mb().pCandMvUp = candA;
  mb().pCandMvCur = candB;
  XJ264E_MBLineUpdate(&ctx_->stMainSlice.stCurMb);
  EXPECT_EQ(mb().pMbInfoUp, rows_[1]);
  EXPECT_EQ(mb().pMbInfoCur, rows_[0]);
  EXPECT_EQ(mb().pCandMvUp, candB);
  EXPECT_EQ(mb().pCandMvCur, candA);
}

TEST_F(EncoderMbCache, SaveOfAnInterMb)
{
  Load(1, 1);
  mb().iMbType = XJ264E_MB_P_L0;
  mb().iCbp = mb().iCbpLuma = 0;
  mb().bTransform8x8 = 1;
  mb().iQp = 31;
  cache_.aiRef[4] = 2;
  // The current MB's four 8x8 cells in the 4-wide vector grid; cells 4 and 8 before them belong to
  // the left neighbour.
  const int32_t CUR[4] = {5, 6, 9, 10};
  for (int32_t i = 0; i < 4; i++) {
    cache_.aMv[CUR[i]].uiWord = 0x10001u * static_cast<uint32_t>(i + 1);
    cache_.aMvd[CUR[i]].uiWord = 0x20002u * static_cast<uint32_t>(i + 1);
  }
  for (int32_t k = 0; k < 24; k++) {
    // Each cell holds its own decoding-order number: 0 to 15 luma, 16 to 19 U, 20 to 23 V. The
    // saved record then shows directly which block each raster position came from.
    cache_.auNnz[SCAN[k]] = static_cast<uint8_t>(k);
  }
  XJ264E_MBSaveInfo(&ctx_->stMainSlice);
  const MbInfo &s = rows_[1][1];
  EXPECT_EQ(s.iMbType, XJ264E_MB_P_L0);
  EXPECT_EQ(s.iQp, 31);
  EXPECT_EQ(s.bTransform8x8, 0) << "no luma residual, no 8x8 transform";
  EXPECT_EQ(s.iRef, 2);
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(s.aMv[i].uiWord, cache_.aMv[CUR[i]].uiWord);
    EXPECT_EQ(s.aMvd[i].uiWord, cache_.aMvd[CUR[i]].uiWord);
  }
  for (int32_t i = 0; i < 16; i++) {
    // An inter MB is saved with mode 2, DC, in all blocks, so a later intra MB next to it has a
    // valid mode to predict from.
    EXPECT_EQ(s.aiIntraMode[i], 2);
  }
  // Raster counts from the decoding-order cells.
  EXPECT_EQ(s.auNnzY[1], 1);
  // Decoding order goes through one 8x8 block before the next, so block 2 is the first in the
  // second row (raster 4), and block 4 is the third in the first row (raster 2).
  EXPECT_EQ(s.auNnzY[4], 2);
  EXPECT_EQ(s.auNnzY[2], 4);
  EXPECT_EQ(s.auNnzY[15], 15);
  EXPECT_EQ(s.auNnzU[2], 18);
  EXPECT_EQ(s.auNnzV[1], 21);

  mb().iCbpLuma = 3;
  XJ264E_MBSaveInfo(&ctx_->stMainSlice);
  EXPECT_EQ(rows_[1][1].bTransform8x8, 1);
  // The cache still holds the non-zero differences saved just above, so the zero has to come from
  // the skip type. The vector itself is still saved, because neighbours predict from it.
  mb().iMbType = XJ264E_MB_P_SKIP;
  ctx_->stParam.cabac = 1;
  XJ264E_MBSaveInfo(&ctx_->stMainSlice);
  EXPECT_EQ(rows_[1][1].aMvd[0].uiWord, 0u) << "skip saves zero differences";
  EXPECT_EQ(rows_[1][1].aMv[0].uiWord, cache_.aMv[5].uiWord);
  EXPECT_EQ(rows_[1][1].bSkip, 1);
}

// Follows an I8x8 MB through write, save and the next MB's load. The write call changes the type
// to I4x4 and sets the transform flag, so the save must come after it.
TEST_F(EncoderMbCache, I8x8IsWrittenAndSavedAsI4x4WithTheFlag)
{
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  ctx_->stPps.transform_8x8_mode_flag = 1;
  uint8_t buf[256] = {};
  ctx_->stMainSlice.stBs = XJ264E_BS{buf, buf, buf + sizeof(buf), 0, 8};
  Load(0, 1);
  mb().iMbType = XJ264E_MB_I8x8;
  mb().bTransform8x8 = 0;
  // Bit 1 alone: only 8x8 block 1 has coefficients.
  mb().iCbpLuma = 2;
  mb().iCbpChroma = 0;
  mb().iCbp = 2;
  for (int32_t k = 0; k < 16; k++) {
    cache_.aiIntraMode[LUMA_SCAN[k]] = static_cast<int8_t>(k / 4);  // 8x8 block b: mode b
  }
  // The MB encoder leaves 1 in the four cells of a kept 8x8 block.
  for (int32_t k = 0; k < 24; k++) {
    cache_.auNnz[SCAN[k]] = k / 4 == 1 ? 1 : 0;
  }
  // Each 8x8 block has 64 coefficients, starting at 400 + 64 * block. CAVLC deals them out to four
  // 4x4 blocks by index modulo 4, so indices 1 and 5 both go to slot 1 and index 7 goes to slot 3.
  coeff_[400 + 64 + 1] = 3;  // slot 1
  coeff_[400 + 64 + 5] = 1;  // slot 1
  coeff_[400 + 64 + 7] = 1;  // slot 3
  XJ264E_WriteMb(&ctx_->stMainSlice);
  EXPECT_EQ(mb().iMbType, XJ264E_MB_I4x4);
  EXPECT_EQ(mb().bTransform8x8, 1);
  EXPECT_GT(BsBitCount(&ctx_->stMainSlice.stBs), 0);
  XJ264E_MBSaveInfo(&ctx_->stMainSlice);
  const MbInfo &s = rows_[1][0];
  EXPECT_EQ(s.iMbType, XJ264E_MB_I4x4);
  EXPECT_EQ(s.bTransform8x8, 1);
  EXPECT_EQ(s.iRef, XJ264E_INTRA_REF);
  EXPECT_EQ(s.aMv[2].uiWord, 0u);
  // Each 8x8 mode in its four raster positions.
  const int8_t modes[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  for (int32_t i = 0; i < 16; i++) {
    EXPECT_EQ(s.aiIntraMode[i], modes[i]) << i;
  }
  // The next MB predicts nC from the true counts of the interleaved blocks, not from
  // 1: the right column of 8x8 block 1 holds slot 1 (two levels) and slot 3 (one).
  Load(1, 1);
  EXPECT_EQ(cache_.auNnz[19], 2);
  EXPECT_EQ(cache_.auNnz[27], 1);
  // The third row of the right column belongs to 8x8 block 3, which has no coefficients.
  EXPECT_EQ(cache_.auNnz[35], 0);
}

TEST_F(EncoderMbCache, WriteMbSkipRunAndSkip)
{
  uint8_t buf[256] = {};
  ctx_->stMainSlice.stBs = XJ264E_BS{buf, buf, buf + sizeof(buf), 0, 8};
  Load(1, 1);
  mb().iMbType = XJ264E_MB_P_SKIP;
  XJ264E_WriteMb(&ctx_->stMainSlice);
  EXPECT_EQ(BsBitCount(&ctx_->stMainSlice.stBs), 0) << "a skipped MB writes nothing";
  mb().iMbType = XJ264E_MB_P_L0;
  mb().iPartition = XJ264E_MBPART_16x16;
  mb().iCbp = mb().iCbpLuma = mb().iCbpChroma = 0;
  cache_.aMvd[5].uiWord = 0;
  // Stands for three skipped MBs before this one; the run is written in front of the next coded
  // MB.
  ctx_->stMainSlice.stSlice.iSkipRun = 3;
  XJ264E_WriteMb(&ctx_->stMainSlice);
  // mb_skip_run ue(3), mb_type 0, mvd (0, 0), cbp 0.
  EXPECT_EQ(BsBitCount(&ctx_->stMainSlice.stBs), 5 + 1 + 2 + 1);
  EXPECT_EQ(buf[0], 0x27);  // 00100 111 ...
}

// The predicted mode is the smaller of the left and top modes, once the DC slots have been mapped
// to 2.
TEST_F(EncoderMbCache, PredictedIntraMode)
{
  std::memset(cache_.aiIntraMode, 2, sizeof(cache_.aiIntraMode));
  cache_.aiIntraMode[6] = 5;  // left of block 0
  cache_.aiIntraMode[1] = 7;  // top of block 0
  EXPECT_EQ(XJ264E_GetPredPredModeI4x4(&cache_, 0), 5);
  cache_.aiIntraMode[1] = 11;  // a DC slot stands for DC
  EXPECT_EQ(XJ264E_GetPredPredModeI4x4(&cache_, 0), 2);
  cache_.aiIntraMode[6] = XJ264E_NA_MODE;
  cache_.aiIntraMode[1] = 0;
  // The top mode 0 would win a plain minimum. A missing neighbour on either side must force DC
  // instead.
  EXPECT_EQ(XJ264E_GetPredPredModeI4x4(&cache_, 0), 2) << "a missing neighbour predicts DC";
  cache_.aiIntraMode[LUMA_SCAN[4]] = 1;  // block 4, left of block 5
  cache_.aiIntraMode[LUMA_SCAN[5] - 6] = 3;
  EXPECT_EQ(XJ264E_GetPredPredModeI4x4(&cache_, 5), 1);
}

// Checks alignment, the distances between planes and the usable length of each buffer. The rows
// are 626 / 16 = 39.1, rounded up to 40 MBs, against 20 for the width.
TEST(EncoderMbInit, BuffersComeFromThePoolWithTheirLayout)
{
  xj264e_test::Callbacks cb;
  std::unique_ptr<XJ264ENCODER> ctx(new XJ264ENCODER());
  XJ264E_BindMainSlice(ctx.get());
  ctx->ullUserData = cb.userData();
  ctx->stParam.MallocFxn = xj264e_test::TestMalloc;
  ctx->stParam.FreeFxn = xj264e_test::TestFree;
  ctx->stParam.iMaxWidth = 320;
  ctx->stParam.iMaxHeight = 626;  // the taller side sizes the rows: 40 MBs, the last partial
  ctx->stParam.iShortTermRefFrmCnt = 2;
  XJ264E_InitMM(&ctx->stMM, &ctx->stParam, ctx->ullUserData);
  XJ264E_InitMB(&ctx->stMainSlice);
  ASSERT_EQ(ctx->stMM.bOk, 1);
  const CurMb &m = ctx->stMainSlice.stCurMb;
  for (const void *p : {static_cast<const void *>(m.pFencY), static_cast<const void *>(m.pDctBuf),
                        static_cast<const void *>(m.pDcBuf), static_cast<const void *>(m.pCoeff),
                        static_cast<const void *>(m.pIntraBuf)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  }
  for (const void *p :
       {static_cast<const void *>(m.pCache), static_cast<const void *>(m.pMbInfoUp),
        static_cast<const void *>(m.pMbInfoCur), static_cast<const void *>(m.pCandMvUp),
        static_cast<const void *>(m.pCandMvCur)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
  // The source block is stored 16 bytes wide: 16 luma rows take 256 bytes, then U and V lie side
  // by side, 8 bytes each.
  EXPECT_EQ(m.pFencU, m.pFencY + 256);
  EXPECT_EQ(m.pFencV, m.pFencU + 8);
  // The reconstruction block has 32-byte rows. U starts 17 rows below luma: 16 luma rows and one
  // more for the samples above the chroma blocks.
  EXPECT_EQ(m.pFdecU, m.pFdecY + 17 * 32);
  EXPECT_EQ(m.pFdecV, m.pFdecU + 16);
  // Both rows and both candidate rows are written end to end under the sanitizers:
  // 40 MBs, with three candidate vectors (two references and one more) each.
  std::memset(m.pMbInfoUp, 0, 40 * sizeof(MbInfo));
  std::memset(m.pMbInfoCur, 0, 40 * sizeof(MbInfo));
  std::memset(m.pCandMvUp, 0, 3 * 40 * 4);
  std::memset(m.pCandMvCur, 0, 3 * 40 * 4);
  // The buffer begins two rows, 64 bytes, before pFdecY, so the samples above and to the left can
  // be reached with negative offsets.
  std::memset(m.pFdecY - 64, 0, XJ264E_FDEC_SIZE);
  XJ264E_DestroyMM(&ctx->stMM);
  // Destroying the pool must give back every block obtained through the caller's malloc.
  EXPECT_TRUE(cb.live.empty());
}

}  // namespace

namespace {

// Neighbour samples read straight from a padded frame at picture coordinates.
TEST_F(EncoderMbCache, EdgeSamplesFromTheReconstructedFrame)
{
  const int32_t s = 16 * W + 64;
  std::vector<uint8_t> luma(static_cast<size_t>(s) * (3 * 16 + 64));
  std::vector<uint8_t> chroma(static_cast<size_t>(s) * (3 * 8 + 32));
  for (size_t i = 0; i < luma.size(); i++) {
    luma[i] = static_cast<uint8_t>(i * 7 + i / 97);
  }
  for (size_t i = 0; i < chroma.size(); i++) {
    chroma[i] = static_cast<uint8_t>(i * 13 + i / 89);
  }
  // These read by picture coordinates and add the padding themselves, so x = -1 or y = -1 is
  // valid. U and V share a row as pairs, with V one byte after U.
  auto Y = [&](int32_t x, int32_t y) { return luma[(y + 32) * s + x + 32]; };
  auto U = [&](int32_t x, int32_t y) { return chroma[(y + 16) * s + 2 * x + 32]; };
  auto V = [&](int32_t x, int32_t y) { return chroma[(y + 16) * s + 2 * x + 33]; };
  alignas(32) uint8_t fdec[XJ264E_FDEC_SIZE];
  mb().pFdecY = fdec + 2 * 32;
  mb().pFdecU = fdec + 19 * 32;
  mb().pFdecV = mb().pFdecU + 16;
  for (int32_t mbX = 0; mbX < W; mbX++) {
    const int32_t mbY = 1;
    // A fill value that shows which bytes the call left untouched; it is renewed for every MB so
    // that no samples carry over.
    std::memset(fdec, 0xEE, sizeof(fdec));
    Load(mbX, mbY);
    // Has to follow the load, which works out the offsets for this MB.
    mb().pRecY = luma.data() + mb().iLumaOffset;
    mb().pRecC = chroma.data() + mb().iChromaOffset;
    XJ264E_MBUpdateInfo_UpLeftEdge(&ctx_->stMainSlice, mbX);
    const int32_t x0 = 16 * mbX, y0 = 16 * mbY, cx0 = 8 * mbX, cy0 = 8 * mbY;
    const int32_t tl = mbX > 0 ? -1 : 0;  // column 0 repeats the first sample above
    EXPECT_EQ(mb().pFdecY[-33], Y(x0 + tl, y0 - 1)) << mbX;
    EXPECT_EQ(mb().pFdecU[-33], U(cx0 + tl, cy0 - 1)) << mbX;
    EXPECT_EQ(mb().pFdecV[-33], V(cx0 + tl, cy0 - 1)) << mbX;
    for (int32_t i = 0; i < 16; i++) {
      // For column 0 this is the left padding of the frame, so the left edge is copied even
      // without a left neighbour.
      EXPECT_EQ(mb().pFdecY[32 * i - 1], Y(x0 - 1, y0 + i)) << mbX << " left " << i;
      EXPECT_EQ(mb().pFdecY[i - 32], Y(x0 + i, y0 - 1)) << mbX << " top " << i;
    }
    for (int32_t i = 0; i < 8; i++) {
      EXPECT_EQ(mb().pFdecU[32 * i - 1], U(cx0 - 1, cy0 + i)) << mbX;
      EXPECT_EQ(mb().pFdecV[32 * i - 1], V(cx0 - 1, cy0 + i)) << mbX;
      EXPECT_EQ(mb().pFdecU[i - 32], U(cx0 + i, cy0 - 1)) << mbX;
      EXPECT_EQ(mb().pFdecV[i - 32], V(cx0 + i, cy0 - 1)) << mbX;
      // Only 8 samples to the right of the top edge are compared. The last column has no MB
      // above-right, so the fill value must still be there.
      const uint8_t topRight = mbX < W - 1 ? Y(x0 + 16 + i, y0 - 1) : 0xEE;
      EXPECT_EQ(mb().pFdecY[i - 16], topRight) << mbX << " top-right " << i;
    }
    // The MB's own area is left alone.
    EXPECT_EQ(mb().pFdecY[0], 0xEE);
    EXPECT_EQ(mb().pFdecU[0], 0xEE);
  }
}

}  // namespace
