/* The software H.264 encoder: handles, control parameters, one I420 picture per
 * encode call, NAL units through the caller's stream callback. Every byte of memory
 * comes from MallocFxn, every diagnostic goes to LogFxn. Functions return 0 or an
 * IXJ264E_ERR_ code. */
#ifndef IXJ264E_H
#define IXJ264E_H

#include <assert.h>
#include <stdint.h>

#if defined(__GNUC__)
#define IXJ264E_EXPORT __attribute__((visibility("default")))
#else
#define IXJ264E_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define IXJ264E_OK 0x00000000u
#define IXJ264E_ERR_ARG 0xF0101000u /* null argument, bad command or in-args, small buffer */
#define IXJ264E_ERR_NULL_HANDLE 0xF0101001u
#define IXJ264E_ERR_STATE 0xF0101002u     /* handle does not admit the call */
#define IXJ264E_ERR_NOT_READY 0xF0101003u /* no parameters applied yet */
#define IXJ264E_ERR_MEMORY 0xF0102000u    /* allocation or copy failure */
#define IXJ264E_ERR_MAX_WIDTH 0xF0102003u
#define IXJ264E_ERR_MAX_HEIGHT 0xF0102004u
#define IXJ264E_ERR_KEY_INTERVAL 0xF0102005u
#define IXJ264E_ERR_SLICE_BYTES 0xF0102006u
#define IXJ264E_ERR_PROFILE 0xF0102007u
#define IXJ264E_ERR_REF_NUM 0xF0102008u
#define IXJ264E_ERR_CABAC 0xF0102009u
#define IXJ264E_ERR_DCT8X8 0xF010200Au
#define IXJ264E_ERR_PEAK_RATIO 0xF010200Cu
#define IXJ264E_ERR_MALLOC_FXN 0xF010200Eu
#define IXJ264E_ERR_FREE_FXN 0xF010200Fu
#define IXJ264E_ERR_STREAM_FXN 0xF0102010u
#define IXJ264E_ERR_LOG_FXN 0xF0102011u
#define IXJ264E_ERR_RC_TYPE 0xF0102012u
#define IXJ264E_ERR_MIR 0xF0102013u
#define IXJ264E_ERR_HIERARCHICAL 0xF0102014u
#define IXJ264E_ERR_SVC 0xF0102015u
#define IXJ264E_ERR_LAYER 0xF0102016u
#define IXJ264E_ERR_DESKTOP_SHARE 0xF0102017u
#define IXJ264E_ERR_SKIP_MODE 0xF0102018u
#define IXJ264E_ERR_QP 0xF0102019u
#define IXJ264E_ERR_FAST_ENCODE 0xF010201Au
#define IXJ264E_ERR_THREAD_NUM 0xF010201Bu
#define IXJ264E_ERR_QUALITY 0xF0103000u
#define IXJ264E_ERR_IMG_WIDTH 0xF0103001u
#define IXJ264E_ERR_IMG_HEIGHT 0xF0103002u
#define IXJ264E_ERR_IMG_STRIDE 0xF0103003u
#define IXJ264E_ERR_BIT_RATE 0xF0103004u
#define IXJ264E_ERR_MAX_BIT_RATE 0xF0103005u
#define IXJ264E_ERR_FRAME_RATE 0xF0103006u
#define IXJ264E_ERR_SWITCH 0xF0103007u /* isAdaptQPmax or isEnhanceRegion */
#define IXJ264E_ERR_FME_THRESH 0xF0103008u
#define IXJ264E_ERR_PLANE 0xF0104000u
#define IXJ264E_ERR_ROI_NUM 0xF0104001u

/* IXJ264E_Control commands. */
#define IXJ264E_CMD_SET 0
#define IXJ264E_CMD_GET 1

/* Picture types of the out-args. */
#define IXJ264E_FRAME_P 0
#define IXJ264E_FRAME_IDR 3

typedef enum tagIXJVIDEO_ALG_LOG_LEVEL {
  IXJVIDEO_ALG_LOG_ERROR = 0,
  IXJVIDEO_ALG_LOG_WARNING = 1,
  IXJVIDEO_ALG_LOG_INFO = 2,
  IXJVIDEO_ALG_LOG_DEBUG = 3
} tagIXJVIDEO_ALG_LOG_LEVEL;

typedef void *IXJ264E_HANDLE;

/* One NAL unit handed to StreamFxn; record and bytes are valid during the call only. */
typedef struct tagIXJ264E_NAL {
  uint8_t *pucData;       /* start code, header byte, payload */
  int32_t iSize;          /* bytes */
  int32_t iNalType;       /* nal_unit_type */
  int32_t iNalRefIdc;     /* nal_ref_idc */
  uint64_t ullFrameCount; /* pictures coded since the last full re-initialisation */
  int32_t bFirstSlice;    /* first slice of a picture, or SEI, SPS, PPS */
  int32_t bLastMb;        /* ends with the picture's last macroblock, or SEI, SPS, PPS */
} tagIXJ264E_NAL;

/* Callbacks; the caller's user data comes first. */
typedef void *(*IXJ264E_MALLOC_FXN)(uint64_t ullUserData, uint32_t uiSize);
typedef void (*IXJ264E_FREE_FXN)(uint64_t ullUserData, void *pBlock);
typedef void (*IXJ264E_LOG_FXN)(uint64_t ullUserData, int32_t iLevel, const char *pszFormat, ...);
typedef void (*IXJ264E_STREAM_FXN)(uint64_t ullUserData, int32_t iSliceIdx, tagIXJ264E_NAL *pstNal);

typedef struct tagIXJ264E_INIT_PARAM {
  uint64_t ullUserData;
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iRefNum;
  IXJ264E_MALLOC_FXN MallocFxn;
  IXJ264E_FREE_FXN FreeFxn;
  IXJ264E_LOG_FXN LogFxn;
  IXJ264E_STREAM_FXN StreamFxn;
  int32_t iThreadNum;
  int32_t iShortTermRefFrmCnt;
  int32_t iLongTermRefFrmCnt;
  int32_t iLongTermRefFrmInterval;
} tagIXJ264E_INIT_PARAM;

typedef struct tagIXJ264E_CTRL_PARAM {
  int32_t quality;
  int32_t iImgWidth;
  int32_t iImgHeight;
  int32_t iImgStride;
  int32_t iBitRate;    /* kbit/s (bit/s when read back) */
  int32_t iMaxBitRate; /* kbit/s (bit/s when read back) */
  float fFrameRate;
  int32_t iKeyInterval;
  int32_t iSliceBytes;
  int32_t eProfile;
  int32_t eRcType;
  int32_t cabac;
  int32_t dct8x8;
  int32_t fmo;
  int32_t iMIR;
  float fPeakRatio;
  float fSkipThresh;
  int32_t iHierarchical_flag;
  int32_t svc_extension_flag;
  int32_t temporallayer_num;
  int32_t iSmallPFrame_num;
  int32_t i3PpDiffRatioMode;
  int32_t iDesktopShare;
  int32_t iSkipMode;
  int32_t iMinQP;
  int32_t iMaxQP;
  int32_t isFastEncode;
  int32_t isAdaptQPmax;
  int32_t iFMEThresh;
  int32_t isEnhanceRegion;
} tagIXJ264E_CTRL_PARAM;

/* A region of interest; accepted, not used for coding. */
typedef struct tagIXJ264E_ROI {
  int32_t aiWord[16];
} tagIXJ264E_ROI;

#define IXJ264E_MAX_ROI 5
#define IXJ264E_LTR_IDX_NUM 32

typedef struct tagIXJ264E_IN_ARGS {
  const uint8_t *pY;
  const uint8_t *pU; /* chroma planes: half width, half height, stride iImgStride / 2 */
  const uint8_t *pV;
  int32_t bForceIdr;
  uint32_t uiROINum;
  tagIXJ264E_ROI astROI[IXJ264E_MAX_ROI];
  int32_t bCurFrmMarkLTR;
  int32_t bCurFrmUseLTR;
  int32_t
      iLTRFIdxArray[IXJ264E_LTR_IDX_NUM]; /* [0]: POC of the long-term picture wanted, -1 none */
} tagIXJ264E_IN_ARGS;

typedef struct tagIXJ264E_OUT_ARGS {
  uint64_t ullUserData;
  int32_t eFrmType;
  int32_t iStreamLen;
  int32_t iLTRFIdx;
  int32_t bIsLongTerm;
  int32_t bUsedLongTerm;
  double dIntraRatio;
  double dMotionLevel;
  uint8_t *pRecY;
  uint8_t *pRecC; /* interleaved CbCr */
  int32_t iRecStrideY;
  int32_t iRecStrideC;
} tagIXJ264E_OUT_ARGS;

typedef struct tagIXJ264E_SPSPPS_PARAM {
  int32_t eProfile;
  int32_t level_id;
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iRefNum;
  int32_t cabac;
  IXJ264E_MALLOC_FXN MallocFxn;
  IXJ264E_FREE_FXN FreeFxn;
  IXJ264E_LOG_FXN LogFxn;
} tagIXJ264E_SPSPPS_PARAM;

/* Room the caller gives IXJ264E_GetSpsPps. */
#define IXJ264E_SPSPPS_BUF_SIZE 256

typedef struct tagIXJ264E_VERSION {
  char CodecVersion[48];
  char ReleaseTime[28];
  uint32_t uiCompileVersion;
} tagIXJ264E_VERSION;
static_assert(sizeof(tagIXJ264E_VERSION) == 80, "version block");

IXJ264E_EXPORT uint32_t IXJ264E_Create(IXJ264E_HANDLE *phHandle,
                                       const tagIXJ264E_INIT_PARAM *pstInitParam);
IXJ264E_EXPORT uint32_t IXJ264E_Control(IXJ264E_HANDLE hHandle, int32_t iCmd,
                                        tagIXJ264E_CTRL_PARAM *pstCtrlParam);
IXJ264E_EXPORT uint32_t IXJ264E_Encode(IXJ264E_HANDLE hHandle, const tagIXJ264E_IN_ARGS *pstInArgs,
                                       tagIXJ264E_OUT_ARGS *pstOutArgs);
IXJ264E_EXPORT uint32_t IXJ264E_GetSpsPps(const tagIXJ264E_SPSPPS_PARAM *pstParam,
                                          uint8_t *pucSpsPps, int32_t *piLen);
IXJ264E_EXPORT uint32_t IXJ264E_Delete(IXJ264E_HANDLE hHandle);
IXJ264E_EXPORT uint32_t IXJ264E_GetVersion(tagIXJ264E_VERSION *pstVersion);
IXJ264E_EXPORT uint32_t IXJ264E_GetLongIndex(IXJ264E_HANDLE hHandle, int32_t *piLongIdx);

/* The picture analysis on its own: each picture scored against the previous one. */
typedef void *IXJ264PREA_HANDLE;

typedef struct tagIXJ264PREA_INIT_PARAM {
  uint64_t ullUserData;
  int32_t iMaxWidth; /* even, at least 64 */
  int32_t iMaxHeight;
  IXJ264E_MALLOC_FXN MallocFxn;
  IXJ264E_FREE_FXN FreeFxn;
  IXJ264E_LOG_FXN LogFxn;
} tagIXJ264PREA_INIT_PARAM;

typedef struct tagIXJ264PREA_IN_ARGS {
  const uint8_t *pY; /* I420 of iMaxWidth x iMaxHeight, luma stride iMaxWidth */
  const uint8_t *pU;
  const uint8_t *pV;
  int32_t isIdr;
} tagIXJ264PREA_IN_ARGS;

IXJ264E_EXPORT uint32_t IXJ264PreA_Create(IXJ264PREA_HANDLE *phHandle,
                                          const tagIXJ264PREA_INIT_PARAM *pstInitParam);
/* adOut: the share of blocks cheaper as intra, and the motion level. */
IXJ264E_EXPORT uint32_t IXJ264_PreAnalyse(IXJ264PREA_HANDLE hHandle,
                                          const tagIXJ264PREA_IN_ARGS *pstInArgs, double adOut[2]);
IXJ264E_EXPORT uint32_t IXJ264PreA_Delete(IXJ264PREA_HANDLE hHandle);

/* Picture quality of a reconstruction against its source: two I420 pictures of the same
 * size, chroma strides half iStride. adPsnr gets Y, U, V and the whole picture, 100 dB
 * for no error or no samples. */
IXJ264E_EXPORT void CalculateMBPSNRFunc(const uint8_t *const apPic1[3],
                                        const uint8_t *const apPic2[3], int32_t iWidth,
                                        int32_t iHeight, int32_t iStride, double adPsnr[4]);

#ifdef __cplusplus
}
#endif

#endif
