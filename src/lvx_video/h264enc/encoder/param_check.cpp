// The checks of the create and control parameters, in their fixed order: the first
// failing check logs its message and gives its code.
#include "xj264e_context.h"

namespace {

// Messages longer than a line.
// clang-format off
constexpr char kLongShortInterval[] = "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iShortTermRefFrmCnt: %d or pstInitParam->iLongTermRefFrmInterval: %d!\n";
// Takes the long-term count before the short-term one; CheckRefCounts passes its arguments in that
// order, so changing a format here means changing the call too.
constexpr char kLongShort[] = "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iShortTermRefFrmCnt: %d!\n";
constexpr char kLongInterval[] = "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iLongTermRefFrmInterval: %d!\n";
// Logged by CheckLayers for two or three temporal layers with an iRefNum other than 1; a single
// layer does not raise it.
constexpr char kLayerRefNum[] = "Invalid iRefNum : %d, it should be 1 when iHierarchical_flag and svc_extension_flag are started!\n";
// The hard limit: CheckRates refuses the control with this message, and both bounds are the fixed
// kMinKbps and kMaxKbps.
constexpr char kBitRate[] = "Invalid iBitRate(the compression scale is invalid) : %d, it must be in the range[%d,%d]kbps!\n";
// The soft limit: AdviseBitRate logs it as a warning with bounds worked out from picture size and
// frame rate, and the control can still pass.
constexpr char kImproperBitRate[] = "improper iBitRate(the compression scale is invalid) : %d, it's better in the range[%d,%d]kbps!\n";
// clang-format on

constexpr int32_t kMinSize = 64;
// Counted in 16x16 macroblocks. 2560x1440 gives 160 * 90 = 14400 and passes; 3840x2160 gives 240 *
// 135 = 32400 and fails.
constexpr int32_t kMaxMbs = 22000;
// Since the stride must also be at least the width, this caps the width of a control at 3840 too,
// even where the create maximum is wider.
constexpr int32_t kMaxStride = 3840;
// The control gives its rates in kbit/s, while XJ264E_PARAM holds them in bit/s; these two bounds
// apply to the control's unit.
constexpr int32_t kMinKbps = 10;
constexpr int32_t kMaxKbps = 30000;
// A picture a hundred times the average one is far past any use the rate control has.
constexpr int32_t kMaxPeakRatio = 100;

// Ranges with a lower bound of 0 are tested unsigned, so negative values fail them.
bool Above(int32_t iValue, uint32_t uiMax)
{
  // One comparison covers both ends: -1 turns into 4294967295, which is above each bound used
  // here.
  return static_cast<uint32_t>(iValue) > uiMax;
}

// Partial macroblocks count as whole ones: 1920x1080 gives 120 * 68 = 8160. The product is a plain
// 32-bit one, so callers bound both sides before they call this.
int32_t MbCount(int32_t iWidth, int32_t iHeight)
{
  return XJ264E_MbSpan(iWidth) * XJ264E_MbSpan(iHeight);
}

// The size needs to be even but not a multiple of 16, so 1080 passes. 62 is even and still fails,
// being under kMinSize, though the callers' messages speak only of the division by 2.
bool BadSize(int32_t iSize)
{
  return iSize < kMinSize || (iSize & 1) != 0;
}

// The upper bound equals XJ264E_MAX_SLICE_CTX, the number of slice context slots in the handle;
// the two have to change together.
uint32_t CheckThreads(const tagIXJ264E_INIT_PARAM *p)
{
  if (p->iThreadNum < 1 || p->iThreadNum > 4) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR,
              "CheckInitParam : Invalid iThreadNum : %d,  valid range [1, 4]!\n", p->iThreadNum);
    return IXJ264E_ERR_THREAD_NUM;
  }
  return IXJ264E_OK;
}

// At least one short-term reference is needed, while long-term references are optional. With iLong
// at 0 the interval may be 0 or any positive value, because the last test looks at it only when
// there are long-term references.
uint32_t CheckRefCounts(const tagIXJ264E_INIT_PARAM *p)
{
  const int32_t iLong = p->iLongTermRefFrmCnt;
  const int32_t iShort = p->iShortTermRefFrmCnt;
  // Negative values go first, so the tests below work on counts that are known to be zero or more.
  if (iLong < 0 || p->iLongTermRefFrmInterval < 0 || iShort < 1) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, kLongShortInterval, iLong, iShort,
              p->iLongTermRefFrmInterval);
    return IXJ264E_ERR_REF_NUM;
  }
  // 16 is the most reference frames H.264 allows. The sum is widened because both counts may still
  // be huge here: 2147483647 + 1 would overflow 32 bits and could slip under the limit.
  if (static_cast<int64_t>(iShort) + iLong > 16) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, kLongShort, iLong, iShort);
    return IXJ264E_ERR_REF_NUM;
  }
  // Long-term references need a period at which they are taken, so an interval of 0 is refused
  // once there is one.
  if (iLong >= 1 && p->iLongTermRefFrmInterval == 0) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, kLongInterval, iLong, 0);
    return IXJ264E_ERR_REF_NUM;
  }
  return IXJ264E_OK;
}

// Picture size, stride, profile and coding tools.
uint32_t CheckPicture(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  // The create parameters, already applied to the context; the control is measured against them.
  const XJ264E_PARAM *p = &ctx->stParam;
  if (Above(c->quality, 2)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid quality level : %d, it must be in [0,2]!\n",
               c->quality);
    return IXJ264E_ERR_QUALITY;
  }
  if (BadSize(c->iImgWidth)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iImgWidth : %d, it must be divided by 2!\n",
               c->iImgWidth);
    return IXJ264E_ERR_IMG_WIDTH;
  }
  if (BadSize(c->iImgHeight)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iImgHeight : %d, it must be divided by 2!\n",
               c->iImgHeight);
    return IXJ264E_ERR_IMG_HEIGHT;
  }
  // The frame buffers are sized by the create maximum in each dimension, so a picture
  // must fit inside it, not only match its macroblock count.
  if (c->iImgWidth > p->iMaxWidth || c->iImgHeight > p->iMaxHeight ||
      MbCount(c->iImgWidth, c->iImgHeight) > MbCount(p->iMaxWidth, p->iMaxHeight)) {
    // The two side comparisons come first in the condition, so MbCount only ever multiplies sizes
    // that lie within the create maximum.
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "CheckCtrlParam : Invalid resolution %d x %d!\n",
               c->iImgWidth, c->iImgHeight);
    // A picture that is too wide returns the height code as well; the logged pair of sizes tells
    // which side was at fault.
    return IXJ264E_ERR_IMG_HEIGHT;
  }
  // A stride equal to the width passes. It must be even because the chroma planes are read with
  // half of it, as in CalculateMBPSNRFunc.
  if (c->iImgStride < c->iImgWidth || c->iImgStride > kMaxStride || (c->iImgStride & 1) != 0) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iImgStride : %d, it must be less than %d, and can be divided by 2!\n",
               c->iImgStride, c->iImgWidth);
    return IXJ264E_ERR_IMG_STRIDE;
  }
  // These are the profile_idc values of H.264: 66 Baseline, 77 Main, 100 High. The two tool checks
  // below rely on the profile being one of them.
  if (c->eProfile != 66 && c->eProfile != 77 && c->eProfile != 100) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid eProfile : %d!\n", c->eProfile);
    return IXJ264E_ERR_PROFILE;
  }
  // Baseline has no CABAC, so the switch is accepted only with Main or High.
  if (Above(c->cabac, 1) || (c->cabac == 1 && c->eProfile == 66)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid cabac!\n");
    return IXJ264E_ERR_CABAC;
  }
  // With the profile limited to three values, below 100 means Baseline or Main, neither of which
  // has the 8x8 transform.
  if (Above(c->dct8x8, 1) || (c->dct8x8 == 1 && c->eProfile < 100)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid DCT8x8, only high profile supports dct8x8!\n");
    return IXJ264E_ERR_DCT8X8;
  }
  return IXJ264E_OK;
}

// Temporal layers.
uint32_t CheckLayers(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  // iRefNum and iShortTermRefFrmCnt were fixed at create, so a control asking for more layers than
  // they support is refused; it cannot change them.
  const XJ264E_PARAM *p = &ctx->stParam;
  if (Above(c->iHierarchical_flag, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid Hierarchical: %d, it should be 1 or 0!\n",
               c->iHierarchical_flag);
    return IXJ264E_ERR_HIERARCHICAL;
  }
  if (Above(c->svc_extension_flag, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid svc flag: %d, it should be 1 or 0!\n",
               c->svc_extension_flag);
    return IXJ264E_ERR_SVC;
  }
  // Both flags are 0 or 1 by now. With both at 0 the layer fields are not looked at, so a caller
  // may leave any value in them.
  if (c->iHierarchical_flag != 1 && c->svc_extension_flag != 1) {
    return IXJ264E_OK;
  }
  if (c->iSmallPFrame_num != 1 && c->iSmallPFrame_num != 2) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iSmallPFrame : %d, it should be in range[1, 2]!\n", c->iSmallPFrame_num);
    return IXJ264E_ERR_LAYER;
  }
  if (c->temporallayer_num < 1 || c->temporallayer_num > 3) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid Layernum : %d, it should be in range[1, 3]!\n",
               c->temporallayer_num);
    return IXJ264E_ERR_LAYER;
  }
  // Two or three layers require a single reference; one layer accepts an iRefNum of 2 as well.
  if (c->temporallayer_num >= 2 && p->iRefNum != 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, kLayerRefNum, p->iRefNum);
    return IXJ264E_ERR_REF_NUM;
  }
  // Three layers need two short-term references at least; more than two also pass.
  if (c->temporallayer_num == 3 && p->iShortTermRefFrmCnt < 2) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iShortTermRefFrmCnt : %d, it should be 2 when temporallayer_num is 3!\n",
               p->iShortTermRefFrmCnt);
    return IXJ264E_ERR_REF_NUM;
  }
  return IXJ264E_OK;
}

// Advisory only: the bit rate that suits the picture size and rate. A frame rate that
// the rate checks refuse (NaN included) gives no advice, so the conversion stays defined.
void AdviseBitRate(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  // CheckRates calls this before its own frame rate check, so the range has to be tested here
  // again.
  if (!(c->fFrameRate >= 1.0f && c->fFrameRate <= 60.0f)) {
    return;
  }
  // With a create maximum of at most kMaxMbs, the largest result is 22000 * 256 * 60 * 3 =
  // 1013760000, which still fits in 32 bits.
  const int32_t iPixels =
      static_cast<int32_t>(c->fFrameRate * static_cast<float>(c->iImgWidth * c->iImgHeight)) * 3;
  // iPixels / 250 is the raw rate in kbit/s at 12 bits per pixel, so the advice runs from a
  // thousandth of it, rounded up, to a tenth. 640x360 at 30 frames gives iPixels = 20736000, a raw
  // rate of 82944, and a range of 83 to 8294.
  const int32_t iLow = (iPixels / 250 + 999) / 1000;
  const int32_t iHigh = iPixels / 2500;
  if (c->iBitRate > iHigh || c->iBitRate < iLow) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_WARNING, kImproperBitRate, c->iBitRate, iLow, iHigh);
  }
}

// Rates, intervals and slices.
uint32_t CheckRates(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  // The hard limits hold for every picture size; the advice that follows depends on the size and
  // never changes the result.
  if (c->iBitRate < kMinKbps || c->iBitRate > kMaxKbps) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, kBitRate, c->iBitRate, kMinKbps, kMaxKbps);
    return IXJ264E_ERR_BIT_RATE;
  }
  // Needs a width and height that passed CheckPicture, since it multiplies them. The warning may
  // therefore be logged just before a later check refuses the control.
  AdviseBitRate(ctx, c);
  // Equal rates pass, which leaves no headroom above the target.
  if (c->iMaxBitRate < c->iBitRate) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iMaxBitRate : %d, it must be larger than %d!\n", c->iMaxBitRate,
               c->iBitRate);
    return IXJ264E_ERR_MAX_BIT_RATE;
  }
  // Written so that NaN fails.
  if (!(c->fFrameRate >= 1.0f && c->fFrameRate <= 60.0f)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid fFrameRate : %f !\n",
               static_cast<double>(c->fFrameRate));
    return IXJ264E_ERR_FRAME_RATE;
  }
  // 0 is accepted; only negative intervals fail.
  if (c->iKeyInterval < 0) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iKeyInterval : %d, it must be larger or equal to %d !\n", c->iKeyInterval,
               0);
    return IXJ264E_ERR_KEY_INTERVAL;
  }
  // 0 passes, and 100 is the smallest positive size accepted. CheckCtrlParam later insists on 0
  // when there are several threads.
  if (c->iSliceBytes >= 1 && c->iSliceBytes <= 99) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iSliceBytes : %d!\n", c->iSliceBytes);
    return IXJ264E_ERR_SLICE_BYTES;
  }
  // Negated like the frame rate test, so that NaN fails here and never reaches the upper bound.
  if (!(c->fPeakRatio >= 1.0f)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid fPeakRatio : %f, it must be larger than or equal to 1!\n",
               static_cast<double>(c->fPeakRatio));
    return IXJ264E_ERR_PEAK_RATIO;
  }
  // The re-encode limit takes the rate times the ratio as a 64-bit integer.
  if (!(c->fPeakRatio <= kMaxPeakRatio)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid fPeakRatio : %f, it must be smaller than or equal to %d!\n",
               static_cast<double>(c->fPeakRatio), kMaxPeakRatio);
    return IXJ264E_ERR_PEAK_RATIO;
  }
  // 0 to 2 are the three XJ264E_RC_TYPE values; a new mode needs a higher bound here.
  if (Above(c->eRcType, 2)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid RC type : %d!\n", c->eRcType);
    return IXJ264E_ERR_RC_TYPE;
  }
  if (c->iMIR < 0) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iMIR(intra refresh parameters) : %d, it must not be smaller than 0!\n",
               c->iMIR);
    return IXJ264E_ERR_MIR;
  }
  return IXJ264E_OK;
}

// QP limits and switches.
uint32_t CheckSwitches(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  // 0 to 51 is the QP range of 8-bit H.264. Both limits are checked alone before they are compared
  // with each other.
  if (Above(c->iMinQP, 51)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iMinQP : %d, it should be in [0,51]!\n",
               c->iMinQP);
    return IXJ264E_ERR_QP;
  }
  if (Above(c->iMaxQP, 51)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iMaxQP : %d, it should be in [0,51]!\n",
               c->iMaxQP);
    return IXJ264E_ERR_QP;
  }
  // Equal limits pass and leave a single QP to choose from.
  if (c->iMaxQP < c->iMinQP) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "iMaxQP %d must be larger than or equal to iMinQP %d!\n", c->iMaxQP, c->iMinQP);
    return IXJ264E_ERR_QP;
  }
  if (Above(c->iDesktopShare, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iDesktopShare : %d, it should be 0 or 1!\n",
               c->iDesktopShare);
    return IXJ264E_ERR_DESKTOP_SHARE;
  }
  // eRcType was range-checked in CheckRates, which CheckCtrlParam runs earlier, so a refusal here
  // means a valid but unsuitable mode.
  if (c->iDesktopShare == 1 && c->eRcType != XJ264E_RC_TYPE_VBR) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "The desktop conferencing  is only supported in the VBR mode!\n");
    return IXJ264E_ERR_DESKTOP_SHARE;
  }
  if (Above(c->iSkipMode, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid bSkip : %d, it should be 0 or 1!\n",
               c->iSkipMode);
    return IXJ264E_ERR_SKIP_MODE;
  }
  if (Above(c->isAdaptQPmax, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid isAdaptQPmax : %d, it should be 0 or 1!\n",
               c->isAdaptQPmax);
    // isEnhanceRegion returns this code too; only the log message tells the two switches apart.
    return IXJ264E_ERR_SWITCH;
  }
  if (Above(c->iFMEThresh, 50)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid iFMEThresh : %d, it should be in [0,50]!\n",
               c->iFMEThresh);
    return IXJ264E_ERR_FME_THRESH;
  }
  if (Above(c->isEnhanceRegion, 1)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid isEnhanceRegion : %d, it should be 0 or 1!\n",
               c->isEnhanceRegion);
    return IXJ264E_ERR_SWITCH;
  }
  return IXJ264E_OK;
}

}  // namespace

extern "C" {

// Works without a context, so it can run before one exists. pfnLog is called without a null test
// and must be set by the caller.
uint32_t XJ264E_CheckMaxSize(IXJ264E_LOG_FXN pfnLog, uint64_t ullUserData, const char *pszCaller,
                             int32_t iMaxWidth, int32_t iMaxHeight)
{
  if (BadSize(iMaxWidth)) {
    pfnLog(ullUserData, IXJVIDEO_ALG_LOG_ERROR,
           "%s : Invalid iMaxWidth : %d, it must be divided by 2!\n", pszCaller, iMaxWidth);
    return IXJ264E_ERR_MAX_WIDTH;
  }
  if (BadSize(iMaxHeight)) {
    pfnLog(ullUserData, IXJVIDEO_ALG_LOG_ERROR,
           "%s : Invalid iMaxHeight : %d, it must be divided by 2!\n", pszCaller, iMaxHeight);
    return IXJ264E_ERR_MAX_HEIGHT;
  }
  // A dimension that alone exceeds the limit fails before the count could overflow.
  if (iMaxWidth > kMaxMbs * 16 || iMaxHeight > kMaxMbs * 16 ||
      MbCount(iMaxWidth, iMaxHeight) > kMaxMbs) {
    // Once both sides are at most 352000, their spans are at most 22000 each and the product is at
    // most 484000000, which fits in 32 bits.
    pfnLog(ullUserData, IXJVIDEO_ALG_LOG_ERROR, "%s : Invalid resolution %d x %d!\n", pszCaller,
           iMaxWidth, iMaxHeight);
    // Also the code for a maximum that is too wide, or for two valid sides whose macroblock count
    // together is too large.
    return IXJ264E_ERR_MAX_HEIGHT;
  }
  return IXJ264E_OK;
}

// The callbacks are tested first, then the sizes, the reference number, the threads and the
// reference counts. With several bad fields the caller sees only the first, so moving a check
// changes which code is returned.
uint32_t CheckInitParam(const tagIXJ264E_INIT_PARAM *p)
{
  if (p->MallocFxn == nullptr) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : MallocFxn is null!\n");
    return IXJ264E_ERR_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : FreeFxn is null!\n");
    return IXJ264E_ERR_FREE_FXN;
  }
  if (p->StreamFxn == nullptr) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : StreamFxn is null!\n");
    return IXJ264E_ERR_STREAM_FXN;
  }
  uint32_t uiRet =
      XJ264E_CheckMaxSize(p->LogFxn, p->ullUserData, "CheckInitParam", p->iMaxWidth, p->iMaxHeight);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  if (p->iRefNum != 1 && p->iRefNum != 2) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!\n",
              p->iRefNum);
    return IXJ264E_ERR_REF_NUM;
  }
  uiRet = CheckThreads(p);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  return CheckRefCounts(p);
}

// Only reads the context, so a refused control leaves the applied parameters as they were. The
// order of the groups matters: CheckRates needs the sizes that CheckPicture has bounded, and
// CheckSwitches needs the eRcType that CheckRates has bounded.
uint32_t CheckCtrlParam(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  uint32_t uiRet = CheckPicture(ctx, c);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  // The field exists in the control, but 0 is the only value accepted.
  if (c->isFastEncode != 0) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "Invalid isFastEncode!\n");
    return IXJ264E_ERR_FAST_ENCODE;
  }
  uiRet = CheckLayers(ctx, c);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  uiRet = CheckRates(ctx, c);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  uiRet = CheckSwitches(ctx, c);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  // The thread count comes from create and the slice size from this control, so the pair can only
  // be judged here. With two to four threads iSliceBytes must be 0; with one thread 100 bytes and
  // more pass too.
  const int32_t iThreads = ctx->stParam.iThreadNum;
  if (iThreads > 4 || (iThreads >= 2 && c->iSliceBytes != 0)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "Invalid iThreadNum : %d  or iSliceBytes must be 0 in MuliThread !\n", iThreads);
    return IXJ264E_ERR_THREAD_NUM;
  }
  return IXJ264E_OK;
}

}  // extern "C"
