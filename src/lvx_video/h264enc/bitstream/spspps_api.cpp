// The stand-alone SPS and PPS of a stream of a given profile and size, without a handle.
#include "checked_string.h"
#include "xj264e_context.h"

namespace {

// Every log and callback of the call carries this user data.
constexpr uint64_t kUserData = 0xAF001AB0u;

// Levels are given as ten times their number, so 31 means 3.1; a value between the listed ones,
// such as 43, is refused.
bool KnownLevel(int32_t iLevel)
{
  static const int32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
  for (int32_t iKnown : kLevels) {
    if (iKnown == iLevel) {
      return true;
    }
  }
  return false;
}

// Runs before a context exists, so messages go straight to the request's LogFxn, which the caller
// must have checked for null. The first failed check decides the error code.
uint32_t CheckRequest(const tagIXJ264E_SPSPPS_PARAM *r)
{
  if (r->MallocFxn == nullptr) {
    r->LogFxn(kUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : MallocFxn is null!\n");
    return IXJ264E_ERR_MALLOC_FXN;
  }
  if (r->FreeFxn == nullptr) {
    r->LogFxn(kUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : FreeFxn is null!\n");
    return IXJ264E_ERR_FREE_FXN;
  }
  const uint32_t uiRet =
      XJ264E_CheckMaxSize(r->LogFxn, kUserData, "CheckInitParam", r->iMaxWidth, r->iMaxHeight);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  // The parameter sets send the count minus one in places, which rules out 0, and the syntax
  // admits at most 16 reference frames.
  if (r->iRefNum < 1 || r->iRefNum > 16) {
    r->LogFxn(kUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!\n",
              r->iRefNum);
    return IXJ264E_ERR_REF_NUM;
  }
  return IXJ264E_OK;
}

// The caller gives no control parameters, so a plausible set is made up to pass the same check and
// apply steps as a real one. Fields not named here are zero.
tagIXJ264E_CTRL_PARAM MakeCtrl(const tagIXJ264E_SPSPPS_PARAM *r)
{
  tagIXJ264E_CTRL_PARAM c{};
  c.quality = 1;
  c.iImgWidth = r->iMaxWidth;
  c.iImgStride = r->iMaxWidth;
  c.iImgHeight = r->iMaxHeight;
  // Bits of a 4:2:0 picture scaled down by integer steps: 1280x720 gives 1382400 after * 3 / 2,
  // then 276480000, and finally 2764.
  c.iBitRate = r->iMaxWidth * r->iMaxHeight * 3 / 2 * 200 / 100000;
  c.iMaxBitRate = c.iBitRate;
  c.fFrameRate = 25.0f;
  c.eProfile = r->eProfile;
  c.eRcType = XJ264E_RC_TYPE_AVERAGE;
  c.cabac = r->cabac;
  c.fPeakRatio = 4.0f;
  c.fSkipThresh = 3.0f;
  return c;
}

// The request's reference count stands for the short-term references, so the reference
// fields of both sets are coded from 1..16 and never from 0.
void SetUp(XJ264ENCODER *ctx, const tagIXJ264E_SPSPPS_PARAM *r, const tagIXJ264E_CTRL_PARAM *c)
{
  XJ264E_PARAM *p = &ctx->stParam;
  p->MallocFxn = r->MallocFxn;
  p->FreeFxn = r->FreeFxn;
  // XJ264E_InitNal sizes its buffers from the two aligned dimensions, so they must be set before
  // it runs.
  p->iMaxWidthAligned = XJ264E_RoundUp(r->iMaxWidth, ctx->iAlign);
  p->iMaxHeightAligned = XJ264E_RoundUp(r->iMaxHeight, XJ264E_MB_SIZE);
  p->iRefNum = r->iRefNum;
  p->iShortTermRefFrmCnt = r->iRefNum;
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "CPU             : 0x%x\n", ctx->uiCpuFlags);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Alignment       : %d\n", ctx->iAlign);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxWid(aligned) : %d\n", p->iMaxWidth);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxHei(aligned) : %d\n", p->iMaxHeight);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "RefNum          : %d\n", p->iRefNum);
  XJ264E_ApplyCtrlParam(ctx, c);
  // The memory manager comes before XJ264E_InitNal, which allocates through it. Neither result is
  // looked at here; Build tests the manager's state afterwards.
  XJ264E_InitMM(&ctx->stMM, &ctx->stParam, ctx->ullUserData);
  XJ264E_InitNal(&ctx->stMainSlice);
}

// Writes one unit of the temporary context.
XJ264E_NAL_UNIT WriteUnit(XJ264ENCODER *ctx, int32_t iType)
{
  // Starting the unit rewinds the writer, so each set is written from an empty buffer. Priority 3
  // gives header byte 0x67 for the SPS (3 << 5 | 7) and 0x68 for the PPS.
  XJ264E_StartNal(&ctx->stMainSlice, iType, XJ264E_NAL_PRIORITY_HIGHEST);
  if (iType == XJ264E_NAL_SPS) {
    XJ264E_WriteSPS(&ctx->stMainSlice.stBs, &ctx->stSps);
  } else {
    XJ264E_WritePPS(&ctx->stMainSlice.stBs, &ctx->stPps);
  }
  XJ264E_NAL_UNIT stUnit;
  // The returned record points into the context's unit buffer and owns nothing; its bytes last
  // until the next unit is framed or the context is released.
  XJ264E_EndSpsPpsNal(&ctx->stMainSlice, &stUnit);
  return stUnit;
}

// Both units into the caller's buffer; the SPS is copied out before the PPS reuses the
// unit buffer.
uint32_t WriteSets(XJ264ENCODER *ctx, uint8_t *pucOut, int32_t *piLen)
{
  // The PPS copies the SPS id, so the SPS is generated first.
  XJ264E_GenerateSPS(ctx);
  XJ264E_GeneratePPS(ctx);
  const XJ264E_NAL_UNIT stSps = WriteUnit(ctx, XJ264E_NAL_SPS);
  // No length is passed in for the output, so the caller's buffer must hold
  // IXJ264E_SPSPPS_BUF_SIZE bytes. The SPS must leave at least one of them free.
  if (stSps.iSize > IXJ264E_SPSPPS_BUF_SIZE - 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_GetSpsPps : ucSpsPps is too small for SPS!\n");
    return IXJ264E_ERR_ARG;
  }
  // The unit's size serves as both room and count, so the comparison above is what bounds the
  // copy.
  if (memcpy_s(pucOut, stSps.iSize, stSps.pucData, stSps.iSize) != 0) {
    return IXJ264E_ERR_MEMORY;
  }
  const XJ264E_NAL_UNIT stPps = WriteUnit(ctx, XJ264E_NAL_PPS);
  const int32_t iRoom = IXJ264E_SPSPPS_BUF_SIZE - stSps.iSize;
  // Equality is refused too, so both units together take at most the buffer size minus one. On
  // this path the SPS is already in the caller's buffer, but *piLen stays unset.
  if (stPps.iSize >= iRoom) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_GetSpsPps : ucSpsPps is too small for SPS!\n");
    return IXJ264E_ERR_ARG;
  }
  if (memcpy_s(pucOut + stSps.iSize, stPps.iSize, stPps.pucData, stPps.iSize) != 0) {
    return IXJ264E_ERR_MEMORY;
  }
  *piLen = stSps.iSize + stPps.iSize;
  return IXJ264E_OK;
}

// Does the work that can fail once the context exists. It returns at the first error without
// releasing anything, because the caller cleans up for every outcome.
uint32_t Build(XJ264ENCODER *ctx, const tagIXJ264E_SPSPPS_PARAM *r, uint8_t *pucOut, int32_t *piLen)
{
  const tagIXJ264E_CTRL_PARAM c = MakeCtrl(r);
  // Checks come before SetUp, so a refused request has allocated nothing beyond the context.
  const uint32_t uiRet = CheckCtrlParam(ctx, &c);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  if (!KnownLevel(r->level_id)) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR,
               "IXJ264E_GetSpsPps : level_id is %d ,exceeds the scale!\n", r->level_id);
    return IXJ264E_ERR_ARG;
  }
  SetUp(ctx, r, &c);
  // Must be tested before WriteSets, which writes through the buffers that the set-up asked for.
  if (!ctx->stMM.bOk) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_GetSpsPps : stMM is failed!\n");
    return IXJ264E_ERR_MEMORY;
  }
  return WriteSets(ctx, pucOut, piLen);
}

}  // namespace

// Builds a temporary encoder context, writes both sets from it and releases it before returning,
// so the caller keeps just the bytes in its own buffer.
extern "C" uint32_t IXJ264E_GetSpsPps(const tagIXJ264E_SPSPPS_PARAM *pstParam, uint8_t *pucSpsPps,
                                      int32_t *piLen)
{
  if (pstParam == nullptr || pucSpsPps == nullptr || piLen == nullptr) {
    return IXJ264E_ERR_ARG;
  }
  // Tested ahead of CheckRequest, which reports its errors through this function. A missing logger
  // can be signalled by the return code alone.
  if (pstParam->LogFxn == nullptr) {
    return IXJ264E_ERR_LOG_FXN;
  }
  uint32_t uiRet = CheckRequest(pstParam);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  XJ264ENCODER *ctx = XJ264E_AllocContext(pstParam->MallocFxn, kUserData);
  if (ctx == nullptr) {
    pstParam->LogFxn(kUserData, IXJVIDEO_ALG_LOG_ERROR,
                     "IXJ264E_GetSpsPps : Malloc encoder Context is failed!\n");
    return IXJ264E_ERR_MEMORY;
  }
  // Build logs through the context and rounds sizes with iAlign, so these fields must be filled
  // before it is called.
  ctx->ullUserData = kUserData;
  ctx->iAlign = XJ264E_ALIGN;
  ctx->stParam.LogFxn = pstParam->LogFxn;
  ctx->stParam.iMaxWidth = pstParam->iMaxWidth;
  ctx->stParam.iMaxHeight = pstParam->iMaxHeight;
  // The result is kept rather than returned at once, so both releases below run on failure as
  // well.
  uiRet = Build(ctx, pstParam, pucSpsPps, piLen);
  // The list is empty unless the set-up ran.
  XJ264E_DestroyMM(&ctx->stMM);
  // The memory manager is a member of the context, so its blocks go first and the context last,
  // through the FreeFxn that pairs with the MallocFxn used above.
  XJ264E_FreeContext(ctx, pstParam->FreeFxn, kUserData);
  return uiRet;
}
