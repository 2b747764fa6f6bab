// The create and control checks: order, codes, messages; how an accepted control is
// stored and when it re-initialises the picture set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// Pairs a change to an otherwise valid create record with the code and the exact log text it must
// lead to. breakIt edits the record in place just before IXJ264E_Create reads it.
struct InitCase {
  std::function<void(tagIXJ264E_INIT_PARAM *)> breakIt;
  uint32_t code;
  const char *message;
};

TEST(EncoderInitCheck, EachCheckGivesItsCodeAndMessageInOrder)
{
  // Some entries break a later check as well, so the expected code proves which check runs first
  // and not merely that the record is refused.
  const InitCase cases[] = {
      {[](tagIXJ264E_INIT_PARAM *p) {
         p->MallocFxn = nullptr;
         // Width 1 would be refused too; it must go unreported because the callback checks come
         // before the size checks.
         p->iMaxWidth = 1;
       },
       IXJ264E_ERR_MALLOC_FXN, "CheckInitParam : MallocFxn is null!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) {
         p->FreeFxn = nullptr;
         // StreamFxn is missing as well, which pins the order of these two checks.
         p->StreamFxn = nullptr;
       },
       IXJ264E_ERR_FREE_FXN, "CheckInitParam : FreeFxn is null!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->StreamFxn = nullptr; }, IXJ264E_ERR_STREAM_FXN,
       "CheckInitParam : StreamFxn is null!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iMaxWidth = 62; }, IXJ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 62, it must be divided by 2!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) {
         // 65 is large enough but odd, and height 1 is too small; the width code is expected
         // because width is checked before height.
         p->iMaxWidth = 65;
         p->iMaxHeight = 1;
       },
       IXJ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 65, it must be divided by 2!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iMaxHeight = 63; }, IXJ264E_ERR_MAX_HEIGHT,
       "CheckInitParam : Invalid iMaxHeight : 63, it must be divided by 2!\n"},
      // 2400 x 2352: 150 x 147 = 22050 macroblocks.
      {[](tagIXJ264E_INIT_PARAM *p) {
         // Both sides are even and above 64, so they pass the single-side checks and the
         // macroblock total alone causes the refusal.
         p->iMaxWidth = 2400;
         p->iMaxHeight = 2352;
       },
       IXJ264E_ERR_MAX_HEIGHT, "CheckInitParam : Invalid resolution 2400 x 2352!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iMaxWidth = 0x7FFFFFFE; }, IXJ264E_ERR_MAX_HEIGHT,
       "CheckInitParam : Invalid resolution 2147483646 x 480!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iRefNum = 3; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid iRefNum : 3!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iThreadNum = 0; }, IXJ264E_ERR_THREAD_NUM,
       "CheckInitParam : Invalid iThreadNum : 0,  valid range [1, 4]!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iThreadNum = 5; }, IXJ264E_ERR_THREAD_NUM,
       "CheckInitParam : Invalid iThreadNum : 5,  valid range [1, 4]!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iShortTermRefFrmCnt = 0; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or "
       "pstInitParam->iShortTermRefFrmCnt: 0 or pstInitParam->iLongTermRefFrmInterval: 0!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iLongTermRefFrmInterval = -1; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or "
       "pstInitParam->iShortTermRefFrmCnt: 1 or pstInitParam->iLongTermRefFrmInterval: -1!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) {
         // 10 + 7 = 17 references is one too many: the admitted record after the loop uses 15 + 1
         // = 16. The interval of 3 keeps the interval check from firing instead.
         p->iShortTermRefFrmCnt = 10;
         p->iLongTermRefFrmCnt = 7;
         p->iLongTermRefFrmInterval = 3;
       },
       IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 7 or "
       "pstInitParam->iShortTermRefFrmCnt: 10!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) {
         // 2147483647 + 1 does not fit a signed 32-bit sum. The entry requires a refusal here too,
         // where a wrapped negative total would look like a small count.
         p->iShortTermRefFrmCnt = 0x7FFFFFFF;
         p->iLongTermRefFrmCnt = 1;
         p->iLongTermRefFrmInterval = 1;
       },
       IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 1 or "
       "pstInitParam->iShortTermRefFrmCnt: 2147483647!\n"},
      {[](tagIXJ264E_INIT_PARAM *p) { p->iLongTermRefFrmCnt = 1; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 1 or "
       "pstInitParam->iLongTermRefFrmInterval: 0!\n"},
  };
  for (const InitCase &c : cases) {
    // A new Callbacks for each entry lets the log and allocation counts below start from nothing.
    Callbacks cb;
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb);
    c.breakIt(&p);
    IXJ264E_HANDLE h = nullptr;
    EXPECT_EQ(IXJ264E_Create(&h, &p), c.code) << c.message;
    EXPECT_EQ(cb.lastError(), c.message);
    // One message at level 0 means that checking stops at the first failure, even for the entries
    // with two faults.
    EXPECT_EQ(cb.at(0).size(), 1u);
    // The record must be refused before memory is requested, so a failed create leaves nothing to
    // release.
    EXPECT_EQ(cb.mallocCalls, 0);
  }
  // The limits themselves are admitted.
  Callbacks cb;
  // 64 is the smallest side admitted; 62 and 63 are refused in the table above.
  tagIXJ264E_INIT_PARAM p = ValidInit(&cb, 64, 64);
  // 15 short-term plus 1 long-term reference gives exactly 16, and a long-term reference needs a
  // non-zero interval.
  p.iShortTermRefFrmCnt = 15;
  p.iLongTermRefFrmCnt = 1;
  p.iLongTermRefFrmInterval = 1;
  p.iRefNum = 2;
  IXJ264E_HANDLE h = nullptr;
  ASSERT_EQ(IXJ264E_Create(&h, &p), IXJ264E_OK);
  EXPECT_EQ(IXJ264E_Delete(h), IXJ264E_OK);
  // Blocks still listed as live after the delete would be leaks.
  EXPECT_TRUE(cb.live.empty());
}

// A context as a check sees it: the create maximum and the reference and thread counts.
struct CheckContext {
  // The context logs into this cb and the destructor frees ctx, so use the object where it was
  // built and do not copy it: a copy would hold the same ctx pointer.
  Callbacks cb;
  XJ264ENCODER *ctx;
  // No IXJ264E_Create runs here. A test can therefore give CheckCtrlParam a maximum or a thread
  // count directly, without the create checks having a say.
  CheckContext(int32_t maxW, int32_t maxH, int32_t refNum = 1, int32_t shortRefs = 1,
               int32_t threads = 1)
  {
    // calloc leaves the fields not set below at zero, so a check that reads another field sees a
    // defined value.
    ctx = static_cast<XJ264ENCODER *>(std::calloc(1, sizeof(XJ264ENCODER)));
    XJ264E_BindMainSlice(ctx);
    // The user data leads TestLog back to cb, which is how the tests count and compare messages.
    ctx->ullUserData = cb.userData();
    ctx->stParam.LogFxn = TestLog;
    ctx->stParam.iMaxWidth = maxW;
    ctx->stParam.iMaxHeight = maxH;
    ctx->stParam.iRefNum = refNum;
    ctx->stParam.iShortTermRefFrmCnt = shortRefs;
    ctx->stParam.iThreadNum = threads;
  }
  ~CheckContext()
  {
    std::free(ctx);
  }
};

// The control checks written out as an ordered table, for the random records.
uint32_t ExpectedCode(const XJ264E_PARAM &ctx, const tagIXJ264E_CTRL_PARAM &c)
{
  // The cast folds two comparisons into one: -1 becomes 4294967295, so u(v) > 2 refuses negative
  // values as well as 3 and up.
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // 62 is too small, 63 is too small and odd, 64 passes and 65 is odd.
  auto badSize = [](int32_t v) { return v < 64 || v % 2 != 0; };
  // Adding 15 rounds a partial macroblock up: 640 gives 40 columns, while 642 gives 41.
  auto mbs = [](int32_t w, int32_t h) { return ((w + 15) / 16) * ((h + 15) / 16); };
  // A flag of 2 or -1 does not count as layered here, but such a record is refused by the flag's
  // own rule, which stands before the layer rules.
  const bool layers = c.iHierarchical_flag == 1 || c.svc_extension_flag == 1;
  // Position in this list is the priority, so a new rule must go where CheckCtrlParam tests it.
  // The conditions are all worked out while the list is built, even those after a match, so they
  // must be computable for a bad record too. NaN compares false with everything: the frame rate
  // rule names it explicitly, and the peak ratio rule catches it by negating the in-range test.
  const std::vector<std::pair<bool, uint32_t>> rules = {
      {u(c.quality) > 2, IXJ264E_ERR_QUALITY},
      {badSize(c.iImgWidth), IXJ264E_ERR_IMG_WIDTH},
      {badSize(c.iImgHeight), IXJ264E_ERR_IMG_HEIGHT},
      {c.iImgWidth > ctx.iMaxWidth || c.iImgHeight > ctx.iMaxHeight ||
           mbs(c.iImgWidth, c.iImgHeight) > mbs(ctx.iMaxWidth, ctx.iMaxHeight),
       IXJ264E_ERR_IMG_HEIGHT},
      {c.iImgStride < c.iImgWidth || c.iImgStride > 3840 || c.iImgStride % 2 != 0,
       IXJ264E_ERR_IMG_STRIDE},
      {c.eProfile != 66 && c.eProfile != 77 && c.eProfile != 100, IXJ264E_ERR_PROFILE},
      {u(c.cabac) > 1 || (c.cabac == 1 && c.eProfile == 66), IXJ264E_ERR_CABAC},
      {u(c.dct8x8) > 1 || (c.dct8x8 == 1 && c.eProfile < 100), IXJ264E_ERR_DCT8X8},
      {c.isFastEncode != 0, IXJ264E_ERR_FAST_ENCODE},
      {u(c.iHierarchical_flag) > 1, IXJ264E_ERR_HIERARCHICAL},
      {u(c.svc_extension_flag) > 1, IXJ264E_ERR_SVC},
      {layers && c.iSmallPFrame_num != 1 && c.iSmallPFrame_num != 2, IXJ264E_ERR_LAYER},
      {layers && (c.temporallayer_num < 1 || c.temporallayer_num > 3), IXJ264E_ERR_LAYER},
      {layers && c.temporallayer_num >= 2 && ctx.iRefNum != 1, IXJ264E_ERR_REF_NUM},
      {layers && c.temporallayer_num == 3 && ctx.iShortTermRefFrmCnt < 2, IXJ264E_ERR_REF_NUM},
      {c.iBitRate < 10 || c.iBitRate > 30000, IXJ264E_ERR_BIT_RATE},
      {c.iMaxBitRate < c.iBitRate, IXJ264E_ERR_MAX_BIT_RATE},
      {std::isnan(c.fFrameRate) || c.fFrameRate < 1.0f || c.fFrameRate > 60.0f,
       IXJ264E_ERR_FRAME_RATE},
      {c.iKeyInterval < 0, IXJ264E_ERR_KEY_INTERVAL},
      {c.iSliceBytes >= 1 && c.iSliceBytes <= 99, IXJ264E_ERR_SLICE_BYTES},
      {!(c.fPeakRatio >= 1.0f && c.fPeakRatio <= 100.0f), IXJ264E_ERR_PEAK_RATIO},
      {u(c.eRcType) > 2, IXJ264E_ERR_RC_TYPE},
      {c.iMIR < 0, IXJ264E_ERR_MIR},
      {u(c.iMinQP) > 51, IXJ264E_ERR_QP},
      {u(c.iMaxQP) > 51, IXJ264E_ERR_QP},
      {c.iMaxQP < c.iMinQP, IXJ264E_ERR_QP},
      {u(c.iDesktopShare) > 1, IXJ264E_ERR_DESKTOP_SHARE},
      {c.iDesktopShare == 1 && c.eRcType != 1, IXJ264E_ERR_DESKTOP_SHARE},
      {u(c.iSkipMode) > 1, IXJ264E_ERR_SKIP_MODE},
      {u(c.isAdaptQPmax) > 1, IXJ264E_ERR_SWITCH},
      {u(c.iFMEThresh) > 50, IXJ264E_ERR_FME_THRESH},
      {u(c.isEnhanceRegion) > 1, IXJ264E_ERR_SWITCH},
      {ctx.iThreadNum > 4 || (ctx.iThreadNum >= 2 && c.iSliceBytes != 0), IXJ264E_ERR_THREAD_NUM},
  };
  // The first rule that holds decides. Rules that share a code, such as the three for QP, cannot
  // be told apart by this result; the message test covers that.
  for (const auto &r : rules) {
    if (r.first) {
      return r.second;
    }
  }
  return IXJ264E_OK;
}

// Each field is drawn near its limits: just inside, on and just outside.
template <typename T>
T Pick(std::mt19937 &rng, std::initializer_list<T> values)
{
  // The distribution includes both ends, hence size() - 1. The list must not be empty, since 0 - 1
  // would wrap to the largest size_t.
  std::uniform_int_distribution<size_t> d(0, values.size() - 1);
  // Positions are equally likely, so repeating a value in the list raises its weight.
  return *(values.begin() + d(rng));
}

// An accepted record codes pictures of its shape on a real handle.
void ExpectEncodes(int32_t refNum, int32_t shortRefs, const tagIXJ264E_CTRL_PARAM &c, int round)
{
  // Declared before the handle is created because the handle logs and allocates through it until
  // the delete below.
  Callbacks cb;
  tagIXJ264E_INIT_PARAM init = ValidInit(&cb);
  // The accepted record was judged against these two counts, so the real handle must have them
  // too; the layer rules depend on both.
  init.iRefNum = refNum;
  init.iShortTermRefFrmCnt = shortRefs;
  IXJ264E_HANDLE h = nullptr;
  ASSERT_EQ(IXJ264E_Create(&h, &init), IXJ264E_OK);
  // The caller's record stays as it was drawn, whatever the control call does with its argument.
  tagIXJ264E_CTRL_PARAM copy = c;
  ASSERT_EQ(IXJ264E_Control(h, IXJ264E_CMD_SET, &copy), IXJ264E_OK) << "round " << round;
  // Planes are sized by stride, not width: stride 640 and height 480 give 307200 luma bytes plus
  // two chroma planes of 76800, 460800 in total. The cast widens the product before it is
  // multiplied out.
  std::vector<uint8_t> yuv(static_cast<size_t>(c.iImgStride) * c.iImgHeight * 3 / 2, 99);
  tagIXJ264E_IN_ARGS in{};
  in.pY = yuv.data();
  in.pU = in.pY + static_cast<size_t>(c.iImgStride) * c.iImgHeight;
  // Chroma rows are half a stride apart and there are half as many, so V starts a quarter of the
  // luma size after U. Stride and height are even in an accepted record, so the halves are exact.
  in.pV = in.pU + static_cast<size_t>(c.iImgStride / 2) * (c.iImgHeight / 2);
  in.iLTRFIdxArray[0] = -1;
  // The second picture runs on the state the first one left in the same handle.
  for (int n = 0; n < 2; n++) {
    tagIXJ264E_OUT_ARGS out{};
    EXPECT_EQ(IXJ264E_Encode(h, &in, &out), IXJ264E_OK)
        << "round " << round << " " << cb.lastError();
    EXPECT_GT(out.iStreamLen, 0) << "round " << round;
  }
  EXPECT_EQ(IXJ264E_Delete(h), IXJ264E_OK);
  EXPECT_TRUE(cb.live.empty());
}

TEST(EncoderCtrlCheck, RandomRecordsNearTheLimitsGetTheCodeOfTheTable)
{
  int encoded = 0;
  const float kNan = std::nanf("");
  const float kInf = INFINITY;
  // A fixed seed repeats the same draws from run to run, so a reported round number can be
  // reproduced. Adding, removing or reordering a draw changes the records that follow it.
  std::mt19937 rng(20261221);
  // 27 fields are each redrawn with chance 0.12, about 3.2 per record. Roughly 3 rounds in 100
  // keep the whole valid base record; the other rounds mix faults, which is what tests the order
  // of the checks.
  std::bernoulli_distribution mutate(0.12);
  // Counts rounds per returned code, so the end of the test can tell whether the draw covered the
  // table.
  std::map<uint32_t, int> seen;
  for (int round = 0; round < 6000; round++) {
    const int32_t refNum = Pick(rng, {1, 2});
    const int32_t shortRefs = Pick(rng, {1, 2});
    // Two threads come up in about a quarter of the rounds.
    const int32_t threads = Pick(rng, {1, 1, 1, 2});
    // The picks around 640 and 480 below straddle this maximum: 642 or 482 exceeds it by the
    // smallest even step.
    CheckContext cc(640, 480, refNum, shortRefs, threads);
    tagIXJ264E_CTRL_PARAM c = ValidCtrl();
    // Equal rates put the base record on the limit of the maximum-rate rule, which refuses a
    // maximum below the rate.
    c.iBitRate = 1000;
    c.iMaxBitRate = 1000;
    if (mutate(rng))
      c.quality = Pick(rng, {-1, 0, 2, 3});
    if (mutate(rng))
      c.iImgWidth = Pick(rng, {62, 63, 64, 66, 638, 640, 642});
    if (mutate(rng))
      c.iImgHeight = Pick(rng, {62, 64, 65, 478, 480, 482});
    // Drawn after the width because the picks are relative to it: with width 66 they include 64
    // (too short), 66 (exact) and 67 (odd).
    if (mutate(rng))
      c.iImgStride = Pick(rng, {c.iImgWidth - 2, c.iImgWidth, c.iImgWidth + 1, 3838, 3840, 3842});
    // 66, 77 and 100 are the accepted values; the others are their neighbours. The result also
    // decides whether the cabac and dct8x8 picks below are allowed.
    if (mutate(rng))
      c.eProfile = Pick(rng, {65, 66, 67, 77, 99, 100, 101});
    if (mutate(rng))
      c.cabac = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.dct8x8 = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.isFastEncode = Pick(rng, {0, 1, -1});
    if (mutate(rng))
      c.iHierarchical_flag = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.svc_extension_flag = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.iSmallPFrame_num = Pick(rng, {0, 1, 2, 3});
    if (mutate(rng))
      c.temporallayer_num = Pick(rng, {0, 1, 2, 3, 4});
    // A rate of 30000 passes its own check but is then refused for the maximum of 1000, unless the
    // next draw moves the maximum too.
    if (mutate(rng))
      c.iBitRate = Pick(rng, {9, 10, 11, 29999, 30000, 30001});
    // Must follow the bit-rate draw, since its picks lie one below, on and one above the rate just
    // chosen.
    if (mutate(rng))
      c.iMaxBitRate = Pick(rng, {c.iBitRate - 1, c.iBitRate, c.iBitRate + 1});
    if (mutate(rng))
      c.fFrameRate = Pick(rng, {0.99f, 1.0f, 1.01f, 59.99f, 60.0f, 60.01f, kNan});
    if (mutate(rng))
      c.iKeyInterval = Pick(rng, {-1, 0, 1});
    if (mutate(rng))
      c.iSliceBytes = Pick(rng, {-1, 0, 1, 99, 100});
    if (mutate(rng))
      c.fPeakRatio = Pick(rng, {0.99f, 1.0f, 1.01f, 100.0f, 100.01f, kInf, kNan});
    if (mutate(rng))
      c.eRcType = Pick(rng, {-1, 0, 1, 2, 3});
    if (mutate(rng))
      c.iMIR = Pick(rng, {-1, 0, 1});
    if (mutate(rng))
      c.iMinQP = Pick(rng, {-1, 0, 1, 50, 51, 52});
    // Independent of the minimum drawn above, so pairs such as 50 and 1 arise: both in range, but
    // crossed.
    if (mutate(rng))
      c.iMaxQP = Pick(rng, {-1, 0, 1, 50, 51, 52});
    if (mutate(rng))
      c.iDesktopShare = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.iSkipMode = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.isAdaptQPmax = Pick(rng, {-1, 0, 1, 2});
    if (mutate(rng))
      c.iFMEThresh = Pick(rng, {-1, 0, 50, 51});
    if (mutate(rng))
      c.isEnhanceRegion = Pick(rng, {-1, 0, 1, 2});
    // The table reads the same context fields that CheckCtrlParam gets, so the two answers differ
    // only if their rules do.
    const uint32_t want = ExpectedCode(cc.ctx->stParam, c);
    const uint32_t got = CheckCtrlParam(cc.ctx, &c);
    // Fatal, so the first mismatch ends the test with its round number and does not flood the log
    // with further rounds.
    ASSERT_EQ(got, want) << "round " << round;
    seen[got]++;
    // A refusal logs exactly one error; an acceptance none.
    EXPECT_EQ(cc.cb.at(0).size(), got == IXJ264E_OK ? 0u : 1u) << "round " << round;
    // ExpectEncodes does not pass a thread count on, so rounds with two threads are left out. The
    // cap of 40 bounds the time spent on real encoding.
    if (got == IXJ264E_OK && threads == 1 && encoded < 40) {
      ExpectEncodes(refNum, shortRefs, c, round);
      encoded++;
    }
  }
  // Fewer than 40 would mean that too few records were accepted with one thread.
  EXPECT_EQ(encoded, 40);
  // The draw reaches acceptance and every code of the control checks.
  EXPECT_EQ(seen.size(), 27u);
  // The lookup stands after the size check because operator[] inserts a missing key, which would
  // raise the number of codes seen. The 27 entries are IXJ264E_OK and the 26 distinct error codes
  // of the table.
  EXPECT_GT(seen[IXJ264E_OK], 200);
}

// The control counterpart of InitCase; its result comes from CheckCtrlParam directly, without a
// handle.
struct CtrlCase {
  std::function<void(tagIXJ264E_CTRL_PARAM *)> breakIt;
  uint32_t code;
  const char *message;
};

TEST(EncoderCtrlCheck, EachCheckLogsItsMessage)
{
  // The messages are compared character by character, spacing included. The entries rely on the
  // context built below: 640 x 480 with one reference, one short-term reference and one thread.
  const CtrlCase cases[] = {
      {[](tagIXJ264E_CTRL_PARAM *c) { c->quality = -1; }, IXJ264E_ERR_QUALITY,
       "Invalid quality level : -1, it must be in [0,2]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iImgWidth = 63; }, IXJ264E_ERR_IMG_WIDTH,
       "Invalid iImgWidth : 63, it must be divided by 2!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iImgHeight = 62; }, IXJ264E_ERR_IMG_HEIGHT,
       "Invalid iImgHeight : 62, it must be divided by 2!\n"},
      // The macroblock count matches (40 x 30 against 80 x 15), the shape does not fit.
      {[](tagIXJ264E_CTRL_PARAM *c) {
         c->iImgWidth = c->iImgStride = 1280;
         c->iImgHeight = 240;
       },
       IXJ264E_ERR_IMG_HEIGHT, "CheckCtrlParam : Invalid resolution 1280 x 240!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // A portrait picture has the same 1200 macroblocks as the maximum, 30 x 40 against 40 x
         // 30, but its height of 640 exceeds 480. Swapping the sides is not allowed for.
         c->iImgWidth = 480;
         c->iImgHeight = 640;
       },
       IXJ264E_ERR_IMG_HEIGHT, "CheckCtrlParam : Invalid resolution 480 x 640!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iImgStride = 3842; }, IXJ264E_ERR_IMG_STRIDE,
       "Invalid iImgStride : 3842, it must be less than 640, and can be divided by 2!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->eProfile = 88; }, IXJ264E_ERR_PROFILE,
       "Invalid eProfile : 88!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->cabac = 1; }, IXJ264E_ERR_CABAC, "Invalid cabac!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // Profile 77 is valid in itself, so the refusal comes from dct8x8 needing 100.
         c->dct8x8 = 1;
         c->eProfile = 77;
       },
       IXJ264E_ERR_DCT8X8, "Invalid DCT8x8, only high profile supports dct8x8!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->isFastEncode = 1; }, IXJ264E_ERR_FAST_ENCODE,
       "Invalid isFastEncode!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iHierarchical_flag = 2; }, IXJ264E_ERR_HIERARCHICAL,
       "Invalid Hierarchical: 2, it should be 1 or 0!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->svc_extension_flag = -1; }, IXJ264E_ERR_SVC,
       "Invalid svc flag: -1, it should be 1 or 0!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // One of the two layer flags is enough to switch the layer checks on; this entry uses the
         // svc flag and the next ones the hierarchical flag.
         c->svc_extension_flag = 1;
         c->iSmallPFrame_num = 3;
       },
       IXJ264E_ERR_LAYER, "Invalid iSmallPFrame : 3, it should be in range[1, 2]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         c->iHierarchical_flag = 1;
         c->temporallayer_num = 4;
       },
       IXJ264E_ERR_LAYER, "Invalid Layernum : 4, it should be in range[1, 3]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // Three layers pass the range check and then fail on the context, which has a single
         // short-term reference.
         c->iHierarchical_flag = 1;
         c->temporallayer_num = 3;
       },
       IXJ264E_ERR_REF_NUM,
       "Invalid iShortTermRefFrmCnt : 1, it should be 2 when temporallayer_num is 3!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // The maximum is raised along with the rate, so the upper limit of the rate is the one
         // thing wrong.
         c->iBitRate = 30001;
         c->iMaxBitRate = 40000;
       },
       IXJ264E_ERR_BIT_RATE,
       "Invalid iBitRate(the compression scale is invalid) : 30001, it must be in the "
       "range[10,30000]kbps!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iMaxBitRate = 999; }, IXJ264E_ERR_MAX_BIT_RATE,
       "Invalid iMaxBitRate : 999, it must be larger than 1000!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->fFrameRate = 60.5f; }, IXJ264E_ERR_FRAME_RATE,
       "Invalid fFrameRate : 60.500000 !\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iKeyInterval = -1; }, IXJ264E_ERR_KEY_INTERVAL,
       "Invalid iKeyInterval : -1, it must be larger or equal to 0 !\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iSliceBytes = 99; }, IXJ264E_ERR_SLICE_BYTES,
       "Invalid iSliceBytes : 99!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->fPeakRatio = 0.5f; }, IXJ264E_ERR_PEAK_RATIO,
       "Invalid fPeakRatio : 0.500000, it must be larger than or equal to 1!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->fPeakRatio = 1e30f; }, IXJ264E_ERR_PEAK_RATIO,
       "Invalid fPeakRatio : 1000000015047466219876688855040.000000, it must be smaller than or "
       "equal to 100!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->fPeakRatio = INFINITY; }, IXJ264E_ERR_PEAK_RATIO,
       "Invalid fPeakRatio : inf, it must be smaller than or equal to 100!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->eRcType = 3; }, IXJ264E_ERR_RC_TYPE,
       "Invalid RC type : 3!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iMIR = -2; }, IXJ264E_ERR_MIR,
       "Invalid iMIR(intra refresh parameters) : -2, it must not be smaller than 0!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iMinQP = 52; }, IXJ264E_ERR_QP,
       "Invalid iMinQP : 52, it should be in [0,51]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iMaxQP = -1; }, IXJ264E_ERR_QP,
       "Invalid iMaxQP : -1, it should be in [0,51]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) {
         // Both values lie within 0 to 51, which leaves their order as the sole fault.
         c->iMinQP = 30;
         c->iMaxQP = 29;
       },
       IXJ264E_ERR_QP, "iMaxQP 29 must be larger than or equal to iMinQP 30!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iDesktopShare = 2; }, IXJ264E_ERR_DESKTOP_SHARE,
       "Invalid iDesktopShare : 2, it should be 0 or 1!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iDesktopShare = 1; }, IXJ264E_ERR_DESKTOP_SHARE,
       "The desktop conferencing  is only supported in the VBR mode!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iSkipMode = 2; }, IXJ264E_ERR_SKIP_MODE,
       "Invalid bSkip : 2, it should be 0 or 1!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->isAdaptQPmax = 2; }, IXJ264E_ERR_SWITCH,
       "Invalid isAdaptQPmax : 2, it should be 0 or 1!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->iFMEThresh = 51; }, IXJ264E_ERR_FME_THRESH,
       "Invalid iFMEThresh : 51, it should be in [0,50]!\n"},
      {[](tagIXJ264E_CTRL_PARAM *c) { c->isEnhanceRegion = 2; }, IXJ264E_ERR_SWITCH,
       "Invalid isEnhanceRegion : 2, it should be 0 or 1!\n"},
  };
  for (const CtrlCase &k : cases) {
    CheckContext cc(640, 480);
    tagIXJ264E_CTRL_PARAM c = ValidCtrl();
    k.breakIt(&c);
    EXPECT_EQ(CheckCtrlParam(cc.ctx, &c), k.code) << k.message;
    EXPECT_EQ(cc.cb.lastError(), k.message);
  }
  // Two references and two threads reach the two refusals that the one-reference, one-thread
  // context above cannot.
  CheckContext two(640, 480, 2, 1, 2);
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  c.svc_extension_flag = 1;
  c.temporallayer_num = 2;
  EXPECT_EQ(CheckCtrlParam(two.ctx, &c), IXJ264E_ERR_REF_NUM);
  EXPECT_EQ(two.cb.lastError(),
            "Invalid iRefNum : 2, it should be 1 when iHierarchical_flag and svc_extension_flag "
            "are started!\n");
  // Starts again from a valid record, because the layer flag set above would be refused first.
  c = ValidCtrl();
  // 100 passes the slice-size check, so the refusal comes from combining slices with two threads.
  c.iSliceBytes = 100;
  EXPECT_EQ(CheckCtrlParam(two.ctx, &c), IXJ264E_ERR_THREAD_NUM);
  EXPECT_EQ(two.cb.lastError(),
            "Invalid iThreadNum : 2  or iSliceBytes must be 0 in MuliThread !\n");
}

TEST(EncoderCtrlCheck, LimitsThatAreAdmitted)
{
  // 3840 x 2160 is 240 x 135 = 32400 macroblocks, beyond the 22050 that the create test sees
  // refused. It is usable here because the context is filled in without a create.
  CheckContext cc(3840, 2160);
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(3840, 2160);
  c.iImgStride = 3840;
  c.eProfile = 100;
  c.dct8x8 = 1;
  // The smallest non-zero slice size admitted; 1 to 99 are refused.
  c.iSliceBytes = 100;
  // Equal limits are allowed; a maximum below the minimum is not.
  c.iMinQP = 51;
  c.iMaxQP = 51;
  // Desktop sharing is refused with other rate-control types, so this line is needed for the next
  // one.
  c.eRcType = 1;
  c.iDesktopShare = 1;
  c.iBitRate = 30000;
  c.iMaxBitRate = 30000;
  EXPECT_EQ(CheckCtrlParam(cc.ctx, &c), IXJ264E_OK);
  EXPECT_TRUE(cc.cb.at(0).empty());
}

// 1920 x 1080 at 30 pictures per second suits 747 to 74649 kbit/s: a warning, no error.
TEST(EncoderCtrlCheck, ImproperBitRateIsOnlyAdvised)
{
  CheckContext cc(1920, 1080);
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(1920, 1080);
  // 10 is the lowest rate the range check admits, so the advice is reached without an error.
  c.iBitRate = 10;
  c.iMaxBitRate = 10;
  EXPECT_EQ(CheckCtrlParam(cc.ctx, &c), IXJ264E_OK);
  // Advice is logged at level 1, errors at level 0. The quoted bounds agree with the raw rate:
  // 1920 x 1080 x 12 bits x 30 is 746496 kbit/s, of which a thousandth rounded up is 747 and a
  // tenth rounded down is 74649.
  ASSERT_EQ(cc.cb.at(1).size(), 1u);
  EXPECT_EQ(cc.cb.at(1)[0],
            "improper iBitRate(the compression scale is invalid) : 10, it's better in the "
            "range[747,74649]kbps!\n");
  c.iBitRate = 747;
  c.iMaxBitRate = 747;
  EXPECT_EQ(CheckCtrlParam(cc.ctx, &c), IXJ264E_OK);
  // Still the one message from before: the lower bound itself draws no advice.
  EXPECT_EQ(cc.cb.at(1).size(), 1u);
}

// Gives each test a real handle and reads the stored settings straight from its context. Apply
// submits a record and then makes an Encode call that must be refused for want of input, so fields
// can be inspected with no picture coded.
class EncoderApply : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // 1280 x 720 is the largest picture the tests below set.
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_, 1280, 720);
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
    // The handle is the context pointer itself, which is what lets the tests read and plant
    // fields.
    ctx_ = static_cast<XJ264ENCODER *>(handle_);
  }
  void TearDown() override
  {
    EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
    EXPECT_TRUE(cb_.live.empty());
  }
  void Apply(const tagIXJ264E_CTRL_PARAM &c)
  {
    tagIXJ264E_CTRL_PARAM copy = c;
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &copy), IXJ264E_OK);
    tagIXJ264E_OUT_ARGS out{};
    // The refusal is expected. Work that Encode does before it rejects the null input is thereby
    // included in what the tests see.
    ASSERT_EQ(IXJ264E_Encode(handle_, nullptr, &out), IXJ264E_ERR_ARG);
  }
  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  XJ264ENCODER *ctx_ = nullptr;
};

TEST_F(EncoderApply, QpLimitsFollowTheRateControlModeOrTheCaller)
{
  // user tells whether the caller's own limits were taken. Both QPs at 0 select the limits of the
  // rate-control mode; a maximum of 30 with a minimum of 0 already counts as the caller's choice.
  struct Case {
    int32_t rc, w, h, minQp, maxQp;
    float floor, ceiling;
    int32_t user;
  };
  const Case cases[] = {
      {0, 640, 480, 0, 0, 13.0f, 48.0f, 0},   {1, 640, 480, 0, 0, 0.0f, 51.0f, 0},
      {2, 640, 480, 0, 0, 22.0f, 51.0f, 0},   {2, 1280, 720, 0, 0, 24.0f, 51.0f, 0},
      {2, 640, 632, 0, 0, 22.0f, 51.0f, 0},  // 404480 pixels, below 405504
      {2, 640, 634, 0, 0, 24.0f, 51.0f, 0},  // 405760 pixels
      {0, 640, 480, 20, 40, 20.0f, 40.0f, 1}, {1, 640, 480, 0, 30, 0.0f, 30.0f, 1},
  };
  // The cases share one handle, so each Apply has to replace the limits left by the case before
  // it.
  for (const Case &k : cases) {
    tagIXJ264E_CTRL_PARAM c = ValidCtrl(k.w, k.h);
    c.eRcType = k.rc;
    c.iMinQP = k.minQp;
    c.iMaxQP = k.maxQp;
    Apply(c);
    // Exact comparison works because these small whole numbers have exact float values.
    EXPECT_EQ(ctx_->stRc.fQpMin, k.floor) << k.rc << " " << k.w << "x" << k.h;
    EXPECT_EQ(ctx_->stRc.fQpMax, k.ceiling);
    EXPECT_EQ(ctx_->stParam.bUserQpLimit, k.user);
  }
}

TEST_F(EncoderApply, StoredValuesAndTheParameterDump)
{
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  c.iSliceBytes = 0;
  c.iMIR = 0;
  c.fPeakRatio = 1.5f;
  c.eProfile = 100;
  c.dct8x8 = 1;
  // A non-zero value shows the difference between the record, which the dump prints, and the
  // stored field, which stays 0.
  c.fmo = 3;
  // Drops what the create logged, so the count of 28 lines covers this Apply alone.
  cb_.logs.clear();
  Apply(c);
  const XJ264E_PARAM &p = ctx_->stParam;
  EXPECT_EQ(p.iLevel, 51);
  EXPECT_EQ(p.fmo, 0);
  EXPECT_EQ(p.fSkipThresh, 3.0f);
  // Rates arrive in kbit/s and are stored in bit/s: 1000 becomes 1000000.
  EXPECT_EQ(p.iBitRate, 1000000);
  EXPECT_EQ(p.iMaxBitRate, 2000000);
  // A slice size of 0 is stored as the largest int32_t, so a comparison with the budget needs no
  // special case for "no limit".
  EXPECT_EQ(ctx_->stFrame.iSliceByteBudget, 0x7FFFFFFF);
  // An iMIR of 0 is stored as -1, while 4 further down is stored unchanged.
  EXPECT_EQ(ctx_->stFrame.iMirPeriod, -1);
  EXPECT_EQ(ctx_->stMainSlice.stCurMb.bUse8x8Transform, 1);
  EXPECT_EQ(ctx_->stRc.dPeakRatio, 1.5);
  EXPECT_EQ(ctx_->uiState, XJ264E_STATE_PARAM_SET);
  // Held as a separate list, so the second Apply below does not change what is compared here.
  const std::vector<std::string> dump = cb_.at(2);
  ASSERT_EQ(dump.size(), 28u);
  EXPECT_EQ(dump[0], "Quality         : 1\n");
  EXPECT_EQ(dump[6], "FrameRate       : 30.0\n");
  EXPECT_EQ(dump[10], "Fmo             : 3\n") << "the record's value";
  EXPECT_EQ(dump[11], "PeakRatio       : 1.5\n");
  EXPECT_EQ(dump[12], "SkipThresh      : 3.0\n");
  EXPECT_EQ(dump[27], "iFmeThresh                  : 0\n");

  c.iSliceBytes = 500;
  c.iMIR = 4;
  Apply(c);
  EXPECT_EQ(ctx_->stFrame.iSliceByteBudget, 500);
  EXPECT_EQ(ctx_->stFrame.iMirPeriod, 4);
}

// A bit-rate change keeps the picture set-up; a key-interval change restarts it.
TEST_F(EncoderApply, OnlyCodingChangesReinitialise)
{
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(100, 100);
  Apply(c);
  // 100 is rounded up to 7 macroblocks, 7 x 16 = 112, and a size that needs rounding is coded from
  // a padded copy.
  EXPECT_EQ(ctx_->stFrame.iCodedWidth, 112);
  EXPECT_EQ(ctx_->stFrame.bPadCopy, 1);
  EXPECT_EQ(ctx_->stFrame.iRecStride, 176);
  // Marker values: a new picture set-up overwrites them, so finding them intact later proves that
  // none took place.
  ctx_->stFrame.ullFrameCount = 9;
  ctx_->stFrame.iIdrPicId = 3;
  c.iBitRate = 1500;
  c.iMaxBitRate = 1500;
  Apply(c);
  // The new rate is stored although the marker survives, so the record was applied and not
  // ignored.
  EXPECT_EQ(ctx_->stFrame.ullFrameCount, 9u);
  EXPECT_EQ(ctx_->stParam.iBitRate, 1500000);
  c.iKeyInterval = 60;
  Apply(c);
  EXPECT_EQ(ctx_->stFrame.ullFrameCount, 0u);
  // The set-up puts the picture id back to -1, not to the planted 3.
  EXPECT_EQ(ctx_->stFrame.iIdrPicId, -1);
  // A non-zero fmo in the record always re-initialises.
  ctx_->stFrame.ullFrameCount = 4;
  // The stored fmo stays 0, as the dump test shows, so a non-zero value differs from it even when
  // the same record is applied again.
  c.fmo = 1;
  Apply(c);
  EXPECT_EQ(ctx_->stFrame.ullFrameCount, 0u);
  // 112 x 112 at stride 128 is coded in place.
  c = ValidCtrl(112, 112);
  // The stride may exceed the width without forcing a copy; what counts is that 112 is a multiple
  // of 16. The source stride then has to be the caller's 128.
  c.iImgStride = 128;
  Apply(c);
  EXPECT_EQ(ctx_->stFrame.bPadCopy, 0);
  EXPECT_EQ(ctx_->stFrame.iFencStride, 128);
  EXPECT_EQ(ctx_->stFrame.iMbWidth, 7);
}

}  // namespace
