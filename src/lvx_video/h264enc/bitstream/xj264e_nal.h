/* NAL framing of a slice context: start code, header byte, emulation prevention,
 * the record handed to StreamFxn, prefix units and the temporal layer of P pictures. */
#ifndef XJ264E_NAL_H
#define XJ264E_NAL_H

#include <stdint.h>

#include "xj264e_bs.h"
#include "xj264e_exports.h"
#include "xj264e_frame.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_KEPT_UNITS 8

typedef struct {
  uint8_t *pRbspBuf;
  uint8_t *pNalBuf;
  int32_t iNalBufSize;
  int32_t iCurNalRefIdc;
  int32_t iCurNalType;
  /* With several slice contexts: the units of the band, kept for the hand-over. */
  uint8_t *pKeptBuf;
  int32_t iKeptBufSize;
  int32_t iKeptBytes;
  int32_t iKeptNum;
  tagIXJ264E_NAL astKept[XJ264E_KEPT_UNITS];
} XJ264E_NAL_OUT;

/* A finished unit of the stand-alone SPS/PPS call. */
typedef struct {
  uint8_t *pucData;
  int32_t iSize;
  int32_t iNalType;
  int32_t iNalRefIdc;
} XJ264E_NAL_UNIT;

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* NAL unit types and the nal_ref_idc of parameter sets. */
#define XJ264E_NAL_SLICE 1
#define XJ264E_NAL_SLICE_IDR 5
#define XJ264E_NAL_SEI 6
#define XJ264E_NAL_SPS 7
#define XJ264E_NAL_PPS 8
#define XJ264E_NAL_PREFIX 14
#define XJ264E_NAL_PRIORITY_HIGHEST 3

/* The RBSP buffer and the buffer of the finished unit. */
void XJ264E_InitNal(struct XJ264E_SLICE_CTX *pstCtx);
void XJ264E_StartNal(struct XJ264E_SLICE_CTX *pstCtx, int32_t iNalType, int32_t iNalRefIdc);
/* Frames the unit, hands it to StreamFxn with one slice context; with several, keeps it
 * for the hand-over after the join (parameter sets excepted). *piBits = its bits. */
void XJ264E_EndNal(struct XJ264E_SLICE_CTX *pstCtx, int32_t bSliceUnit, int32_t *piBits);
/* Frames the unit with a 4-byte start code, for the stand-alone SPS/PPS call. */
void XJ264E_EndSpsPpsNal(struct XJ264E_SLICE_CTX *pstCtx, XJ264E_NAL_UNIT *pstUnit);

/* The prefix unit's RBSP (type 14) and its SVC header extension. */
void XJ264E_Prefix_Nal_Unit(XJ264E_BS *pstBs, int32_t bIdr, int32_t iTemporalId,
                            int32_t iNalRefIdc);
void XJ264E_nal_unit_header_svc_extension(XJ264E_BS *pstBs, int32_t bIdr, int32_t iTemporalId);
/* Temporal layer, nal_ref_idc and reference choice of a P picture. */
void XJ264E_CalcTemporalId(FrameStore *pstFrame, int32_t iTemporalLayerNum,
                           int32_t iSmallPFrameNum);

#ifdef __cplusplus
}
#endif

#endif
