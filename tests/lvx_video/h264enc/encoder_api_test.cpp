// The handle interface: states, checks, codes and messages, and every block released.
#include <gtest/gtest.h>

#include <cstring>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// Fixture that owns at most one handle per test. Callbacks records the allocations, log lines and
// units behind that handle, so a test states its expectations on cb_ and leaves the delete to
// TearDown.
class EncoderApi : public ::testing::Test {
 protected:
  // The delete has to come before the two checks on cb_: the blocks of a live handle still stand
  // in cb_.live and would be counted as leaks. Tests that never got a handle skip the delete but
  // still have their allocations checked.
  void TearDown() override
  {
    if (handle_ != nullptr) {
      EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
    }
    EXPECT_TRUE(cb_.live.empty()) << cb_.live.size() << " blocks not released";
    EXPECT_EQ(cb_.badFrees, 0);
  }
  void Create()
  {
    // A failing ASSERT leaves this helper only, not the test that called it; the test body goes on
    // with handle_ still as Create left it.
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_);
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
  }
  // Create, set a control and let an encode call apply it.
  void CreateApplied()
  {
    Create();
    tagIXJ264E_CTRL_PARAM c = ValidCtrl();
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK);
    // The null in-args make this call fail on purpose. The pending control is applied before the
    // arguments are checked, so the call ends with ERR_ARG but leaves the parameters in force,
    // without coding a picture or needing planes.
    ASSERT_EQ(IXJ264E_Encode(handle_, nullptr, &out_), IXJ264E_ERR_ARG);
  }
  // The handle is the address of the context itself, so tests can look at internal state through
  // it. Use it after Create, and not after a delete.
  XJ264ENCODER *ctx()
  {
    return static_cast<XJ264ENCODER *>(handle_);
  }
  tagIXJ264E_IN_ARGS ValidIn()
  {
    tagIXJ264E_IN_ARGS in{};
    in.pY = planes_.data();
    // Planes lie one after the other in 4:2:0 layout: luma takes 640 * 480 = 307200 bytes, U
    // starts there, V starts at 307200 * 5 / 4 = 384000, and the buffer ends at 460800. A change
    // of the picture size in ValidCtrl needs the same change here and in planes_.
    in.pU = planes_.data() + 640 * 480;
    in.pV = planes_.data() + 640 * 480 * 5 / 4;
    in.iLTRFIdxArray[0] = -1;
    return in;
  }

  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  tagIXJ264E_OUT_ARGS out_{};
  std::vector<uint8_t> planes_ = std::vector<uint8_t>(640 * 480 * 3 / 2, 0);
};

TEST_F(EncoderApi, CreateLogsItsParametersAndAlignsTheContext)
{
  Create();
  const std::vector<std::string> info = cb_.at(2);
  const std::vector<std::string> want = {
      "CPU             : 0x0\n",         "Alignment       : 16\n",
      "MaxWid(aligned) : 640\n",         "MaxHei(aligned) : 480\n",
      "RefNum          : 1\n",           "iThreadNum    : 1\n",
      "iShortTermRefFrmCnt   : 1\n",     "iLongTermRefFrmCnt    : 0\n",
      "iLongTermRefFrmInterval    : 0\n"};
  // The lines are compared with the tail of the level 2 log, so other lines may come before them.
  // This size check must stay fatal: with fewer lines, info.end() - want.size() would point before
  // the start of the vector.
  ASSERT_GE(info.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(info.end() - want.size(), info.end()), want);
  EXPECT_TRUE(cb_.at(0).empty());
  EXPECT_EQ(ctx()->uiState, XJ264E_STATE_CREATED);
  const uintptr_t addr = reinterpret_cast<uintptr_t>(handle_);
  EXPECT_EQ(addr % 16, 0u);
  // The byte just below the handle holds the distance back to the allocated block, which is how
  // the block is found again for the free. The distance is at least 1, to leave room for that
  // byte: a block at 0x1000 gives a handle at 0x1010 and offset 16, a block at 0x100F gives the
  // same handle and offset 1.
  const uint8_t offset = reinterpret_cast<uint8_t *>(handle_)[-1];
  EXPECT_GE(offset, 1);
  EXPECT_LE(offset, 16);
  EXPECT_EQ(cb_.live.count(reinterpret_cast<uint8_t *>(handle_) - offset), 1u);
  // The main slice context is a member of the encoder context, not a block of its own, and points
  // back to its owner. Its line buffer needs a stricter alignment, 64 bytes, than the 16 of the
  // context.
  EXPECT_EQ(ctx()->apSliceCtx[0], &ctx()->stMainSlice);
  EXPECT_EQ(ctx()->stMainSlice.pstEnc, ctx());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx()->stMainSlice.pLineBuf) % 64, 0u);
}

TEST_F(EncoderApi, CreateRefusesMissingArgumentsWithoutAMessage)
{
  tagIXJ264E_INIT_PARAM p = ValidInit(&cb_);
  EXPECT_EQ(IXJ264E_Create(nullptr, &p), IXJ264E_ERR_ARG);
  EXPECT_EQ(IXJ264E_Create(&handle_, nullptr), IXJ264E_ERR_ARG);
  // With both callbacks missing the log function is the one reported, which fixes the order of the
  // checks. The refusals come before the first allocation, and handle_ is left as it was.
  p.LogFxn = nullptr;
  p.MallocFxn = nullptr;
  EXPECT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_ERR_LOG_FXN);
  EXPECT_TRUE(cb_.logs.empty());
  EXPECT_EQ(cb_.mallocCalls, 0);
  EXPECT_EQ(handle_, nullptr);
}

// Every allocation of a create fails once in turn: no handle, nothing kept.
TEST(EncoderApiMemory, EveryFailedAllocationOfCreateReleasesAll)
{
  // A successful create counts the allocations first, so the loop below follows the real number
  // when buffers are added or removed.
  Callbacks probe;
  tagIXJ264E_INIT_PARAM p = ValidInit(&probe);
  IXJ264E_HANDLE h = nullptr;
  ASSERT_EQ(IXJ264E_Create(&h, &p), IXJ264E_OK);
  ASSERT_EQ(IXJ264E_Delete(h), IXJ264E_OK);
  EXPECT_TRUE(probe.live.empty());
  const int calls = probe.mallocCalls;
  // Keeps the loop from passing with little or nothing to do, should the counter stay near zero.
  ASSERT_GE(calls, 9);
  for (int n = 1; n <= calls; n++) {
    Callbacks cb;
    cb.failAtCall = n;
    tagIXJ264E_INIT_PARAM q = ValidInit(&cb);
    IXJ264E_HANDLE none = nullptr;
    EXPECT_EQ(IXJ264E_Create(&none, &q), IXJ264E_ERR_MEMORY) << n;
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(cb.live.empty()) << "call " << n;
    EXPECT_EQ(cb.badFrees, 0);
    // The failed call is counted too, so n calls mean that create stopped right there. With n = 3,
    // two blocks were handed out, the third request failed, and both blocks must be back.
    EXPECT_EQ(cb.mallocCalls, n) << "no allocation after the first failure";
    // The first allocation is the context and has a message of its own; the later ones share the
    // buffer message.
    EXPECT_EQ(cb.lastError(), n == 1 ? "IXJ264E_Create : XJ264ENCODER handle malloc failed!\n"
                                     : "IXJ264E_Create : encoder buffers malloc failed!\n");
  }
}

TEST_F(EncoderApi, EncodeNeedsAnAppliedControl)
{
  Create();
  tagIXJ264E_IN_ARGS in = ValidIn();
  EXPECT_EQ(IXJ264E_Encode(nullptr, &in, &out_), IXJ264E_ERR_NULL_HANDLE);
  EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_ERR_NOT_READY);
  tagIXJ264E_CTRL_PARAM bad = ValidCtrl();
  // A refused set must leave nothing pending. Otherwise the next encode would apply it and move
  // the context out of the created state.
  bad.quality = 3;
  EXPECT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &bad), IXJ264E_ERR_QUALITY);
  EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_ERR_NOT_READY);
  EXPECT_EQ(ctx()->uiState, XJ264E_STATE_CREATED);
  EXPECT_TRUE(cb_.nals.empty());
}

// A pending control is applied before the state check; the picture is then coded.
TEST_F(EncoderApi, PendingControlIsAppliedByTheNextEncode)
{
  Create();
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK);
  // A set only stores the control. State and parameters stay as they were until an encode call
  // takes it over, which is why the width still reads 0 here.
  EXPECT_EQ(ctx()->uiState, XJ264E_STATE_CREATED);
  EXPECT_EQ(ctx()->stParam.iImgWidth, 0);
  tagIXJ264E_IN_ARGS in = ValidIn();
  EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_OK);
  EXPECT_EQ(ctx()->uiState, XJ264E_STATE_ENCODED);
  EXPECT_EQ(ctx()->bCtrlPending, 0);
  EXPECT_EQ(ctx()->stParam.iImgWidth, 640);
  EXPECT_EQ(ctx()->stSps.profile_idc, 66);
  // Fatal because the next lines index three units: sequence parameter set (7), picture parameter
  // set (8), IDR slice (5). The count is a lower bound, since a picture may have more than one
  // slice.
  ASSERT_GE(cb_.nals.size(), 3u);
  EXPECT_EQ(cb_.nals[0].rec.iNalType, 7);
  EXPECT_EQ(cb_.nals[1].rec.iNalType, 8);
  EXPECT_EQ(cb_.nals[2].rec.iNalType, 5);
}

TEST_F(EncoderApi, AFailedSetKeepsTheEarlierPendingControl)
{
  Create();
  tagIXJ264E_CTRL_PARAM first = ValidCtrl();
  first.iKeyInterval = 7;
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &first), IXJ264E_OK);
  tagIXJ264E_CTRL_PARAM bad = ValidCtrl();
  bad.eProfile = 65;
  EXPECT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &bad), IXJ264E_ERR_PROFILE);
  // The null in-args again apply the pending control without coding. Reading 7 afterwards shows
  // that the refused set did not overwrite the record that was waiting.
  EXPECT_EQ(IXJ264E_Encode(handle_, nullptr, &out_), IXJ264E_ERR_ARG);
  EXPECT_EQ(ctx()->stParam.iKeyInterval, 7);
  // A second set before the encode replaces the first.
  tagIXJ264E_CTRL_PARAM a = ValidCtrl(), b = ValidCtrl();
  a.iKeyInterval = 11;
  b.iKeyInterval = 12;
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &a), IXJ264E_OK);
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &b), IXJ264E_OK);
  EXPECT_EQ(IXJ264E_Encode(handle_, nullptr, &out_), IXJ264E_ERR_ARG);
  EXPECT_EQ(ctx()->stParam.iKeyInterval, 12);
}

// In-args checks in their order; each row breaks one field of valid in-args.
TEST_F(EncoderApi, InArgsChecksGiveTheirCodesAndMessages)
{
  // The control has to be in force first: before that, an encode call returns ERR_NOT_READY and
  // none of these argument checks is reached.
  CreateApplied();
  struct Case {
    void (*breakIt)(tagIXJ264E_IN_ARGS *);
    uint32_t code;
    const char *message;
  };
  // The message texts are compared byte for byte, including names that differ from the fields,
  // such as bRefBaseLTRF for bCurFrmUseLTR. The value 1 for bCurFrmUseLTR is in range by itself
  // and is refused because the applied control has a long-term count of 0.
  const Case cases[] = {
      {[](tagIXJ264E_IN_ARGS *a) { a->pU = nullptr; }, IXJ264E_ERR_PLANE,
       "IXJ264E_Encode : input YUV Addresses is NULL!\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->bForceIdr = 2; }, IXJ264E_ERR_ARG,
       "IXJ264E_Encode : input args bForceIdr =2 is error!\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->uiROINum = 6; }, IXJ264E_ERR_ROI_NUM,
       "IXJ264E_Encode : uiROINum is invalidate: 6 !\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->bCurFrmMarkLTR = -1; }, IXJ264E_ERR_ARG,
       "IXJ264E_Encode : bCurFrmMarkLTR:-1 invalid!\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->bCurFrmUseLTR = 3; }, IXJ264E_ERR_ARG,
       "IXJ264E_Encode : bRefBaseLTRF:3 invalid!\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->bCurFrmUseLTR = 1; }, IXJ264E_ERR_ARG,
       "IXJ264E_Encode : iLongTermRefFrmCnt:0  bCurFrmMarkLTR:0  bCurFrmUseLTR:1  invalid!\n"},
      {[](tagIXJ264E_IN_ARGS *a) { a->iLTRFIdxArray[0] = -2; }, IXJ264E_ERR_ARG,
       "IXJ264E_Encode : iLTRFIdxArray:-2 !\n"},
      // Two faults: the earlier check wins.
      {[](tagIXJ264E_IN_ARGS *a) {
         a->pY = nullptr;
         a->uiROINum = 9;
       },
       IXJ264E_ERR_PLANE, "IXJ264E_Encode : input YUV Addresses is NULL!\n"},
  };
  for (const Case &c : cases) {
    // Each row starts from fresh valid in-args, so a fault of one row can't hide the check of the
    // next.
    tagIXJ264E_IN_ARGS in = ValidIn();
    c.breakIt(&in);
    EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), c.code) << c.message;
    EXPECT_EQ(cb_.lastError(), c.message);
  }
  tagIXJ264E_IN_ARGS in = ValidIn();
  EXPECT_EQ(IXJ264E_Encode(handle_, &in, nullptr), IXJ264E_ERR_ARG);
  EXPECT_EQ(cb_.lastError(), "IXJ264E_Encode : input/output args is NULL!\n");
  // Five regions and only element 0 of the index array are checked; such in-args reach
  // the picture coding.
  in.uiROINum = 5;
  // The value -7 would be refused in element 0, where -2 already is, and 6 regions are refused
  // above, so 5 is the largest accepted count. The call also shows that a handle still codes after
  // a series of refused calls.
  in.iLTRFIdxArray[1] = -7;
  EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_OK);
  EXPECT_FALSE(cb_.nals.empty());
}

TEST_F(EncoderApi, ControlChecksHandleStateCommandAndRecord)
{
  Create();
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  // No message is expected for the null handle, as the log function is kept in the context. The
  // other refusals have a context to log through.
  EXPECT_EQ(IXJ264E_Control(nullptr, IXJ264E_CMD_SET, &c), IXJ264E_ERR_NULL_HANDLE);
  EXPECT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, nullptr), IXJ264E_ERR_ARG);
  EXPECT_EQ(cb_.lastError(), "IXJ264E_Control : pstCtrlParam is NULL!\n");
  EXPECT_EQ(IXJ264E_Control(handle_, 2, &c), IXJ264E_ERR_ARG);
  EXPECT_EQ(cb_.lastError(), "IXJ264E_Control : control command error!\n");
  EXPECT_EQ(IXJ264E_Control(handle_, -1, &c), IXJ264E_ERR_ARG);
}

// Calls on a context that is not in a usable state (as after a delete).
TEST(EncoderApiStates, StatesThatAdmitNoCall)
{
  Callbacks cb;
  // The context is built by hand because the memory of a really deleted handle is gone and must
  // not be read. The log function is set so that a stray message would show up in cb.logs.
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(std::calloc(1, sizeof(XJ264ENCODER)));
  XJ264E_BindMainSlice(ctx);
  ctx->stParam.LogFxn = TestLog;
  ctx->ullUserData = cb.userData();
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  tagIXJ264E_OUT_ARGS out{};
  int32_t idx[32];
  for (uint32_t state : {XJ264E_STATE_DELETED, 0u}) {
    ctx->uiState = state;
    EXPECT_EQ(IXJ264E_Control(ctx, IXJ264E_CMD_GET, &c), IXJ264E_ERR_STATE);
    // The refused delete must not free the block: the loop goes on using it, and std::free below
    // releases it, matching calloc.
    EXPECT_EQ(IXJ264E_Delete(ctx), IXJ264E_ERR_STATE);
    EXPECT_EQ(IXJ264E_Encode(ctx, nullptr, &out), IXJ264E_ERR_NOT_READY);
    EXPECT_EQ(IXJ264E_GetLongIndex(ctx, idx), IXJ264E_ERR_NOT_READY);
  }
  EXPECT_EQ(IXJ264E_Delete(nullptr), IXJ264E_ERR_NULL_HANDLE);
  EXPECT_TRUE(cb.logs.empty());
  std::free(ctx);
}

TEST_F(EncoderApi, GetReturnsTheAppliedFieldsOnly)
{
  Create();
  tagIXJ264E_CTRL_PARAM got;
  // The pattern shows which fields a get writes. It is set once and has to survive both gets in
  // the fields that are left alone.
  std::memset(&got, 0x5A, sizeof(got));
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_GET, &got), IXJ264E_OK);
  EXPECT_EQ(got.quality, 0);
  EXPECT_EQ(got.iBitRate, 0);
  EXPECT_EQ(got.fSkipThresh, 0.0f);
  EXPECT_EQ(got.temporallayer_num, 0);
  EXPECT_EQ(got.iSmallPFrame_num, 0x5A5A5A5A) << "the last ten fields stay untouched";
  EXPECT_EQ(got.isEnhanceRegion, 0x5A5A5A5A);

  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  // Rates go in as kbit/s and come back as bit/s: 300 gives 300000. The maximum is cut to ten
  // times the rate, 10 * 300 = 3000, so 5000 comes back as 3000000.
  c.iBitRate = 300;
  c.iMaxBitRate = 5000;  // above ten times the rate: the ceiling is 3000 kbit/s
  // The applied values can differ from the ones set: fmo 1 reads back as 0 and a skip threshold of
  // 9.0 as 3.0, without an error, while iMIR passes unchanged.
  c.fmo = 1;
  c.fSkipThresh = 9.0f;
  c.iMIR = 5;
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK);
  ASSERT_EQ(IXJ264E_Encode(handle_, nullptr, &out_), IXJ264E_ERR_ARG);
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_GET, &got), IXJ264E_OK);
  EXPECT_EQ(got.quality, 1);
  EXPECT_EQ(got.iImgWidth, 640);
  EXPECT_EQ(got.iImgHeight, 480);
  EXPECT_EQ(got.iImgStride, 640);
  EXPECT_EQ(got.iBitRate, 300000);
  EXPECT_EQ(got.iMaxBitRate, 3000000);
  EXPECT_EQ(got.fFrameRate, 30.0f);
  EXPECT_EQ(got.iKeyInterval, 30);
  EXPECT_EQ(got.eProfile, 66);
  EXPECT_EQ(got.eRcType, 2);
  EXPECT_EQ(got.fmo, 0);
  EXPECT_EQ(got.iMIR, 5);
  EXPECT_EQ(got.fPeakRatio, 2.0f);
  EXPECT_EQ(got.fSkipThresh, 3.0f);
  EXPECT_EQ(got.temporallayer_num, 1);
  EXPECT_EQ(got.iSmallPFrame_num, 0x5A5A5A5A);
}

TEST_F(EncoderApi, LongIndexNeedsAppliedParameters)
{
  Create();
  int32_t idx[32];
  EXPECT_EQ(IXJ264E_GetLongIndex(nullptr, idx), IXJ264E_ERR_NULL_HANDLE);
  EXPECT_EQ(IXJ264E_GetLongIndex(handle_, idx), IXJ264E_ERR_NOT_READY);
  tagIXJ264E_CTRL_PARAM c = ValidCtrl();
  ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK);
  ASSERT_EQ(IXJ264E_Encode(handle_, nullptr, &out_), IXJ264E_ERR_ARG);
  EXPECT_EQ(IXJ264E_GetLongIndex(handle_, nullptr), IXJ264E_ERR_ARG);
  // Zeros make the -1 values provably written by the call. It fills 32 entries, so a caller's
  // array needs room for that many.
  std::memset(idx, 0, sizeof(idx));
  EXPECT_EQ(IXJ264E_GetLongIndex(handle_, idx), IXJ264E_OK);
  for (int32_t v : idx) {
    EXPECT_EQ(v, -1);
  }
}

TEST(EncoderVersion, CopiesTheFixedRecord)
{
  EXPECT_EQ(IXJ264E_GetVersion(nullptr), IXJ264E_ERR_ARG);
  tagIXJ264E_VERSION v;
  // With a non-zero fill, the zeros expected after each text must come from the call.
  std::memset(&v, 0xAA, sizeof(v));
  ASSERT_EQ(IXJ264E_GetVersion(&v), IXJ264E_OK);
  const char kCodec[] = "LOG-Pravik Video CODEC_BUSINESS 2.2.1_XJ264Enc";
  const char kTime[] = "2019.11.05";
  // sizeof counts the terminating zero, so it is compared as well, and the loops below start right
  // behind it.
  EXPECT_EQ(std::memcmp(v.CodecVersion, kCodec, sizeof(kCodec)), 0);
  EXPECT_EQ(std::memcmp(v.ReleaseTime, kTime, sizeof(kTime)), 0);
  for (size_t i = sizeof(kCodec); i < sizeof(v.CodecVersion); i++) {
    EXPECT_EQ(v.CodecVersion[i], 0);
  }
  for (size_t i = sizeof(kTime); i < sizeof(v.ReleaseTime); i++) {
    EXPECT_EQ(v.ReleaseTime[i], 0);
  }
  EXPECT_EQ(v.uiCompileVersion, 4u);
  // Callers allocate this record themselves, so its size is part of the interface.
  EXPECT_EQ(sizeof(v), 80u);
}

}  // namespace
