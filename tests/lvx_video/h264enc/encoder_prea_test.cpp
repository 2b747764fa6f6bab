// The picture analysis, as its own object and inside the encoder: its checks, and what
// it measures on pictures whose motion is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// Fields not set here are zero. The record leads back to cb through the user data, so cb must
// outlive a handle created from it.
tagIXJ264PREA_INIT_PARAM PreAInit(Callbacks *cb, int32_t w, int32_t h)
{
  tagIXJ264PREA_INIT_PARAM p{};
  p.ullUserData = cb->userData();
  p.iMaxWidth = w;
  p.iMaxHeight = h;
  p.MallocFxn = TestMalloc;
  p.FreeFxn = TestFree;
  p.LogFxn = TestLog;
  return p;
}

// Smooth texture, so that a search descends towards the true displacement.
std::vector<uint8_t> Texture(int32_t w, int32_t h, int32_t dx)
{
  // Filling with 128 leaves both chroma planes neutral; the loop rewrites just the luma part.
  std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2, 128);
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      // Sampling at x - dx moves the content right by dx, with new texture entering at the left
      // edge.
      const double u = x - dx;
      const double v = 90 * std::sin(u / 11.0) * std::cos(y / 9.0) + 30 * std::sin((u + y) / 17.0);
      // The two waves add up to at most 90 + 30 = 120 in size, so the sum stays within 8 to 248
      // and the cast cannot wrap.
      yuv[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(128 + v);
    }
  }
  return yuv;
}

// Owns one analysis handle and feeds it tightly packed pictures of the size given to Create. Tests
// that build their own handles leave handle_ null, and TearDown then has nothing to release.
class PreAnalysis : public ::testing::Test {
 protected:
  void TearDown() override
  {
    if (handle_ != nullptr) {
      EXPECT_EQ(IXJ264PreA_Delete(handle_), IXJ264E_OK);
      EXPECT_TRUE(cb_.live.empty());
    }
  }
  void Create(int32_t w, int32_t h)
  {
    tagIXJ264PREA_INIT_PARAM p = PreAInit(&cb_, w, h);
    ASSERT_EQ(IXJ264PreA_Create(&handle_, &p), IXJ264E_OK) << cb_.lastError();
    w_ = w;
    h_ = h;
  }
  // out[0] receives the intra ratio and out[1] the motion level. Call Create first, since the
  // plane offsets come from w_ and h_.
  void Analyse(const std::vector<uint8_t> &yuv, int32_t isIdr, double out[2])
  {
    tagIXJ264PREA_IN_ARGS in{};
    in.pY = yuv.data();
    in.pU = yuv.data() + w_ * h_;
    // Each chroma plane holds a quarter of the luma samples, as the picture is halved both ways.
    in.pV = in.pU + w_ * h_ / 4;
    in.isIdr = isIdr;
    ASSERT_EQ(IXJ264_PreAnalyse(handle_, &in, out), IXJ264E_OK) << cb_.lastError();
  }
  XJ264ENCODER *ctx()
  {
    return static_cast<XJ264ENCODER *>(handle_);
  }

  Callbacks cb_;
  IXJ264PREA_HANDLE handle_ = nullptr;
  int32_t w_ = 0, h_ = 0;
};

TEST_F(PreAnalysis, CreateChecksInOrder)
{
  // noMalloc and noFree remove one callback from a valid record; the size entries keep both. In
  // the table, 4096 x 1400 has two valid sides but 256 x 88 = 22528 macroblocks.
  const struct {
    int32_t w, h;
    bool noMalloc, noFree;
    uint32_t code;
    const char *message;
  } kCases[] = {
      {64, 64, true, false, IXJ264E_ERR_MALLOC_FXN, "CheckPreAInitParam : MallocFxn is null!\n"},
      {64, 64, false, true, IXJ264E_ERR_FREE_FXN, "CheckPreAInitParam : FreeFxn is null!\n"},
      {62, 64, false, false, IXJ264E_ERR_MAX_WIDTH,
       "CheckPreAInitParam : Invalid iMaxWidth : 62, it must be divided by 2!\n"},
      {65, 64, false, false, IXJ264E_ERR_MAX_WIDTH,
       "CheckPreAInitParam : Invalid iMaxWidth : 65, it must be divided by 2!\n"},
      {64, 66 - 3, false, false, IXJ264E_ERR_MAX_HEIGHT,
       "CheckPreAInitParam : Invalid iMaxHeight : 63, it must be divided by 2!\n"},
      {4096, 1400, false, false, IXJ264E_ERR_MAX_HEIGHT,
       "CheckPreAInitParam : Invalid resolution 4096 x 1400!\n"},
      // Sizes whose rounding to 16 would overflow.
      {INT32_MAX - 1, 64, false, false, IXJ264E_ERR_MAX_HEIGHT,
       "CheckPreAInitParam : Invalid resolution 2147483646 x 64!\n"},
      {64, INT32_MAX - 1, false, false, IXJ264E_ERR_MAX_HEIGHT,
       "CheckPreAInitParam : Invalid resolution 64 x 2147483646!\n"},
  };
  for (const auto &c : kCases) {
    Callbacks cb;
    tagIXJ264PREA_INIT_PARAM p = PreAInit(&cb, c.w, c.h);
    if (c.noMalloc) {
      p.MallocFxn = nullptr;
    }
    if (c.noFree) {
      p.FreeFxn = nullptr;
    }
    IXJ264PREA_HANDLE h = nullptr;
    EXPECT_EQ(IXJ264PreA_Create(&h, &p), c.code) << c.message;
    EXPECT_EQ(cb.lastError(), c.message);
  }
  Callbacks cb;
  tagIXJ264PREA_INIT_PARAM p = PreAInit(&cb, 64, 64);
  IXJ264PREA_HANDLE h = nullptr;
  EXPECT_EQ(IXJ264PreA_Create(nullptr, &p), IXJ264E_ERR_ARG);
  // A missing log callback can be reported through the return code alone, so no message is
  // compared here.
  p.LogFxn = nullptr;
  EXPECT_EQ(IXJ264PreA_Create(&h, &p), IXJ264E_ERR_LOG_FXN);
  EXPECT_EQ(IXJ264PreA_Delete(nullptr), IXJ264E_ERR_NULL_HANDLE);
}

// A failed allocation at any point of the set-up releases everything.
TEST_F(PreAnalysis, EveryFailedAllocationReleasesAll)
{
  // Fails allocation 1, then 2, and so on. The loop has no bound of its own; it ends when n passes
  // the number of allocations a create makes and the create succeeds.
  for (int32_t n = 1;; n++) {
    Callbacks cb;
    cb.failAtCall = n;
    tagIXJ264PREA_INIT_PARAM p = PreAInit(&cb, 128, 96);
    IXJ264PREA_HANDLE h = nullptr;
    const uint32_t r = IXJ264PreA_Create(&h, &p);
    if (r == IXJ264E_OK) {
      // Success at n = 3 or later means that at least two separate failure points were tried.
      EXPECT_GT(n, 2);
      IXJ264PreA_Delete(h);
      EXPECT_TRUE(cb.live.empty());
      break;
    }
    EXPECT_EQ(r, IXJ264E_ERR_MEMORY);
    EXPECT_TRUE(cb.live.empty()) << n;
  }
}

TEST_F(PreAnalysis, AnalyseChecks)
{
  Create(64, 64);
  std::vector<uint8_t> yuv = Texture(64, 64, 0);
  tagIXJ264PREA_IN_ARGS in{};
  // 64 x 64 luma is 4096 bytes and each chroma plane 1024, which puts V at 5120.
  in.pY = yuv.data();
  in.pU = yuv.data() + 4096;
  in.pV = yuv.data() + 5120;
  double out[2];
  EXPECT_EQ(IXJ264_PreAnalyse(nullptr, &in, out), IXJ264E_ERR_NULL_HANDLE);
  EXPECT_EQ(IXJ264_PreAnalyse(handle_, nullptr, out), IXJ264E_ERR_ARG);
  EXPECT_EQ(cb_.lastError(), "IXJ264_PreAnalyse : input/output args is NULL!\n");
  in.isIdr = 2;
  EXPECT_EQ(IXJ264_PreAnalyse(handle_, &in, out), IXJ264E_ERR_ARG);
  EXPECT_EQ(cb_.lastError(), "IXJ264_PreAnalyse : input args isIdr =2 is error!\n");
  // Restored to a valid value, so that the missing plane is the one fault left.
  in.isIdr = 0;
  in.pU = nullptr;
  EXPECT_EQ(IXJ264_PreAnalyse(handle_, &in, out), IXJ264E_ERR_PLANE);
  EXPECT_EQ(cb_.lastError(), "IXJ264_PreAnalyse : input YUV Addresses is NULL!\n");
}

// The first call is intra-only whatever isIdr says; a still picture then shows no motion;
// a picture moved by 8 samples shows blocks moved by 4 half-size samples.
TEST_F(PreAnalysis, FirstStillAndMovingPictures)
{
  Create(320, 192);
  double out[2];
  Analyse(Texture(320, 192, 0), 0, out);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 0.0);
  Analyse(Texture(320, 192, 0), 0, out);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_LT(out[0], 0.1);
  Analyse(Texture(320, 192, 8), 0, out);
  const XJ264E_PREPROC &pre = ctx()->stPic.stPreA;
  // The analysis works on 8 x 8 blocks of a half-size picture: 160 x 96 gives 20 x 12 blocks.
  const int32_t n = 160 / 8;
  const int32_t m = 96 / 8;
  int32_t exact = 0;
  // The outer ring is left out, because blocks at the edge may have no matching content in the
  // previous picture.
  for (int32_t by = 1; by < m - 1; by++) {
    for (int32_t bx = 1; bx < n - 1; bx++) {
      XJ264E_MV v;
      v.uiWord = pre.stCur.pMv[by * n + bx];
      // Vectors count quarter samples: 4 half-size samples x 4 = 16, negative because the match
      // lies to the left, where the content came from.
      exact += v.s.iX == -16 && v.s.iY == 0;
    }
  }
  // More than 162 of the 18 x 10 = 180 inner blocks must match exactly.
  EXPECT_GT(exact, (n - 2) * (m - 2) * 9 / 10);
  EXPECT_GT(out[1], 0.0);
  EXPECT_LT(out[0], 0.2);
  // A cut to unrelated content is cheaper as intra almost everywhere.
  std::vector<uint8_t> flat(320 * 192 * 3 / 2, 40);
  Analyse(flat, 0, out);
  EXPECT_GT(out[0], 0.85);
}

// A width that is not a multiple of 16 is analysed from a padded copy.
TEST_F(PreAnalysis, UnalignedWidthIsCopied)
{
  Create(1000, 64);
  double out[2];
  Analyse(Texture(1000, 64, 0), 1, out);
  EXPECT_EQ(cb_.at(3), std::vector<std::string>{"Debug log : copy frame\n"});
  // 1000 is rounded up to 1008 before halving, hence 504 and not 500.
  EXPECT_EQ(ctx()->stPic.stPreA.iLowWidth, 504);
  EXPECT_EQ(out[0], 1.0);
}

// The encoder's own analysis, picture by picture through IXJ264E_Encode.
constexpr int32_t kW = 320;
constexpr int32_t kH = 192;

class EncoderAnalysis : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tagIXJ264E_INIT_PARAM init = ValidInit(&cb_, kW, kH);
    ASSERT_EQ(IXJ264E_Create(&handle_, &init), IXJ264E_OK) << cb_.lastError();
    tagIXJ264E_CTRL_PARAM c = ValidCtrl(kW, kH);
    // Far longer than the sequences below, so the key interval does not bring in another IDR
    // picture.
    c.iKeyInterval = 1000;
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK) << cb_.lastError();
  }
  void TearDown() override
  {
    IXJ264E_Delete(handle_);
  }
  // The result refers to state inside the context, which the next Encode changes; take what you
  // need from it first, as Look does. The check is non-fatal because a fatal one cannot be used in
  // a function that returns a value.
  const XJ264E_PREPROC &Encode(const std::vector<uint8_t> &yuv)
  {
    tagIXJ264E_IN_ARGS in{};
    in.pY = yuv.data();
    in.pU = yuv.data() + kW * kH;
    in.pV = in.pU + kW * kH / 4;
    in.iLTRFIdxArray[0] = -1;
    tagIXJ264E_OUT_ARGS out{};
    EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out), IXJ264E_OK) << cb_.lastError();
    // Drops the collected output, which these tests do not read.
    cb_.nals.clear();
    return static_cast<XJ264ENCODER *>(handle_)->stPic.stPreA;
  }

  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
};

// What the rate control and the mode decision read after each picture.
struct Seen {
  double intraRatio, motionLevel, intraSum, motionSum;
  int32_t highActivity, mostlyIntra, frameCost, flagged, zeroVectors, movedBy4;
  int64_t interiorCost;
};

Seen Look(const XJ264E_PREPROC &p)
{
  constexpr int32_t n = kW / 16;
  constexpr int32_t m = kH / 16;
  // The values are matched to the fields by position, so a change to the order in Seen must be
  // repeated here. The trailing zeros start the counters that the loop fills.
  Seen s{p.dIntraRatio,
         p.dMotionLevel,
         p.dIntraSum,
         p.dMotionSum,
         p.bHighActivity,
         p.bMostlyIntra,
         p.iFrameCost,
         0,
         0,
         0,
         0};
  for (int32_t by = 0; by < m; by++) {
    for (int32_t bx = 0; bx < n; bx++) {
      const int32_t i = by * n + bx;
      XJ264E_MV v;
      v.uiWord = p.stCur.pMv[i];
      s.flagged += p.pMbIntraFlag[i];
      // uiWord covers both components, so zero means no movement in either direction.
      s.zeroVectors += v.uiWord == 0;
      s.movedBy4 += v.s.iX == -16 && v.s.iY == 0;
      // Sums the 18 x 10 inner blocks; the tests compare this sum with the encoder's own frame
      // cost, which leaves out the border ring too.
      if (bx > 0 && bx < n - 1 && by > 0 && by < m - 1) {
        s.interiorCost += p.pMbCost[i];
      }
    }
  }
  return s;
}

// An IDR picture, the same picture again, the picture moved by 8 samples, then a cut
// to flat content.
TEST_F(EncoderAnalysis, KnownMotionAndASceneCut)
{
  const int32_t blocks = (kW / 16) * (kH / 16);
  const Seen idr = Look(Encode(Texture(kW, kH, 0)));
  EXPECT_EQ(idr.intraRatio, 1.0);
  EXPECT_EQ(idr.motionLevel, 0.0);
  EXPECT_EQ(idr.mostlyIntra, 1);
  EXPECT_EQ(idr.flagged, blocks);
  EXPECT_EQ(idr.frameCost, idr.interiorCost);  // the intra costs

  const Seen still = Look(Encode(Texture(kW, kH, 0)));
  EXPECT_EQ(still.motionLevel, 0.0);
  EXPECT_LT(still.intraRatio, 0.1);
  EXPECT_EQ(still.mostlyIntra, 0);
  EXPECT_EQ(still.flagged, 0);
  EXPECT_EQ(still.zeroVectors, blocks);
  EXPECT_EQ(still.frameCost, still.interiorCost);

  // 4 half-size samples in every block: the level is 4 over the size factor.
  const Seen moved = Look(Encode(Texture(kW, kH, 8)));
  EXPECT_GT(moved.movedBy4, blocks * 9 / 10);
  // 320 x 192 is 61440 samples; over 101376 that gives a root of about 0.778, so the expected
  // level is about 5.14. The tolerance leaves room for edge blocks that find no exact match.
  EXPECT_NEAR(moved.motionLevel, 4.0 / std::sqrt(kW * kH / 101376.0), 0.25);
  EXPECT_LT(moved.intraRatio, 0.2);
  EXPECT_EQ(moved.mostlyIntra, 0);
  EXPECT_EQ(moved.frameCost, moved.interiorCost);

  const Seen cut = Look(Encode(std::vector<uint8_t>(kW * kH * 3 / 2, 40)));
  EXPECT_GT(cut.intraRatio, 0.85);
  EXPECT_EQ(cut.mostlyIntra, 1);
  EXPECT_EQ(cut.flagged, blocks);
}

// The intra and motion windows hold the last four pictures; the activity flag
// follows their sums.
TEST_F(EncoderAnalysis, WindowsHoldTheLastFourPictures)
{
  const std::vector<uint8_t> flat(kW * kH * 3 / 2, 40), bright(kW * kH * 3 / 2, 200);
  // Still, moved and cut pictures are mixed so that both sums rise and fall and the activity flag
  // takes both values.
  const std::vector<std::vector<uint8_t>> pictures = {Texture(kW, kH, 0),  Texture(kW, kH, 0),
                                                      Texture(kW, kH, 8),  flat,
                                                      Texture(kW, kH, 16), bright,
                                                      Texture(kW, kH, 40), Texture(kW, kH, 56)};
  std::vector<Seen> seen;
  bool active[2] = {false, false};
  for (const std::vector<uint8_t> &picture : pictures) {
    seen.push_back(Look(Encode(picture)));
    const Seen &now = seen.back();
    double intraSum = 0, motionSum = 0;
    // The window starts at the first picture until four exist; without that test the unsigned
    // subtraction would wrap. After six pictures it covers indices 2 to 5.
    for (size_t k = seen.size() >= 4 ? seen.size() - 4 : 0; k < seen.size(); k++) {
      intraSum += seen[k].intraRatio;
      motionSum += seen[k].motionLevel;
    }
    SCOPED_TRACE(seen.size());
    // A small tolerance, since the encoder may add the same terms in another order and round
    // differently.
    EXPECT_NEAR(now.intraSum, intraSum, 1e-9);
    EXPECT_NEAR(now.motionSum, motionSum, 1e-9);
    // Recomputed from the encoder's own sums, so the flag and the sums it rests on must agree for
    // the same picture.
    EXPECT_EQ(now.highActivity, now.intraSum > 3.0 || now.motionSum > 30.0);
    EXPECT_EQ(now.mostlyIntra, now.intraRatio > 0.85);
    active[now.highActivity] = true;
  }
  // Without both outcomes the flag comparison above would have tested one side of the thresholds
  // alone.
  EXPECT_TRUE(active[0] && active[1]);
}

}  // namespace
