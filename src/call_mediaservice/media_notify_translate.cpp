// Second-video events handed back by the application, turned into MEDIA event records.
// The parameter block is the video call library's, lent for the raw callback only; the
// handlers read only the words their event carries.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_notify_translate.h"

#include <cstring>

#include "checked_string.h"
#include "media_global.h"
#include "media_service.h"
#include "media_session.h"
#include "xpal_mem.h"

// Turns a second-video event and its parameter block into a fixed-layout record for the
// application's function. MEDIA_DoSecondVideoCallBack takes the global lock and calls
// MEDIA_DataCallBackProc, which maps the handle to a session ID, zeroes a record on its stack and
// picks a handler by event number. The handler checks its input, sets the code through Start and
// writes data at fixed byte offsets; a code still 0 afterwards means nothing is sent. Two handlers
// also store values in the session, one of them without filling a record. Main-video events are
// only logged.
static_assert(sizeof(MEDIA_NOTIFY_INFO) == 312, "the record is 312 bytes on every target");

namespace {

constexpr uint32_t kSecondVideoKind = 2;
constexpr uint32_t kMultiStreamKind = 5;
// The encoder's stream source type that makes ProcessRecvMultiFlowCtrl report kind 5 instead of 2.
constexpr uint32_t kMultiStreamSource = 4;
constexpr size_t kCodecNameAt = 14;
constexpr size_t kCodecNameField = 31;  // 30 characters and a zero
constexpr size_t kIdrTextAt = 14;
// Entry i of a multi-stream record starts at byte 24 + 12 * i, so the last of 23 starts at byte
// 288. Only the first 8 bytes of an entry are written; the other 4 keep the zero of the cleared
// record.
constexpr size_t kMultiEntriesAt = 24;
constexpr size_t kMultiEntryLen = 12;

// Read afresh from the global on each call; null while there is no service object, which callers
// have to check.
CMediaService *Service()
{
  return MediaServiceGlobal()->m_pMediaService;
}

// The index counts 32-bit words, so index 2 reads bytes 8 to 11, while ParamHalf below takes a
// byte offset. Copying with memcpy puts no alignment demand on the block. Neither helper checks
// for null or knows the block's length; both are up to the caller.
uint32_t ParamWord(const void *pvParam, size_t uiIndex)
{
  uint32_t uiValue;
  memcpy(&uiValue, static_cast<const uint8_t *>(pvParam) + uiIndex * 4, sizeof(uiValue));
  return uiValue;
}

uint16_t ParamHalf(const void *pvParam, size_t uiOffset)
{
  uint16_t usValue;
  memcpy(&usValue, static_cast<const uint8_t *>(pvParam) + uiOffset, sizeof(usValue));
  return usValue;
}

// Byte view of the record for the Put helpers. They do no bounds check: offset plus value size
// must stay within the 312 bytes.
uint8_t *Bytes(MEDIA_NOTIFY_INFO *pstInfo)
{
  return reinterpret_cast<uint8_t *>(pstInfo);
}

void Put8(MEDIA_NOTIFY_INFO *pstInfo, size_t uiOffset, uint8_t ucValue)
{
  Bytes(pstInfo)[uiOffset] = ucValue;
}

void Put32(MEDIA_NOTIFY_INFO *pstInfo, size_t uiOffset, uint32_t uiValue)
{
  memcpy(Bytes(pstInfo) + uiOffset, &uiValue, sizeof(uiValue));
}

void Put64(MEDIA_NOTIFY_INFO *pstInfo, size_t uiOffset, uint64_t ulValue)
{
  memcpy(Bytes(pstInfo) + uiOffset, &ulValue, sizeof(ulValue));
}

// Code and session ID of a record about to go out.
void Start(MEDIA_NOTIFY_INFO *pstInfo, uint32_t uiCode, uint32_t uiSsd)
{
  // A nonzero code is what makes MEDIA_DataCallBackProc deliver the record, so checks that are to
  // hold the event back must come before this call.
  pstInfo->uiNotifyType = uiCode;
  pstInfo->u.stEvent.uiSessionId = uiSsd;
}

// Null stands both for a missing service and for an unknown session, so callers that log the two
// apart test Service() first.
CMediaSession *FindSession(uint32_t uiSsd)
{
  CMediaService *pService = Service();
  return pService == nullptr ? nullptr : pService->GetSessionById(uiSsd);
}

// The media kind and a word of the parameter block at 12 and 16 (flow control, counts).
void PutKindAndWord(MEDIA_NOTIFY_INFO *pstInfo, uint32_t uiCode, uint32_t uiSsd,
                    const void *pvParam)
{
  Start(pstInfo, uiCode, uiSsd);
  Put32(pstInfo, 12, kSecondVideoKind);
  // Without a block the word at 16 keeps the zero of the cleared record; ProcessReinvite relies on
  // this.
  if (pvParam != nullptr) {
    Put32(pstInfo, 16, ParamWord(pvParam, 0));
  }
}

// The common checks of the flow-control family: a valid session ID, a known session and,
// where the record needs the first word, a parameter block. True when the record may be
// filled.
bool FlowCtrlSessionReady(uint32_t uiSsd, const void *pvParam, bool bNeedsParam)
{
  if (uiSsd == 0 || Service() == nullptr) {
    MEDIA_LOGE("ulSsd: %u, g_MediaService: %p", uiSsd, static_cast<void *>(Service()));
    return false;
  }
  if (FindSession(uiSsd) == nullptr) {
    MEDIA_LOGE("The Session is not founded !");
    return false;
  }
  if (bNeedsParam && pvParam == nullptr) {
    // The record's rate or count would be made up: nothing goes out.
    MEDIA_LOGE("flow control event of ssd %u without its parameter block", uiSsd);
    return false;
  }
  return true;
}

// The checks of the key-frame and error events: a valid session ID and a known session.
bool IdrSessionReady(uint32_t uiSsd)
{
  if (uiSsd == 0 || Service() == nullptr) {
    MEDIA_LOGE("ulSsd is invalid or g_MediaService is null!");
    return false;
  }
  if (FindSession(uiSsd) == nullptr) {
    MEDIA_LOGE("The Session is not founded");
    return false;
  }
  return true;
}

// The checks of the network events, which do not look the session up.
bool NetParamReady(uint32_t uiSsd, const void *pvParam)
{
  if (uiSsd == 0) {
    MEDIA_LOGE("ulSsd is invalid");
    return false;
  }
  if (pvParam == nullptr) {
    MEDIA_LOGE("pvParam is null!");
    return false;
  }
  return true;
}

// The checks of the codec-info family (ssd and parameter together, then the session).
bool InputSessionReady(uint32_t uiSsd, const void *pvParam, bool bNeedsParam)
{
  // A missing parameter block is refused only when the caller says it reads one;
  // ProcessDecodeSuccess passes false and so accepts null.
  if (uiSsd == 0 || (bNeedsParam && pvParam == nullptr)) {
    MEDIA_LOGE("input error, ssd(%u), param(%p)", uiSsd, pvParam);
    return false;
  }
  if (FindSession(uiSsd) == nullptr) {
    MEDIA_LOGE("The Session is not founded");
    return false;
  }
  return true;
}

}  // namespace

// Needs a nonzero session ID but does not look the session up. A missing block does not stop the
// event: the record then goes out with a size of 0 x 0.
void ProcessVideoFramesizeChange(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (uiSsd == 0) {
    MEDIA_LOGE("ulSsd is invalid");
    return;
  }
  uint32_t uiWidth = 0;
  uint32_t uiHeight = 0;
  if (pvParam == nullptr) {
    MEDIA_LOGE("pTmp is null");
  } else {
    // Width and height are the 16-bit values at bytes 0 and 4 of the block; bytes 2 and 3 are
    // skipped. Each is widened to a 32-bit word in the record, at 12 and 16.
    uiWidth = ParamHalf(pvParam, 0);
    uiHeight = ParamHalf(pvParam, 4);
    MEDIA_LOGI("ssd:%u, isdata:%u, framesize change:%u x %u", uiSsd, 1u, uiWidth, uiHeight);
  }
  Start(pstInfo, MEDIA_EVT_FRAMESIZE_CHANGE, uiSsd);
  Put32(pstInfo, 12, uiWidth);
  Put32(pstInfo, 16, uiHeight);
}

// Three events share one record code and differ in byte 13: 1 for a received request, 0 for a
// reset, and 2 for MMV_NEED_I_FRAME, which is the value left when neither other event matches.
void ProcessIdrRequest(uint32_t uiEventId, uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!IdrSessionReady(uiSsd)) {
    return;
  }
  uint8_t ucKind = 2;  // MMV_NEED_I_FRAME
  if (uiEventId == MMV_IDR_REQUEST_RECEIVED) {
    ucKind = 1;
  } else if (uiEventId == MMV_IDR_REQUEST_RESET) {
    ucKind = 0;
  }
  Start(pstInfo, MEDIA_EVT_IDR_REQUEST, uiSsd);
  Put8(pstInfo, 12, 2);
  Put8(pstInfo, 13, ucKind);
  // Three bytes are copied so that the terminating zero goes along; the text takes bytes 14 to 16.
  memcpy(Bytes(pstInfo) + kIdrTextAt, "12", 3);
}

void ProcessErrorInfo(uint32_t uiEventId, uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!IdrSessionReady(uiSsd)) {
    return;
  }
  Start(pstInfo, MEDIA_EVT_ERROR_INFO, uiSsd);
  Put8(pstInfo, 12, 3);
  // Byte 13 tells the direction: 1 for the send error, 2 for whatever else the dispatcher routes
  // here, which is the receive error.
  if (uiEventId == MMV_ERROR_START_SEND_ERROR) {
    MEDIA_LOGI("MMV_ERROR_START_SEND_ERROR");
    Put8(pstInfo, 13, 1);
  } else {
    MEDIA_LOGI("MMV_ERROR_START_RECV_ERROR");
    Put8(pstInfo, 13, 2);
  }
}

void ProcessNetQuality(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!NetParamReady(uiSsd, pvParam)) {
    return;
  }
  Start(pstInfo, MEDIA_EVT_NET_QUALITY, uiSsd);
  Put8(pstInfo, 12, 0);
  // Only the low byte of the first word fits the field: a word of 0x105 would arrive as 5.
  Put8(pstInfo, 13, static_cast<uint8_t>(ParamWord(pvParam, 0) & 0xFFu));
}

void ProcessNetInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!NetParamReady(uiSsd, pvParam)) {
    return;
  }
  Start(pstInfo, MEDIA_EVT_NET_INFO, uiSsd);
  // The block's words 0, 1 and 2 go to bytes 12, 20 and 24. The word at 16 lies between them and
  // stays 0, so the record is not a straight copy of the block.
  Put32(pstInfo, 12, ParamWord(pvParam, 0));
  Put32(pstInfo, 16, 0);
  Put32(pstInfo, 20, ParamWord(pvParam, 1));
  Put32(pstInfo, 24, ParamWord(pvParam, 2));
}

void ProcessCodecInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!InputSessionReady(uiSsd, pvParam, true)) {
    return;
  }
  const uint32_t uiType = ParamWord(pvParam, 0);
  // Types other than 1 and 2 are reported as 0, so a word of 7 gives 0 and a word of 257 does not
  // shrink to 1 in the cast.
  const uint8_t ucType = (uiType == 1 || uiType == 2) ? static_cast<uint8_t>(uiType) : 0;
  Start(pstInfo, MEDIA_EVT_CODEC_INFO, uiSsd);
  Put8(pstInfo, 12, 3);
  Put8(pstInfo, 13, ucType);
  char *pcName = reinterpret_cast<char *>(Bytes(pstInfo) + kCodecNameAt);
  // The bounded copy reads at most the field's size from the library's block; a name
  // that does not fit leaves the field empty.
  if (strcpy_s(pcName, kCodecNameField, static_cast<const char *>(pvParam) + 4) != 0) {
    // A failed name copy is only logged. Start has already set the code, so the record still goes
    // out with its type.
    MEDIA_LOGE("strcpy_s fail!");
  }
  MEDIA_LOGI("MMV_CODEC_INFO, codec type:%d, code name:%s", static_cast<int>(ucType), pcName);
}

void ProcessRefreshView(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!InputSessionReady(uiSsd, pvParam, true)) {
    return;
  }
  Start(pstInfo, MEDIA_EVT_REFRESH_VIEW, uiSsd);
  Put8(pstInfo, 12, 3);
  // The first word acts as a flag: nonzero gives 1 (add) in byte 13, zero gives 2 (remove), so 0
  // is not used for either case.
  if (ParamWord(pvParam, 0) != 0) {
    MEDIA_LOGI("MMV_NEED_REFRESH_CAMERA_VIEW:ADD");
    Put8(pstInfo, 13, 1);
  } else {
    MEDIA_LOGI("MMV_NEED_REFRESH_CAMERA_VIEW:REMOVE");
    Put8(pstInfo, 13, 2);
  }
}

// The record carries just its code and session ID; the parameter block is not read.
void ProcessDecodeSuccess(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!InputSessionReady(uiSsd, pvParam, false)) {
    return;
  }
  Start(pstInfo, MEDIA_EVT_DECODE_SUCCESS, uiSsd);
}

// Stores the runtime parameters in the session and has no record to fill, so the application is
// not notified of this event.
void ProcessSaveSecondVideoRTParam(uint32_t uiSsd, const void *pvParam)
{
  if (uiSsd == 0) {
    MEDIA_LOGE("ulSsd is invalid !");
    return;
  }
  if (pvParam == nullptr) {
    MEDIA_LOGE("pvParam is null !");
    return;
  }
  CMediaSession *pSession = FindSession(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Session is not founded");
    return;
  }
  pSession->SessionSaveSecondVideoRTParam(pvParam);
}

void ProcessRecvFlowCtrl(uint32_t uiEventId, uint32_t uiSsd, const void *pvParam,
                         MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!FlowCtrlSessionReady(uiSsd, pvParam, true)) {
    return;
  }
  // Request and indication have the same layout, so only the code differs: 40 for the request, 41
  // for the indication.
  PutKindAndWord(pstInfo,
                 uiEventId == MMV_RECV_FLOWCTRL_REQ ? MEDIA_EVT_RECV_FLOWCTRL_REQ
                                                    : MEDIA_EVT_RECV_FLOWCTRL_IND,
                 uiSsd, pvParam);
}

void ProcessReinvite(uint32_t uiSsd, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!FlowCtrlSessionReady(uiSsd, nullptr, false)) {
    return;
  }
  // The null block leaves the word at 16 zero; the record says only which session and media kind
  // are concerned.
  PutKindAndWord(pstInfo, MEDIA_EVT_REINVITE, uiSsd, nullptr);
}

void ProcessSendFlowCtrl(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!FlowCtrlSessionReady(uiSsd, pvParam, true)) {
    return;
  }
  PutKindAndWord(pstInfo, MEDIA_EVT_SEND_FLOWCTRL, uiSsd, pvParam);
}

// The first word of the block, here a count, goes to byte 16 just as in the flow-control records,
// with the same checks.
void ProcessNoResIdrCount(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (!FlowCtrlSessionReady(uiSsd, pvParam, true)) {
    return;
  }
  PutKindAndWord(pstInfo, MEDIA_EVT_IDR_NORES_COUNT, uiSsd, pvParam);
}

// The block's words are reordered: word 1 goes to byte 8, word 2 to byte 12 and word 0 to byte 16.
// The session ID from the handle serves only to find the session that stores the bandwidth.
void ProcessVideoTmmbrInfo(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (uiSsd == 0) {
    MEDIA_LOGE("ulSsd is invalid");
    return;
  }
  if (pvParam == nullptr) {
    MEDIA_LOGE("pvParam is null");
    return;
  }
  // Byte 8 carries the record's own word here, not the session ID.
  Start(pstInfo, MEDIA_EVT_TMMBR_INFO, ParamWord(pvParam, 1));
  Put32(pstInfo, 12, ParamWord(pvParam, 2));
  Put32(pstInfo, 16, ParamWord(pvParam, 0));
  // The record is complete by now, so an unknown session loses only the stored bandwidth; the
  // application is still notified.
  CMediaSession *pSession = FindSession(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Session is not founded");
    return;
  }
  pSession->SessionSaveVideoTmmbrBandWidth(pvParam);
}

// Sends a heap copy of the block, because the block itself is lent only for the raw callback while
// the receiver gets an address. The block must be at least 440 bytes long, as that many are copied
// whatever its content.
void ProcessVideoChr(uint32_t uiSsd, const void *pvParam, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (uiSsd == 0 || pvParam == nullptr) {
    return;
  }
  if (FindSession(uiSsd) == nullptr) {
    MEDIA_LOGE("The Session is not founded\n");
    return;
  }
  void *pCopy = XPAL_MemTypeMallocD(MEDIA_CHR_BLOCK_LEN, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pCopy == nullptr) {
    MEDIA_LOGE("XPAL_MemMalloc error\n");
    return;
  }
  if (memcpy_s(pCopy, MEDIA_CHR_BLOCK_LEN, pvParam, MEDIA_CHR_BLOCK_LEN) != 0) {
    // Only reached on a broken copy; the receiver never sees this block.
    XPAL_MemTypeFreeD(pCopy, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    MEDIA_LOGE("memcpy_s fail!");
    return;
  }
  // From here on the copy belongs with the record: its address is at byte 16 and its length, 440,
  // at byte 24. Nothing in this file frees it after delivery. A return placed after this point
  // would send a half-filled record.
  Start(pstInfo, MEDIA_EVT_CHR, uiSsd);
  Put32(pstInfo, 12, ParamWord(pvParam, 0) != 0 ? 65u : 66u);
  // The address is widened to 64 bits so that the field has the same size on 32-bit and 64-bit
  // targets.
  Put64(pstInfo, 16, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pCopy)));
  Put32(pstInfo, 24, MEDIA_CHR_BLOCK_LEN);
}

void ProcessRecvMultiFlowCtrl(uint32_t uiEventId, uint32_t uiSsd, const void *pvParam,
                              MEDIA_NOTIFY_INFO *pstInfo)
{
  if (uiSsd == 0 || pvParam == nullptr || Service() == nullptr) {
    MEDIA_LOGE("ulSsd: %u, g_MediaService: %p", uiSsd, static_cast<void *>(Service()));
    return;
  }
  CMediaSession *pSession = FindSession(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Session is not founded !");
    return;
  }
  const uint32_t uiCount = ParamWord(pvParam, 0);
  // The count comes from the block and drives the loop below, so it is bounded before use. With
  // the maximum of 23 the last write ends at byte 295, inside the record. A count of 0 is accepted
  // and gives a record without entries.
  if (uiCount > MEDIA_MULTI_FLOWCTRL_MAX) {
    MEDIA_LOGE("tmmbrNum too max [%u] !", uiCount);
    return;
  }
  Start(
      pstInfo,
      uiEventId == MMV_EVENT_38 ? MEDIA_EVT_RECV_MULTI_FLOWCTRL : MEDIA_EVT_RECV_MULTI_FLOWCTRL_IND,
      uiSsd);
  Put32(pstInfo, 12, uiCount);
  MEDIA_LOGD("data operation");
  // Kind 0 goes out when the session has no second-video block; that case is logged but does not
  // hold the record back.
  uint32_t uiKind = 0;
  if (const CMediaVideoParams *pBlock = pSession->GetDataParams()) {
    uiKind = pBlock->m_stEncoder.m_uiStreamSrcType == kMultiStreamSource ? kMultiStreamKind
                                                                         : kSecondVideoKind;
  } else {
    MEDIA_LOGE("Get Datarams fail");
  }
  Put32(pstInfo, 16, uiKind);
  // After the count the block holds pairs of words. For i = 1, words 3 and 4 go to bytes 36 and
  // 40.
  for (uint32_t i = 0; i < uiCount; ++i) {
    const size_t uiAt = kMultiEntriesAt + i * kMultiEntryLen;
    Put32(pstInfo, uiAt, ParamWord(pvParam, 2 * i + 1));
    Put32(pstInfo, uiAt + 4, ParamWord(pvParam, 2 * i + 2));
  }
}

// Returns 1 only when the service or the application's function is missing. Refused and
// unsupported events still give 0, so the result does not tell whether a record was sent.
uint32_t MEDIA_DataCallBackProc(MMV_HANDLE hMmv, uint32_t uiEventId, void *pvParam)
{
  CMediaService *pService = Service();
  // Loaded once, so the pointer tested here is the same one called at the end, even if the global
  // changes in between.
  MEDIA_NOTIFY_FN pfnNotify = g_pfnMEDIACallback.load();
  if (pService == nullptr || pfnNotify == nullptr) {
    MEDIA_LOGE("The g_MediaService or g_pfnMEDIACallback is NULL\n");
    return 1;
  }
  MEDIA_NOTIFY_INFO stInfo;
  // Handlers write only their own fields. The clearing makes the rest of the record zero and sets
  // the code to 0, which means nothing to send.
  memset(&stInfo, 0, sizeof(stInfo));
  // Stays 0 for a null handle. The event still reaches the switch, but each handler refuses
  // session ID 0, so no record results.
  uint32_t uiSsd = 0;
  if (hMmv != nullptr) {
    uiSsd = pService->GetSessionIdByDataHandle(hMmv);
  } else {
    MEDIA_LOGE("The hMMV is NULL");
  }

  switch (uiEventId) {
    case MMV_EVENT_8:
      ProcessVideoFramesizeChange(uiSsd, pvParam, &stInfo);
      break;
    // Known events that are dropped on purpose: the code stays 0 and the default branch's log line
    // is avoided.
    case MMV_EVENT_9:
    case MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW:
      break;
    case MMV_NEED_I_FRAME:
      MEDIA_LOGI("MMV_NEED_I_FRAME, ssD:%u", uiSsd);
      ProcessIdrRequest(uiEventId, uiSsd, &stInfo);
      break;
    case MMV_ERROR_START_SEND_ERROR:
    case MMV_ERROR_START_RECV_ERROR:
      ProcessErrorInfo(uiEventId, uiSsd, &stInfo);
      break;
    case MMV_NET_QUALITY:
      ProcessNetQuality(uiSsd, pvParam, &stInfo);
      break;
    case MMV_NET_INFO:
      ProcessNetInfo(uiSsd, pvParam, &stInfo);
      break;
    case MMV_CODEC_INFO:
      ProcessCodecInfo(uiSsd, pvParam, &stInfo);
      break;
    case MMV_IDR_REQUEST_RECEIVED:
      MEDIA_LOGI("MMV_IDR_REQUEST_RECEIVED, ssD:%u", uiSsd);
      ProcessIdrRequest(uiEventId, uiSsd, &stInfo);
      break;
    case MMV_IDR_REQUEST_RESET:
      MEDIA_LOGI("MMV_IDR_REQUEST_RESET, ssD:%u", uiSsd);
      ProcessIdrRequest(uiEventId, uiSsd, &stInfo);
      break;
    case MMV_NEED_REFRESH_CAMERA_VIEW:
      ProcessRefreshView(uiSsd, pvParam, &stInfo);
      break;
    case MMV_EVENT_19:
      ProcessDecodeSuccess(uiSsd, pvParam, &stInfo);
      break;
    case MMV_RUNTIME_PARAMS:
      ProcessSaveSecondVideoRTParam(uiSsd, pvParam);
      // Leaves directly, as the handler had no record to fill.
      return 0;
    case MMV_RECV_FLOWCTRL_REQ:
      MEDIA_LOGI("MMV_RECV_FLOWCTRL_REQ, ssd:%u", uiSsd);
      ProcessRecvFlowCtrl(uiEventId, uiSsd, pvParam, &stInfo);
      break;
    case MMV_RECV_FLOWCTRL_IND:
      MEDIA_LOGI("MMV_RECV_FLOWCTRL_IND, ssd:%u", uiSsd);
      ProcessRecvFlowCtrl(uiEventId, uiSsd, pvParam, &stInfo);
      break;
    case MMV_RECV_REINVITE_REQ:
      MEDIA_LOGI("MMV_RECV_REINVITE_REQ, ssd:%u", uiSsd);
      ProcessReinvite(uiSsd, &stInfo);
      break;
    case MMV_SEND_FLOWCTRL_REQ:
      MEDIA_LOGI("MMV_SEND_FLOWCTRL_REQ, ssd:%u", uiSsd);
      ProcessSendFlowCtrl(uiSsd, pvParam, &stInfo);
      break;
    case MMV_IDR_NORES_COUNT:
      MEDIA_LOGI("MMV_IDR_NORES_COUNT, ssd:%u", uiSsd);
      ProcessNoResIdrCount(uiSsd, pvParam, &stInfo);
      break;
    case MMV_SENDER_TMMBR:
      ProcessVideoTmmbrInfo(uiSsd, pvParam, &stInfo);
      break;
    case MMV_CHR_REPORT:
      ProcessVideoChr(uiSsd, pvParam, &stInfo);
      break;
    case MMV_EVENT_38:
    case MMV_EVENT_39:
      ProcessRecvMultiFlowCtrl(uiEventId, uiSsd, pvParam, &stInfo);
      break;
    default:
      MEDIA_LOGD("EventId(%u) not support !", uiEventId);
      break;
  }
  // The one place where a record leaves. It lives on this function's stack, so its address is
  // valid only until the application's function returns.
  if (stInfo.uiNotifyType != 0) {
    pfnNotify(g_ulMEDIAUserData.load(), &stInfo);
  }
  return 0;
}

uint32_t MEDIA_VideoCallBackProc(MMV_HANDLE hMmv, uint32_t uiEventId, void *pvParam)
{
  (void)hMmv;
  (void)pvParam;
  if (Service() == nullptr || g_pfnMEDIACallback.load() == nullptr) {
    MEDIA_LOGE("The g_MediaService or g_pfnMEDIACallback is NULL\n");
    return 1;
  }
  MEDIA_LOGD("EventId(%u) not support !", uiEventId);
  return 0;
}

extern "C" {

// Entry point for the application to hand an event back. The lock is held while the application's
// function runs, and as it is recursive, that function may call locking exports on the same
// thread. The block must still be valid, so the call has to come before the raw callback returns.
MEDIA_API uint32_t MEDIA_DoSecondVideoCallBack(uint64_t ulHandle, uint32_t uiEventId, void *pParam)
{
  MEDIA_GLOBAL_LOCK();
  // The handle travels as the raw record's 64-bit word; it is a pointer of this process.
  MMV_HANDLE hMmv = reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(ulHandle));
  // These three events are passed on without the info line; the rest are logged with handle and
  // number.
  if (uiEventId != MMV_NET_QUALITY && uiEventId != MMV_NET_INFO &&
      uiEventId != MMV_RUNTIME_PARAMS) {
    MEDIA_LOGI("handle:%p, event:%u", hMmv, uiEventId);
  }
  MEDIA_DataCallBackProc(hMmv, uiEventId, pParam);
  // The translation's own result is not passed on: the caller gets MEDIA_OK even when no service
  // or notification target exists.
  return MEDIA_OK;
}

}  // extern "C"
