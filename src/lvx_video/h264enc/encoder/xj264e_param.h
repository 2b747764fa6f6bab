/* The applied create and control parameters of a slice context, their checks and
 * how a pending control reaches every slice context. */
#ifndef XJ264E_PARAM_H
#define XJ264E_PARAM_H

#include <stdint.h>

#include "xj264e_geometry.h"

#include "ixj264e.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bit rates are held in bit/s. */
/* eRcType: a one-second window of planned bits, the VBR mode, an average bit rate. */
enum { XJ264E_RC_TYPE_WINDOW = 0, XJ264E_RC_TYPE_VBR = 1, XJ264E_RC_TYPE_AVERAGE = 2 };

typedef struct {
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iMaxWidthAligned;
  int32_t iMaxHeightAligned;
  int32_t iKeyInterval;
  int32_t iSliceBytes;
  int32_t iThreadNum;
  int32_t iShortTermRefFrmCnt;
  int32_t iLongTermRefFrmCnt;
  int32_t iLongTermRefFrmInterval;
  int32_t eProfile;
  int32_t iLevel;
  int32_t iRefNum;
  int32_t cabac;
  int32_t dct8x8;
  int32_t fmo;
  int32_t iMIR;
  int32_t iSpsReserved; /* always 0; read by the SPS generation */
  float fPeakRatio;
  float fSkipThresh;
  IXJ264E_MALLOC_FXN MallocFxn;
  IXJ264E_FREE_FXN FreeFxn;
  IXJ264E_STREAM_FXN StreamFxn;
  IXJ264E_LOG_FXN LogFxn;
  int32_t quality;
  int32_t iImgWidth;
  int32_t iImgHeight;
  int32_t iImgStride;
  int32_t eRcType;
  int32_t iBitRate;
  int32_t iMaxBitRate;
  float fFrameRate;
  int32_t iHierarchical_flag;
  int32_t svc_extension_flag;
  int32_t temporallayer_num;
  int32_t iSmallPFrame_num;
  int32_t i3PpDiffRatioMode;
  int32_t iDesktopShare;
  int32_t iSkipMode;
  int32_t iMinQP;
  int32_t iMaxQP;
  int32_t bUserQpLimit;
  int32_t isFastEncode;
  int32_t isAdaptQPmax;
  int32_t iFMEThresh;
  int32_t isEnhanceRegion;
} XJ264E_PARAM;

struct XJ264ENCODER;

/* The size checks of the create parameters, shared with the stand-alone SPS/PPS call and
   the pre-analysis object; pszCaller begins each message. */
uint32_t XJ264E_CheckMaxSize(IXJ264E_LOG_FXN pfnLog, uint64_t ullUserData, const char *pszCaller,
                             int32_t iMaxWidth, int32_t iMaxHeight);
/* LogFxn is known to be set. */
uint32_t CheckInitParam(const tagIXJ264E_INIT_PARAM *pstInitParam);
/* The context supplies the create maximum, iRefNum, iShortTermRefFrmCnt and iThreadNum. */
uint32_t CheckCtrlParam(const struct XJ264ENCODER *pstCtx, const tagIXJ264E_CTRL_PARAM *pstCtrl);
void XJ264E_ApplyCtrlParam(struct XJ264ENCODER *pstCtx, const tagIXJ264E_CTRL_PARAM *pstCtrl);
/* Applies the handle's pending control to every slice context. */
void IXJ264E_DoCtrlParam(struct XJ264ENCODER *pstHandle);

#ifdef __cplusplus
}
#endif

#endif
