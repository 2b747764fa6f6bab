// Until the public header carries them: the protection and run-time request exports.
#pragma once

#include "mmv_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the C entry points through which a caller adjusts a running call instance or a
// library-wide setting. A return of 0 means the request was accepted, which includes requests that
// have no effect. Non-zero codes belong to the single call and share no common table: a null
// handle gives 3 from MMVSetMouseHiddenState but 4 from MMVEnableSrtpInfo.
MMV_API uint32_t MMVSetFecSend(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams);
MMV_API uint32_t MMVSetFecRecv(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams);
MMV_API uint32_t MMVSetARQCaps(MMV_HANDLE hMmv, uint32_t bIsEnableARQ);
MMV_API uint32_t MMVSetHarqCap(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVSetModifyARSMaxBR(MMV_HANDLE hMmv, uint32_t uiReduce);
MMV_API uint32_t MMVSetTmmbrBandwidth(MMV_HANDLE hMmv, uint32_t uiTmmbrBandwidth);
MMV_API uint32_t MMVSetCHRCollectDuration(uint32_t uiDuration);
MMV_API uint32_t MMVSetEnableECPkt(uint32_t uiEnable);
MMV_API uint32_t MMVSendKeyFrame(MMV_HANDLE hMmv);
MMV_API uint32_t MMVSetMouseHiddenState(MMV_HANDLE hMmv, uint32_t uiHidden);
MMV_API uint32_t MMVRecvTmmbr(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVEnableSecsInfo(MMV_HANDLE hMmv, uint8_t ucActualPT,
                                   MMV_SECS_PARAMS *pstSecsParams, uint32_t bIsSend);
MMV_API uint32_t MMVEnableSrtpInfo(MMV_HANDLE hMmv, MMV_SRTP_PARAMS *pstSrtpParams,
                                   uint32_t bIsSend);
MMV_API uint32_t MMVDisableSrtpSend(MMV_HANDLE hMmv);
MMV_API uint32_t MMVDisableSrtpRecv(MMV_HANDLE hMmv);
// The remote port must be below 65535, because the RTCP address is set to the port after it.
MMV_API uint32_t MMVSetRemoteAddr(MMV_HANDLE hMmv, MMV_TRANS_PARAMS *pstTrans);
MMV_API uint32_t MMVSetRecvMultiplexMode(void);
MMV_API uint32_t MMVSetClientKeepAlive(void);
MMV_API uint32_t MMVDoLvxNotify(void *pNotify);

#ifdef __cplusplus
}
#endif
