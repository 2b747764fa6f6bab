// Translation of a second-video event that the application hands back: the event becomes
// a MEDIA event record (code at byte 0, session at 8, data from 12), what belongs to the
// session is stored, and the record goes to the application's function. Everything here
// runs under the global recursive mutex, on the caller's thread.
#ifndef MEDIA_NOTIFY_TRANSLATE_H
#define MEDIA_NOTIFY_TRANSLATE_H

#include <stdint.h>

#include "media_api.h"
#include "mmv_api.h"

// MEDIA event codes of the translated records.
#define MEDIA_EVT_ERROR_INFO 18u
#define MEDIA_EVT_CODEC_INFO 19u
#define MEDIA_EVT_NET_QUALITY 27u
#define MEDIA_EVT_NET_INFO 28u
#define MEDIA_EVT_FRAMESIZE_CHANGE 30u
#define MEDIA_EVT_REFRESH_VIEW 32u
#define MEDIA_EVT_DECODE_SUCCESS 34u
#define MEDIA_EVT_IDR_REQUEST 35u
#define MEDIA_EVT_RECV_FLOWCTRL_REQ 40u
#define MEDIA_EVT_RECV_FLOWCTRL_IND 41u
#define MEDIA_EVT_REINVITE 43u
#define MEDIA_EVT_SEND_FLOWCTRL 44u
#define MEDIA_EVT_IDR_NORES_COUNT 45u
#define MEDIA_EVT_TMMBR_INFO 46u
#define MEDIA_EVT_CHR 112u
#define MEDIA_EVT_RECV_MULTI_FLOWCTRL 115u
#define MEDIA_EVT_RECV_MULTI_FLOWCTRL_IND 116u

// Size of the CHR block of event 30 and of the receiver's copy.
#define MEDIA_CHR_BLOCK_LEN 440u
// Most entries of a multi-stream flow control record (they end at byte 299).
#define MEDIA_MULTI_FLOWCTRL_MAX 23u

// 1 when the service object or the notification target is missing, else 0.
uint32_t MEDIA_DataCallBackProc(MMV_HANDLE hMmv, uint32_t uiEventId, void *pvParam);
// The main-video twin: main-video events are never translated, so it delivers nothing.
// 1 when the service object or the notification target is missing, else 0.
uint32_t MEDIA_VideoCallBackProc(MMV_HANDLE hMmv, uint32_t uiEventId, void *pvParam);

// The handlers: each fills the zeroed record for the session, or leaves its code 0.
void ProcessVideoFramesizeChange(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessIdrRequest(uint32_t uiEventId, uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessErrorInfo(uint32_t uiEventId, uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessNetQuality(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessNetInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessCodecInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessRefreshView(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessDecodeSuccess(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessSaveSecondVideoRTParam(uint32_t uiSsd, const void *pvParam);
void ProcessRecvFlowCtrl(uint32_t uiEventId, uint32_t uiSsd, const void *pvParam,
                         MEDIA_NOTIFY_INFO *pstInfo);
void ProcessReinvite(uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessSendFlowCtrl(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessNoResIdrCount(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessVideoTmmbrInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessVideoChr(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo);
void ProcessRecvMultiFlowCtrl(uint32_t uiEventId, uint32_t uiSsd, const void *pvParam,
                              MEDIA_NOTIFY_INFO *pstInfo);

#endif
