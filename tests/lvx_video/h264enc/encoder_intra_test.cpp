// The intra mode decision: what the first MB of a picture may try, the tie rules, the
// early stops and gates, the refresh set and the vector limits; and, on real content,
// the chosen modes against a full search over each block's candidates done here with
// the kernel table's predictors and a plain SAD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

using namespace xj264e_test;

const int32_t W = 4;  // picture width and height in MBs
const int32_t PIC = 16 * W;
const int32_t S = PIC + 64;  // stride of the padded reconstructed planes
const int32_t QP = 26;
const int32_t LAMBDA = 5;  // at QP 26
const int32_t MAX = 0x7FFFFFFF;

// ue(v) lengths of 0 to 3.
const int32_t UE_BITS[4] = {1, 3, 3, 5};

// The standard's Intra4x4/8x8 mode of a predictor slot: the three DC variants are DC.
int32_t StdMode(int32_t iSlot)
{
  return iSlot >= XJ264E_I4_DC_LEFT ? 2 : iSlot;
}

int32_t Sad(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t n)
{
  int32_t s = 0;
  for (int32_t y = 0; y < n; y++) {
    for (int32_t x = 0; x < n; x++) {
      s += std::abs(a[y * sa + x] - b[y * sb + x]);
    }
  }
  return s;
}

// Metric stand-ins that give each block size a set cost.
struct FakeCosts {
  int32_t iM3[4];   // per intra-cost slot: V, H and DC all get this
  int32_t iSad[7];  // per partition slot
};
FakeCosts g_fake;

template <int32_t SLOT>
void FakeM3(const uint8_t *, uint8_t *, int32_t *piOut)
{
  piOut[0] = piOut[1] = piOut[2] = g_fake.iM3[SLOT];
}

template <int32_t PART>
int32_t FakeSad(const uint8_t *, int32_t, const uint8_t *, int32_t)
{
  return g_fake.iSad[PART];
}

class EncoderIntra : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_, PIC, PIC);
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
    ctx_ = static_cast<XJ264ENCODER *>(handle_);
    XJ264E_InitMB(&ctx_->stMainSlice);  // the MB buffers, should create not have made them yet
    ASSERT_EQ(ctx_->stMM.bOk, 1);
    recY_.assign(static_cast<size_t>(S) * (PIC + 64), 0);
    recC_.assign(static_cast<size_t>(S) * (PIC / 2 + 32), 0);
    srcY_.assign(PIC * PIC, 0);
    srcU_.assign(PIC * PIC / 4, 0);
    srcV_.assign(PIC * PIC / 4, 0);
    Apply(1, 1);
  }
  void TearDown() override
  {
    EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
  }
  CurMb &mb()
  {
    return ctx_->stMainSlice.stCurMb;
  }
  XJ264E_ANALYSIS &an()
  {
    return ctx_->stMainSlice.stAnalysis;
  }

  // An applied control and a fresh I slice of an IDR picture at QP.
  void Apply(int32_t quality, int32_t dct8x8, int32_t iMir = 0)
  {
    tagIXJ264E_CTRL_PARAM c = ValidCtrl(PIC, PIC);
    c.quality = quality;
    c.dct8x8 = dct8x8;
    c.eProfile = 100;
    c.iMIR = iMir;
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK);
    IXJ264E_DoCtrlParam(ctx_);
    ctx_->bCtrlPending = 0;
    XJ264E_InitAnalysis(&ctx_->stMainSlice);
    XJ264E_InitIntraBlock(&ctx_->stMainSlice);
    FrameStore *f = &ctx_->stFrame;
    f->iMbWidth = f->iMbHeight = W;
    f->iRecStride = S;
    std::memset(&dec_, 0, sizeof(dec_));
    dec_.apLuma[0] = recY_.data();
    dec_.pChroma = recC_.data();
    f->pstDecFrame = &dec_;
    f->pCurY = srcY_.data();
    f->pCurU = srcU_.data();
    f->pCurV = srcV_.data();
    f->bCurFrmUseLTR = 0;
    SetSlice(XJ264E_SLICE_I);
    ctx_->stPic.stPreA.bMostlyIntra = 1;
    ctx_->stPic.stPreA.bHighActivity = 0;
    // Set by the slice loop at the slice start.
    uint8_t *nb = mb().auBlkNeighbours;
    nb[3] = nb[4 + 3] = nb[4 + 7] = nb[4 + 11] = nb[4 + 13] = nb[4 + 15] = 11;
    nb[4 + 6] = nb[4 + 9] = nb[4 + 12] = nb[4 + 14] = 15;
    SetNeighbourModes(2);
  }
  void SetSlice(int32_t eSliceType)
  {
    ctx_->stMainSlice.stSlice.eSliceType = eSliceType;
    ctx_->stMainSlice.stSlice.iFirstMbXY = 0;
    ctx_->stMainSlice.stSlice.iSliceQp = QP;
    ctx_->stFrame.eFrmType = eSliceType == XJ264E_SLICE_I ? XJ264E_FRM_IDR : XJ264E_FRM_P;
  }
  // Saved records of both rows as coded MBs whose 4x4 modes are all iMode.
  void SetNeighbourModes(int8_t iMode)
  {
    MbInfo *rows[2] = {mb().pMbInfoUp, mb().pMbInfoCur};
    for (MbInfo *r : rows) {
      for (int32_t x = 0; x < W; x++) {
        std::memset(&r[x], 0, sizeof(MbInfo));
        std::memset(r[x].aiIntraMode, iMode, sizeof(r[x].aiIntraMode));
        r[x].iMbType = iMode == 2 ? XJ264E_MB_I16x16 : XJ264E_MB_I4x4;
        r[x].iQp = QP;
        r[x].iRef = -1;
      }
    }
  }
  // The picture and its padded reconstruction from one function of the picture
  // coordinates (luma), chroma flat.
  void Paint(const std::function<int(int, int)> &luma, int chroma = 128)
  {
    for (int32_t y = -32; y < PIC + 32; y++) {
      for (int32_t x = -32; x < PIC + 32; x++) {
        const uint8_t v = static_cast<uint8_t>(luma(x, y));
        recY_[(y + 32) * S + x + 32] = v;
        if (x >= 0 && y >= 0 && x < PIC && y < PIC) {
          srcY_[y * PIC + x] = v;
        }
      }
    }
    std::memset(recC_.data(), chroma, recC_.size());
    std::memset(srcU_.data(), chroma, srcU_.size());
    std::memset(srcV_.data(), chroma, srcV_.size());
  }
  void Load(int32_t x, int32_t y)
  {
    XJ264E_MBUpdateInfo(&ctx_->stMainSlice, x, y, y * W + x, QP, QP);
    mb().pRecY = recY_.data() + mb().iLumaOffset;
    mb().pRecC = recC_.data() + mb().iChromaOffset;
    for (int32_t r = 0; r < 16; r++) {
      std::memcpy(mb().pFencY + 16 * r, &srcY_[(16 * y + r) * PIC + 16 * x], 16);
    }
    for (int32_t r = 0; r < 8; r++) {
      std::memcpy(mb().pFencU + 16 * r, &srcU_[(8 * y + r) * PIC / 2 + 8 * x], 8);
      std::memcpy(mb().pFencV + 16 * r, &srcV_[(8 * y + r) * PIC / 2 + 8 * x], 8);
    }
  }
  void Analyse(int32_t x, int32_t y)
  {
    Load(x, y);
    XJ264E_AnalyseMB(&ctx_->stMainSlice);
  }
  void InstallFakes(int32_t a16, int32_t b8, int32_t d4)
  {
    XJ264E_PIXEL_FXN *p = &ctx_->stFxn.PixelFxn;
    g_fake = FakeCosts{{a16, b8, 0, d4}, {100000, 0, 0, 100000, 0, 0, 100000}};
    p->IPredSadM3[XJ264E_IPRED_16x16] = FakeM3<0>;
    p->IPredSadM3[XJ264E_IPRED_8x8] = FakeM3<1>;
    p->IPredSadM3[XJ264E_IPRED_4x4] = FakeM3<3>;
    p->Sad[0] = FakeSad<0>;
    p->Sad[3] = FakeSad<3>;
    p->Sad[6] = FakeSad<6>;
    XJ264E_SelectCostFxn(p);
    XJ264E_InitAnalysis(&ctx_->stMainSlice);
    XJ264E_InitIntraBlock(&ctx_->stMainSlice);
  }

  // The decode block as the analysis left it, luma replaced by an intra save.
  std::vector<uint8_t> DecodeBlockWith(int32_t iRecOffset)
  {
    uint8_t *base = mb().pFdecY - 64;
    std::vector<uint8_t> d(base, base + XJ264E_FDEC_SIZE);
    std::memcpy(d.data() + 64, static_cast<uint8_t *>(mb().pIntraBuf) + iRecOffset, 512);
    return d;
  }
  // Predicted standard mode of the 4x4 block at cache cell idx.
  int32_t PredMode(int32_t idx)
  {
    const int8_t *m = mb().pCache->aiIntraMode;
    if (m[idx - 1] < 0 || m[idx - 6] < 0) {
      return 2;
    }
    return std::min(StdMode(m[idx - 1]), StdMode(m[idx - 6]));
  }
  // Full search over the candidates of an n x n block (4 or 8) of a decode block copy;
  // *pPred receives the winner's prediction.
  int32_t FullSearch(std::vector<uint8_t> d, int32_t bx, int32_t by, int32_t n, uint8_t nb,
                     int32_t iPredMode, std::vector<uint8_t> *pPred)
  {
    const XJ264E_FXN *f = &ctx_->stFxn;
    uint8_t *blk = d.data() + 64 + by * 32 + bx;
    const uint8_t *fenc = mb().pFencY + by * 16 + bx;
    alignas(16) uint8_t edge[36];
    if (n == 8) {
      f->PredictFxn.PredI8x8Filter(blk, edge, nb, 15);
    } else if ((nb & 2) && !(nb & 4)) {
      std::memset(blk - 32 + 4, blk[-32 + 3], 4);
    }
    auto raw = [&](int32_t mode) {
      if (n == 8) {
        f->PredictFxn.PredI8x8[mode](blk, edge);
      } else {
        f->PredictFxn.PredI4x4[mode](blk);
      }
      return Sad(fenc, 16, blk, 32, n);
    };
    std::vector<int32_t> list;
    if ((nb & 3) == 3) {
      const bool vBelowH = raw(XJ264E_I4_V) < raw(XJ264E_I4_H);
      list = {XJ264E_I4_DC, XJ264E_I4_H, XJ264E_I4_V};
      std::vector<int32_t> more;
      if (nb & 8) {
        more = vBelowH
                   ? std::vector<int32_t>{XJ264E_I4_DDL, XJ264E_I4_DDR, XJ264E_I4_VR, XJ264E_I4_VL}
                   : std::vector<int32_t>{XJ264E_I4_DDR, XJ264E_I4_HD, XJ264E_I4_HU};
      } else {
        more = vBelowH ? std::vector<int32_t>{XJ264E_I4_DDL, XJ264E_I4_VL}
                       : std::vector<int32_t>{XJ264E_I4_HU};
      }
      list.insert(list.end(), more.begin(), more.end());
    } else if (nb & 1) {
      list = {XJ264E_I4_DC_LEFT, XJ264E_I4_H, XJ264E_I4_HU};
    } else if (nb & 2) {
      list = {XJ264E_I4_DC_TOP, XJ264E_I4_V, XJ264E_I4_DDL, XJ264E_I4_VL};
    } else {
      list = {XJ264E_I4_DC_128};
    }
    int32_t best = MAX, bestMode = -1;
    for (int32_t mode : list) {
      const int32_t c = raw(mode) - (StdMode(mode) == iPredMode ? 3 * LAMBDA : 0);
      if (c < best) {
        best = c;
        bestMode = mode;
      }
    }
    raw(bestMode);
    pPred->clear();
    for (int32_t y = 0; y < n; y++) {
      pPred->insert(pPred->end(), blk + 32 * y, blk + 32 * y + n);
    }
    return bestMode;
  }

  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  XJ264ENCODER *ctx_ = nullptr;
  FrameRec dec_;
  std::vector<uint8_t> recY_, recC_, srcY_, srcU_, srcV_;
};

TEST_F(EncoderIntra, SetUpCopiesTheSadFormsAndTheQualityRow)
{
  const XJ264E_PIXEL_FXN *p = &ctx_->stFxn.PixelFxn;
  for (int32_t k = 0; k < 7; k++) {
    EXPECT_EQ(p->CostM3[k], p->SadM3[k]) << k;
    EXPECT_EQ(p->CostM4[k], p->SadM4[k]) << k;
  }
  for (int32_t k = 0; k < 4; k++) {
    EXPECT_EQ(p->IPredCostM3[k], p->IPredSadM3[k]) << k;
  }
  EXPECT_EQ(an().aiQualityRow[0], 16);
  EXPECT_EQ(an().aiQualityRow[3], 1);
  EXPECT_EQ(an().iMaxMvLength, 128);
  // Screen content under rate-control type 1 drops the sub-pel refinement.
  ctx_->stParam.eRcType = 1;
  ctx_->stParam.iDesktopShare = 1;
  XJ264E_InitAnalysis(&ctx_->stMainSlice);
  for (int32_t c = 1; c <= 4; c++) {
    EXPECT_EQ(an().aiQualityRow[c], 0) << c;
  }
  EXPECT_EQ(an().aiQualityRow[0], 16);
}

// Every neighbour would predict this MB exactly; with none available only DC128 may be
// tried, for the MB, for chroma and for the corner blocks.
TEST_F(EncoderIntra, FirstMbOfAPictureTriesOnlyDc128)
{
  Paint([](int, int) { return 40; }, 60);
  Analyse(0, 0);
  EXPECT_EQ(an().stI16x16.iBestMode, XJ264E_I16_DC_128);
  EXPECT_EQ(an().stI16x16.iBestCost, 256 * (128 - 40) + 3 * LAMBDA);
  EXPECT_EQ(an().astChroma[0].iBestMode, XJ264E_CHROMA_DC_128);
  EXPECT_EQ(an().astChroma[0].iBestCost, 2 * 64 * (128 - 60) + LAMBDA);
  EXPECT_EQ(mb().iChromaPredMode, XJ264E_CHROMA_DC_128);
  EXPECT_EQ(an().astI8x8[0].iBestMode, XJ264E_I4_DC_128);
  EXPECT_EQ(an().astI8x8[0].iBestCost, 64 * (128 - 40) - 3 * LAMBDA);  // DC is predicted
  EXPECT_EQ(an().astI4x4[0].iBestMode, XJ264E_I4_DC_128);
  EXPECT_EQ(an().astI4x4[0].iBestCost, 16 * (128 - 40) - 3 * LAMBDA);
}

// A flat neighbourhood makes every candidate of block 0 cost the same: DC, tried first,
// keeps the choice unless the predicted mode gives another candidate the bonus.
TEST_F(EncoderIntra, TiesKeepDcUnlessThePredictedModeIsAnother)
{
  struct Case {
    int8_t iNbMode;
    int32_t iExpect;
  } cases[] = {{2, XJ264E_I4_DC}, {7, XJ264E_I4_DC}, {0, XJ264E_I4_V}, {1, XJ264E_I4_H}};
  for (const Case &c : cases) {
    SetNeighbourModes(c.iNbMode);
    Paint([](int x, int y) {
      return (x >= 16 && x < 32 && y >= 16 && y < 32) ? (x * 37 + y * 11) % 200 : 100;
    });
    Analyse(1, 1);
    EXPECT_EQ(an().astI4x4[0].iBestMode, c.iExpect) << int(c.iNbMode);
    EXPECT_EQ(an().astI8x8[0].iBestMode, c.iExpect) << int(c.iNbMode);
  }
  // A block symmetric about its diagonal, with the top row equal to the left column:
  // V and H cost the same and less than DC, and H, offered before V, stays.
  SetNeighbourModes(7);
  const int t[4] = {40, 200, 40, 200};
  Paint([&](int x, int y) {
    const bool inX = x >= 16 && x < 20, inY = y >= 16 && y < 20;
    if (inX && inY) {
      return std::max(t[x - 16], t[y - 16]);
    }
    return inX && y == 15 ? t[x - 16] : (inY && x == 15 ? t[y - 16] : 120);
  });
  Analyse(1, 1);
  const IntraBlock &b = an().astI4x4[0];
  EXPECT_EQ(b.iBestMode, XJ264E_I4_H);
  EXPECT_EQ(b.iBestCost, 4 * 160);
}

// With set metric costs (16x16: a + lambda; I8x8: 4 lambda + 4 b; I4x4: 40 lambda + 16 d)
// the type ties, the threshold stops and the give-up against the limit are exact.
TEST_F(EncoderIntra, TypeTiesStopsAndGiveUp)
{
  struct Case {
    const char *name;
    int32_t dct8x8, a, b, d, limit;
    int32_t ret, type, cost8, cost4;
  } cases[] = {
      {"I4x4 equal to I8x8 replaces it", 1, 1000, 85, 10, XJ264E_INTRA_LIMIT, 360, 0, 360, 360},
      {"I4x4 equal to I16x16 does not", 0, 355, 85, 10, XJ264E_INTRA_LIMIT, 360, 2, MAX, 360},
      {"both stopped by the 16x16 cost", 1, 100, 85, 10, XJ264E_INTRA_LIMIT, 105, 2, MAX, MAX},
      {"I4x4 stopped by the I8x8 cost", 1, 1000, 50, 10, XJ264E_INTRA_LIMIT, 220, 1, 220, MAX},
      {"16x16 above twice the limit", 1, 1000, 85, 10, 502, MAX, -1, MAX, MAX},
      {"I8x8 above five quarters of it", 1, 1000, 160, 10, 503, 660, 1, 660, MAX},
  };
  for (const Case &c : cases) {
    Apply(1, c.dct8x8);
    InstallFakes(c.a, c.b, c.d);
    Load(1, 1);
    mb().iLambda = LAMBDA;
    EXPECT_EQ(XJ264E_FastILumaAnalyse(&ctx_->stMainSlice, c.limit), c.ret) << c.name;
    EXPECT_EQ(an().iIntraType, c.type) << c.name;
    EXPECT_EQ(an().iI8x8Cost, c.cost8) << c.name;
    EXPECT_EQ(an().iI4x4Cost, c.cost4) << c.name;
  }
}

// Which of I8x8 and I4x4 a P slice analyses, by quality and picture state.
TEST_F(EncoderIntra, PSliceGatesOfI8x8AndI4x4)
{
  struct Case {
    const char *name;
    int32_t quality, allIntra, active, ltr, desktop;
    int32_t cost8, cost4;
  } cases[] = {
      {"Q0, not all-intra: 16x16 only", 0, 0, 0, 0, 0, MAX, MAX},
      {"Q1, calm picture", 1, 0, 0, 0, 0, 360, 360},
      {"Q0, all-intra picture", 0, 1, 0, 0, 0, MAX, 360},
      {"Q1, active picture", 1, 0, 1, 0, 0, MAX, MAX},
      {"Q1, active, long-term reference", 1, 0, 1, 1, 0, 360, 360},
      {"Q1, active, desktop sharing", 1, 0, 1, 0, 1, MAX, 360},
  };
  for (const Case &c : cases) {
    Apply(c.quality, 1);
    InstallFakes(1000, 85, 10);
    SetSlice(XJ264E_SLICE_P);
    ctx_->stPic.stPreA.bMostlyIntra = c.allIntra;
    ctx_->stPic.stPreA.bHighActivity = c.active;
    ctx_->stFrame.bCurFrmUseLTR = c.ltr;
    ctx_->stParam.eRcType = c.desktop ? 1 : 2;
    ctx_->stParam.iDesktopShare = c.desktop;
    Analyse(1, 1);
    EXPECT_EQ(an().iI8x8Cost, c.cost8) << c.name;
    EXPECT_EQ(an().iI4x4Cost, c.cost4) << c.name;
  }
}

TEST_F(EncoderIntra, IntraRefreshTakesEveryThirdMbShiftedByTheCount)
{
  Paint([](int x, int y) { return (x * 7 + y * 3) & 255; });
  Apply(1, 0, 3);
  SetSlice(XJ264E_SLICE_P);
  ctx_->stPic.stPreA.bMostlyIntra = 0;
  for (int32_t count = 0; count < 2; count++) {
    ctx_->stFrame.iMirCount = count;
    for (int32_t xy = 0; xy < W * W; xy++) {
      Analyse(xy % W, xy / W);
      EXPECT_EQ(mb().bForceIntra, xy % 3 == count) << count << " " << xy;
    }
  }
  Apply(1, 0, 0);
  SetSlice(XJ264E_SLICE_P);
  Analyse(0, 0);
  EXPECT_EQ(mb().bForceIntra, 0);
}

TEST_F(EncoderIntra, VectorLimitsOfPPictures)
{
  Paint([](int, int) { return 90; });
  SetSlice(XJ264E_SLICE_P);
  an().iMaxMvLength = 16;  // a search window narrower than the picture shows the clip
  Analyse(0, 1);
  EXPECT_EQ(mb().iMvMinX, -96);
  EXPECT_EQ(mb().iMvMaxX, 64 * W + 32);
  EXPECT_EQ(mb().iMvMinXSearch, -64);
  EXPECT_EQ(mb().iMvMaxXSearch, 64);
  EXPECT_EQ(mb().iMvMinY, -96 - 64);
  EXPECT_EQ(mb().iMvMaxY, 64 * (W - 1) + 32);
  EXPECT_EQ(mb().iMvMinYFpel, -64 + 20);
  EXPECT_EQ(mb().iMvMaxYFpel, 64 - 20);
  Analyse(3, 2);  // not a row start: the row limits stay
  EXPECT_EQ(mb().iMvMinX, -96 - 64 * 3);
  EXPECT_EQ(mb().iMvMaxX, 64 + 32);
  EXPECT_EQ(mb().iMvMinXFpel, -64 + 20);
  EXPECT_EQ(mb().iMvMaxXFpel, 64 - 20);
  EXPECT_EQ(mb().iMvMinY, -96 - 64);
  SetSlice(XJ264E_SLICE_I);
  Analyse(0, 3);  // IDR pictures leave them alone
  EXPECT_EQ(mb().iMvMinX, -96 - 64 * 3);
  EXPECT_EQ(mb().iMvMinY, -96 - 64);
}

// The standard's mode numbers of the 16x16 and chroma predictor slots (V, H, DC, P,
// then the DC variants; chroma DC, H, V, P, then the DC variants).
const int32_t I16_STD[7] = {0, 1, 2, 3, 2, 2, 2};
const int32_t CHROMA_STD[7] = {0, 1, 2, 3, 0, 0, 0};

// The candidates of a whole-MB prediction by neighbour availability, in their order.
std::vector<int32_t> WholeMbCandidates(uint8_t m, bool chroma)
{
  const int32_t v = chroma ? int32_t{XJ264E_CHROMA_V} : int32_t{XJ264E_I16_V};
  const int32_t h = chroma ? int32_t{XJ264E_CHROMA_H} : int32_t{XJ264E_I16_H};
  const int32_t dc = chroma ? int32_t{XJ264E_CHROMA_DC} : int32_t{XJ264E_I16_DC};
  if ((m & 3) == 3) {
    return (m & 8) ? std::vector<int32_t>{v, h, dc, XJ264E_I16_P} : std::vector<int32_t>{v, h, dc};
  }
  if (m & 1) {
    return {XJ264E_I16_DC_LEFT, h};
  }
  return (m & 2) ? std::vector<int32_t>{XJ264E_I16_DC_TOP, v}
                 : std::vector<int32_t>{XJ264E_I16_DC_128};
}

const std::function<int(int, int)> PATTERNS[] = {
    [](int, int) { return 90; },
    [](int x, int y) { return ((x & 4) ? 200 : 30) + (y & 1); },
    [](int x, int y) { return ((y & 2) ? 180 : 50) + (x % 3); },
    [](int x, int y) { return 40 + (x & 63) + 2 * (y & 63); },
    [](int x, int y) { return (x * 97 + y * 57 + ((x * y) & 15)) & 255; },
};

// Inside the picture, with and without the top-left MB, and at the left and top edges:
// the 16x16 and chroma modes are those of a full search with the ue(v) bits of each mode.
// The DC variants and P have the same slots in both families.
TEST_F(EncoderIntra, I16x16AndChromaModesMatchAFullSearch)
{
  struct Place {
    int32_t x, y, first;
  } places[] = {{1, 1, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
  const XJ264E_FXN *f = &ctx_->stFxn;
  for (size_t i = 0; i < sizeof(PATTERNS) / sizeof(PATTERNS[0]); i++) {
    for (const Place &pl : places) {
      Paint(PATTERNS[i], 60 + 30 * static_cast<int>(i));
      // Chroma with its own structure, so that its modes differ.
      for (size_t j = 0; j < recC_.size(); j++) {
        recC_[j] = static_cast<uint8_t>(60 + 20 * ((j / S) % 4) + (i % 2) * ((j % S) & 31));
      }
      for (int32_t y = 0; y < PIC / 2; y++) {
        for (int32_t x = 0; x < PIC / 2; x++) {
          srcU_[y * PIC / 2 + x] = recC_[(y + 16) * S + 2 * x + 32];
          srcV_[y * PIC / 2 + x] = recC_[(y + 16) * S + 2 * x + 33];
        }
      }
      ctx_->stMainSlice.stSlice.iFirstMbXY = pl.first;
      Analyse(pl.x, pl.y);
      const uint8_t m = mb().uNeighbours;
      // Aligned as the encoder's decode block: the accelerated predictors need it.
      alignas(16) uint8_t d[XJ264E_FDEC_SIZE];
      std::memcpy(d, mb().pFdecY - 64, XJ264E_FDEC_SIZE);
      int32_t best = MAX, mode = -1;
      for (int32_t c : WholeMbCandidates(m, false)) {
        f->PredictFxn.PredI16x16[c](d + 64);
        const int32_t cost = Sad(mb().pFencY, 16, d + 64, 32, 16) + LAMBDA * UE_BITS[I16_STD[c]];
        if (cost < best) {
          best = cost;
          mode = c;
        }
      }
      EXPECT_EQ(an().stI16x16.iBestMode, mode) << i << " m " << int(m);
      EXPECT_EQ(an().stI16x16.iBestCost, best) << i << " m " << int(m);
      best = MAX;
      mode = -1;
      for (int32_t c : WholeMbCandidates(m, true)) {
        uint8_t *u = d + 19 * 32;
        f->PredictFxn.PredChroma[c](u);
        f->PredictFxn.PredChroma[c](u + 16);
        const int32_t cost = Sad(mb().pFencU, 16, u, 32, 8) + Sad(mb().pFencV, 16, u + 16, 32, 8) +
                             LAMBDA * UE_BITS[CHROMA_STD[c]];
        if (cost < best) {
          best = cost;
          mode = c;
        }
      }
      EXPECT_EQ(mb().iChromaPredMode, mode) << i << " m " << int(m);
    }
  }
}

// An inter decision that lost leaves an intra MB: no reference, no vector differences,
// the intra type, the chroma mode and the 16x16 mode in all 16 cells.
TEST_F(EncoderIntra, LostInterDecisionSavesTheIntraChoice)
{
  Paint(PATTERNS[1]);
  SetSlice(XJ264E_SLICE_P);
  Analyse(1, 1);
  ASSERT_EQ(an().iIntraType, XJ264E_INTRA_16x16);
  MbCache *c = mb().pCache;
  const int32_t cur[4] = {5, 6, 9, 10};
  c->aiRef[4] = 0;
  for (int32_t i : cur) {
    c->aMvd[i].uiWord = 0x00030004;
  }
  std::memset(c->aiIntraMode, 5, sizeof(c->aiIntraMode));
  mb().iMbType = XJ264E_MB_P_L0;
  mb().iChromaPredMode = -1;
  XJ264E_PMBSaveCache(&ctx_->stMainSlice, 0);
  EXPECT_EQ(c->aiRef[4], -1);
  for (int32_t i : cur) {
    EXPECT_EQ(c->aMvd[i].uiWord, 0u) << i;
  }
  EXPECT_EQ(mb().iMbType, XJ264E_MB_I16x16);
  EXPECT_EQ(mb().iChromaPredMode, an().astChroma[0].iBestMode);
  for (int32_t k = 0; k < 16; k++) {
    EXPECT_EQ(c->aiIntraMode[LUMA_SCAN[k]], an().stI16x16.iBestMode) << k;
  }
  EXPECT_EQ(c->aiIntraMode[6], 5);  // neighbour cells are not the MB's
}

// Structure that favours small blocks: stripes that every 4x4 block predicts exactly
// (I4x4 must win), ramps that the 8x8 filter keeps (I8x8 must win), diagonal bands and
// texture. The winning type's block modes are those of a full search on the analysis'
// saved reconstruction.
TEST_F(EncoderIntra, BlockModesMatchAFullSearch)
{
  struct Case {
    std::function<int(int, int)> luma;
    int32_t iExpectType;  // -1: either block type
    int32_t iFirstMb;     // 1: the slice starts above the MB, which has no top-left
  } cases[] = {
      {[](int x, int y) { return y < 24 ? ((x & 2) ? 200 : 40) : ((y & 2) ? 190 : 50); }, 0, 0},
      {[](int x, int y) { return y < 24 ? 30 + 2 * (x & 63) : 20 + 3 * (y & 63); }, 1, 0},
      {[](int x, int y) { return ((x + y) & 4) ? 210 : 30; }, -1, 0},
      {[](int x, int y) { return ((x - y) & 4) ? 220 : 20; }, -1, 0},
      {[](int x, int y) { return 30 + 3 * ((x + 2 * y) & 31) + (((x * 13) ^ (y * 7)) & 15); }, -1,
       0},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((x + y) * 0.3927)); }, -1, 0},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((x - y) * 0.3927)); }, -1, 0},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((x + y) * 0.3927)); }, -1, 1},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((x - y) * 0.3927)); }, -1, 1},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((x + 2 * y) * 0.25)); }, -1,
       0},
      {[](int x, int y) { return static_cast<int>(128 + 90 * std::sin((2 * x - y) * 0.25)); }, -1,
       0},
      {[](int x, int y) { return ((x + y) & 4) ? 210 : 30; }, -1, 1},
      {[](int x, int y) { return ((x - y) & 4) ? 220 : 20; }, -1, 1},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case &c = cases[i];
    Paint(c.luma);
    ctx_->stMainSlice.stSlice.iFirstMbXY = c.iFirstMb;
    Analyse(1, 1);
    const int32_t type = an().iIntraType;
    if (c.iExpectType >= 0) {
      ASSERT_EQ(type, c.iExpectType) << i;
    }
    ASSERT_TRUE(type == XJ264E_INTRA_4x4 || type == XJ264E_INTRA_8x8) << i;
    const int32_t n = type == XJ264E_INTRA_4x4 ? 4 : 8;
    const std::vector<uint8_t> d =
        DecodeBlockWith(n == 4 ? XJ264E_INTRA_I4x4_REC : XJ264E_INTRA_I8x8_REC);
    const int32_t blocks = n == 4 ? 16 : 4;
    const uint8_t *nnz = static_cast<uint8_t *>(mb().pIntraBuf) +
                         (n == 4 ? XJ264E_INTRA_I4x4_NNZ : XJ264E_INTRA_I8x8_NNZ);
    for (int32_t k = 0; k < blocks; k++) {
      const int32_t b8 = n == 4 ? k / 4 : k, sub = n == 4 ? k % 4 : 0;
      const int32_t bx = 8 * (b8 & 1) + 4 * (sub & 1), by = 8 * (b8 >> 1) + 4 * (sub >> 1);
      const int32_t idx = 7 + 6 * (by / 4) + bx / 4;
      const uint8_t nb = mb().auBlkNeighbours[n == 4 ? 4 + k : k];
      std::vector<uint8_t> pred;
      EXPECT_EQ(mb().pCache->aiIntraMode[idx], FullSearch(d, bx, by, n, nb, PredMode(idx), &pred))
          << i << " block " << k;
      // A coded block without levels is its mode's prediction (the last one is coded
      // by the MB coding).
      if (k < blocks - 1 && nnz[(by / 4) * 4 + bx / 4] == 0) {
        for (int32_t y = 0; y < n; y++) {
          EXPECT_EQ(std::memcmp(&d[64 + (by + y) * 32 + bx], &pred[n * y], n), 0)
              << i << " block " << k << " row " << y;
        }
      }
    }
    if (i == 0) {
      // Every prediction is exact: the MB coding rebuilds the source from the saves.
      XJ264E_EncodeMB(&ctx_->stMainSlice);
      for (int32_t r = 0; r < 16; r++) {
        EXPECT_EQ(std::memcmp(mb().pFdecY + 32 * r, mb().pFencY + 16 * r, 16), 0) << r;
      }
    }
  }
}

}  // namespace
