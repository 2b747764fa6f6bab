// The message thread "MediaMainProcess": the service's records on the bus, the sends,
// the answer and the post-a-worker hook, the handler of the video MID and the
// thread's life from attaching "keb_media" to destroying it.
#define MEDIA_LOG_SOURCE "MediaServiceImpl"
#include "media_msg.h"

#include <sys/prctl.h>

#include <algorithm>

#include <cstring>

#include "checked_string.h"
#include "media_bind.h"
#include "media_global.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_string.h"
#include "xpal_thread.h"

pthread_t g_stMainMediaThread = 0;
std::atomic<uint8_t> g_bMainMediaRun{0};
std::atomic<uint32_t> g_uiMainMediaPhase{MEDIA_MSG_THREAD_ENDED};
std::atomic<uint8_t> g_bMainMediaVideoRun{0};

namespace {

constexpr uint32_t kMediaMsgFail = 0xFFFFFFFFu;

// Set on a module's thread when its exit message has been dispatched.
thread_local bool t_bMediaMsgExit = false;

const char *MediaMsgName(const char *pszName)
{
  return pszName != nullptr ? pszName : "";
}

// The record's length for a body of n bytes, or 0 (logged) when it would exceed
// the largest message; counted wide, so no length wraps past the limit.
uint32_t MediaMsgTotalLen(uint32_t ulBodyLen)
{
  uint64_t ullTotal = static_cast<uint64_t>(ulBodyLen) + sizeof(MediaMsgRecord);
  if (ullTotal > MEDIA_MSG_MAX_LEN) {
    MEDIA_LOGE("msg size err(%u too large)",
               static_cast<uint32_t>(ullTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : ullTotal));
    return 0;
  }
  return static_cast<uint32_t>(ullTotal);
}

// A zeroed buffer of the largest message holding the record and its body, or null
// when none could be allocated.
unsigned char *MediaMsgBuild(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1,
                             uint32_t ulParam2, uint32_t ulParam3, const void *pBody,
                             uint32_t ulBodyLen)
{
  auto *pucBuf = static_cast<unsigned char *>(
      XPAL_MemTypeMallocD(MEDIA_MSG_MAX_LEN, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pucBuf == nullptr) {
    return nullptr;
  }
  (void)memset_s(pucBuf, MEDIA_MSG_MAX_LEN, 0, MEDIA_MSG_MAX_LEN);
  MediaMsgRecord stRecord{};
  stRecord.ulMsgID = ulMsgID;
  stRecord.ulValue = ulValue;
  stRecord.ulTag1 = 1;
  stRecord.ulLen1 = 4;
  stRecord.ulParam1 = ulParam1;
  stRecord.ulTag2 = 2;
  stRecord.ulLen2 = 4;
  stRecord.ulParam2 = ulParam2;
  stRecord.ulTag3 = 3;
  stRecord.ulLen3 = 4;
  stRecord.ulParam3 = ulParam3;
  stRecord.ulTagBody = 4;
  stRecord.ulBodyLen = ulBodyLen;
  std::memcpy(pucBuf, &stRecord, sizeof(stRecord));
  if (ulBodyLen != 0 &&
      memcpy_s(pucBuf + sizeof(stRecord), MEDIA_MSG_MAX_BODY, pBody, ulBodyLen) != 0) {
    MEDIA_LOGE("mem cpy fail!");
  }
  return pucBuf;
}

void MediaMsgFree(unsigned char *pucBuf)
{
  (void)XPAL_MemTypeFreeD(pucBuf, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

// Which send a record is made for: the asynchronous send and the answer take a null
// body as empty whatever the length says, the synchronous send takes the length as
// given; the answer logs no allocation failure.
enum class MediaMsgKind { kAsync, kSync, kResponse };

// The record of one message and its length, or null with the result of the send:
// 0xFFFFFFFF too large, 1 no buffer.
unsigned char *MediaMsgMake(MediaMsgKind eKind, uint32_t ulMsgID, uint32_t ulValue,
                            uint32_t ulParam1, uint32_t ulParam2, uint32_t ulParam3,
                            const void *pBody, uint32_t ulBodyLen, uint32_t *pulTotal,
                            uint32_t *pulFail)
{
  if (pBody == nullptr && eKind != MediaMsgKind::kSync) {
    ulBodyLen = 0;
  }
  *pulTotal = MediaMsgTotalLen(ulBodyLen);
  if (*pulTotal == 0) {
    *pulFail = kMediaMsgFail;
    return nullptr;
  }
  unsigned char *pucBuf =
      MediaMsgBuild(ulMsgID, ulValue, ulParam1, ulParam2, ulParam3, pBody, ulBodyLen);
  if (pucBuf == nullptr) {
    if (eKind != MediaMsgKind::kResponse) {
      MEDIA_LOGE("XPAL_MemMalloc fail!! size(%d)", static_cast<int>(MEDIA_MSG_MAX_LEN));
    }
    *pulFail = 1;
  }
  return pucBuf;
}

uint32_t MediaMsgRegisterMids(const char *pszModule)
{
  uint32_t ulRet = XPAL_MSG_RegisterMIDByName(pszModule, MEDIA_MID_SERVICE, MediaServiceMsgProc);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_RegisterMIDByName err(service)");
    return ulRet;
  }
  ulRet = XPAL_MSG_RegisterMIDByName(pszModule, MEDIA_MID_VIDEO, ProcessXPALMsg);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_RegisterMIDByName err(video)");
  }
  return ulRet;
}

// Unregisters MID 2, then MID 1 when asked, then MID 0, stopping at the first
// failure.
uint32_t MediaMsgUnRegisterMids(const char *pszModule, bool bAudio)
{
  uint32_t ulRet = XPAL_MSG_UnRegMIDByName(pszModule, MEDIA_MID_VIDEO);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_UnRegMIDByName err(video)");
    return ulRet;
  }
  MEDIA_LOGD("XPAL_MSG_UnRegMIDByName ok(video)");
  if (bAudio) {
    ulRet = XPAL_MSG_UnRegMIDByName(pszModule, MEDIA_MID_AUDIO);
    if (ulRet != 0) {
      MEDIA_LOGE("XPAL_MSG_UnRegMIDByName err(audio)");
      return ulRet;
    }
    MEDIA_LOGD("XPAL_MSG_UnRegMIDByName ok(audio)");
  }
  ulRet = XPAL_MSG_UnRegMIDByName(pszModule, MEDIA_MID_SERVICE);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_UnRegMIDByName err(service)");
    return ulRet;
  }
  MEDIA_LOGD("XPAL_MSG_UnRegMIDByName ok(service)");
  return 0;
}

// One module's thread: attach, register, dispatch until the stop or a bus failure,
// unregister, destroy. Returns the thread's end code.
struct MediaMsgThreadModule {
  const char *pszModule;
  const char *pszThreadName;
  std::atomic<uint8_t> *pRun;
  uint32_t (*pfnRegister)();
  uint32_t (*pfnUnRegister)();
  bool bMain;  // "keb_media": started and stopped by CMediaMsg, whose logs name it
};

uintptr_t MediaMsgThreadBody(const MediaMsgThreadModule &stModule)
{
  (void)prctl(PR_SET_NAME, stModule.pszThreadName, 0, 0, 0);
  uint32_t ulRet = XPAL_MSG_Init(stModule.pszModule, 0xFFFF, 1024);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_Init err:%u", ulRet);
    return kMediaMsgFail;
  }
  MEDIA_LOGI("XPAL_MSG_Init ok");
  ulRet = stModule.pfnRegister();
  if (ulRet != 0) {
    if (stModule.bMain) {
      MEDIA_LOGE("RegisterMsgProc err:%d", static_cast<int>(ulRet));
    } else {
      MEDIA_LOGE("RegisterMainVideoMsgProc err:%d", static_cast<int>(ulRet));
    }
    (void)XPAL_MSG_DestroyByName(stModule.pszModule);
    return kMediaMsgFail;
  }
  if (stModule.bMain) {
    MEDIA_LOGD("RegisterMsgProc ok");
  } else {
    MEDIA_LOGD("RegisterMainVideoMsgProc ok");
  }
  stModule.pRun->store(1);
  uint32_t uiStarting = MEDIA_MSG_THREAD_STARTING;
  if (stModule.bMain &&
      !g_uiMainMediaPhase.compare_exchange_strong(uiStarting, MEDIA_MSG_THREAD_SERVING)) {
    // Stopped while attaching: the stop waits for this thread and sends nothing.
    stModule.pRun->store(0);
    (void)stModule.pfnUnRegister();
    (void)XPAL_MSG_DestroyByName(stModule.pszModule);
    MEDIA_LOGD("Leave");
    return 0;
  }
  t_bMediaMsgExit = false;
  for (;;) {
    // Once the run flag is cleared only what is already queued is taken: what was
    // posted before the exit message is handled, the exit message ends the loop,
    // and an empty queue ends it when no exit message could be sent.
    bool bRunning = (stModule.pRun->load() & 1u) != 0;
    ulRet = XPAL_MSG_GetAndDispatchByName(stModule.pszModule, bRunning ? 0 : 1);
    if (ulRet == 0) {
      if (t_bMediaMsgExit) {
        break;
      }
      continue;
    }
    if (ulRet == XPAL_MSG_ERR_NO_MSG) {
      if (!bRunning) {
        break;
      }
      continue;
    }
    int iErr = XPAL_GetLastErr();
    MEDIA_LOGE("XPAL_MSG_GetAndDispatchByName fail: 0x%x, Error code=%d, Error str = %s", ulRet,
               iErr, XPAL_StrError(iErr));
    if (ulRet != kMediaMsgFail) {
      stModule.pRun->store(0);
      break;
    }
  }
  (void)stModule.pfnUnRegister();
  (void)XPAL_MSG_DestroyByName(stModule.pszModule);
  MEDIA_LOGD("Leave");
  return 0;
}

// A message reaches the video handler only from the module it was sent to: every
// message of the service is sent by the service to itself, and the bus gives a
// module name to one process only, so a record from elsewhere (whose worker address
// would be run) is dropped. The record's lengths are checked against the view.
struct MediaMsgNames {
  char szSender[XPAL_MSG_NAME_LEN + 1] = {0};
  char szReceiver[XPAL_MSG_NAME_LEN + 1] = {0};
};

bool MediaMsgSentToItself(const XpalMsgCtxt *pstMsg, MediaMsgNames *pstNames)
{
  std::memcpy(pstNames->szSender, pstMsg->szSender, XPAL_MSG_NAME_LEN);
  std::memcpy(pstNames->szReceiver, pstMsg->szReceiver, XPAL_MSG_NAME_LEN);
  return XPAL_StrCmp(pstNames->szSender, pstNames->szReceiver) == 0;
}

bool MediaMsgFromSelf(XpalMsgCtxt *pstMsg, MediaMsgRecord *pstRecord)
{
  MediaMsgNames stNames;
  if (!MediaMsgSentToItself(pstMsg, &stNames)) {
    MEDIA_LOGE("msg from [%s] to [%s] refused", stNames.szSender, stNames.szReceiver);
    return false;
  }
  if (pstMsg->uiTotalLen < sizeof(MediaMsgRecord)) {
    MEDIA_LOGE("msg size err(%u too small)", pstMsg->uiTotalLen);
    return false;
  }
  std::memcpy(pstRecord, MediaMsgRecordOf(pstMsg), sizeof(*pstRecord));
  if (pstRecord->ulBodyLen > pstMsg->uiTotalLen - sizeof(MediaMsgRecord)) {
    MEDIA_LOGE("msg body err(%u of %u)", pstRecord->ulBodyLen, pstMsg->uiTotalLen);
    return false;
  }
  return true;
}

uint64_t MediaMsgReadU64(const unsigned char *pucFrom)
{
  uint64_t ullValue = 0;
  std::memcpy(&ullValue, pucFrom, sizeof(ullValue));
  return ullValue;
}

void MediaMsgRunWorker(const MediaMsgRecord &stRecord, unsigned char *pucBody)
{
  if (stRecord.ulBodyLen < 2 * sizeof(uint64_t)) {
    MEDIA_LOGE("msg body err(%u of %u)", stRecord.ulBodyLen,
               static_cast<uint32_t>(2 * sizeof(uint64_t)));
    return;
  }
  auto pfnWorker =
      reinterpret_cast<MediaAsynFunc>(static_cast<uintptr_t>(MediaMsgReadU64(pucBody)));
  if (pfnWorker == nullptr) {
    MEDIA_LOGE("video pfnAsynFuncHandle is null!");
    return;
  }
  pfnWorker(stRecord.ulParam2, stRecord.ulParam3, pucBody + sizeof(uint64_t));
}

void MediaMsgVideoControl(XpalMsgCtxt *pstMsg, const MediaMsgRecord &stRecord,
                          const unsigned char *pucBody)
{
  if (stRecord.ulBodyLen < sizeof(uint64_t)) {
    MEDIA_LOGE("msg body err(%u of %u)", stRecord.ulBodyLen,
               static_cast<uint32_t>(sizeof(uint64_t)));
    return;
  }
  auto hMmv = reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(MediaMsgReadU64(pucBody)));
  uint32_t ulResult = 0;
  if (auto pfnControl = MEDIA_MMV(MMVVideoControl)) {
    ulResult = pfnControl(hMmv, stRecord.ulParam2);
    if (ulResult != 0) {
      MEDIA_LOGE("%s return failed.[%u].", "MMVVideoControl", ulResult);
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVVideoControl");
  }
  MediaMsgSendResp(pstMsg, 0, ulResult, 0, 0, 0, nullptr, 0, MEDIA_MSG_RESP_FLAGS);
}

void MediaMsgDoLvxNotify(unsigned char *pucBody)
{
  MEDIA_LOGD("VIDEO MSG: MEDIA_MSG_VIDEO_DO_LVX_NTF enter");
  if (auto pfnNotify = MEDIA_MMV(MMVDoLvxNotify)) {
    uint32_t ulRet = pfnNotify(pucBody);
    if (ulRet != 0) {
      MEDIA_LOGE("MMVDoLvxNotify Error, mmvRet: %u", ulRet);
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVDoLvxNotify");
  }
  MEDIA_LOGD("VIDEO MSG: MEDIA_MSG_VIDEO_DO_LVX_NTF leave");
}

}  // namespace

uint32_t MediaMsgAsynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                          uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                          const char *pcSrcModule, uint32_t ulSrcMid, const char *pcDstModule,
                          uint32_t ulDstMid, uint32_t ulPriority)
{
  uint32_t ulTotal = 0;
  uint32_t ulFail = 0;
  unsigned char *pucBuf = MediaMsgMake(MediaMsgKind::kAsync, ulMsgID, ulValue, ulParam1, ulParam2,
                                       ulParam3, pBody, ulBodyLen, &ulTotal, &ulFail);
  if (pucBuf == nullptr) {
    return ulFail;
  }
  MEDIA_LOGD(
      "XPAL_MSG_AsynSend ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] to [%s], "
      "from id [%u] to [%u]",
      ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3, MediaMsgName(pcSrcModule),
      MediaMsgName(pcDstModule), ulSrcMid, ulDstMid);
  uint32_t ulRet =
      XPAL_MSG_AsynSend(pucBuf, ulTotal, pcSrcModule, ulSrcMid, pcDstModule, ulDstMid, ulPriority);
  if (ulRet != 0) {
    int iErr = XPAL_GetLastErr();
    MEDIA_LOGE("ulResult : %08x, system errno is %d: %s", ulRet, iErr, XPAL_StrError(iErr));
  }
  MediaMsgFree(pucBuf);
  return ulRet;
}

uint32_t MediaMsgSynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                         uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                         const char *pcSrcModule, uint32_t ulSrcMid, const char *pcDstModule,
                         uint32_t ulDstMid, uint32_t ulTimeoutMs, XpalMsgCtxt **ppstRespMsg)
{
  if (ppstRespMsg == nullptr) {
    MEDIA_LOGE("pstRespMsg is NULL.");
    return 1;
  }
  *ppstRespMsg = nullptr;
  uint32_t ulTotal = 0;
  uint32_t ulFail = 0;
  unsigned char *pucBuf = MediaMsgMake(MediaMsgKind::kSync, ulMsgID, ulValue, ulParam1, ulParam2,
                                       ulParam3, pBody, ulBodyLen, &ulTotal, &ulFail);
  if (pucBuf == nullptr) {
    return ulFail;
  }
  if (pcSrcModule != nullptr && pcDstModule != nullptr &&
      XPAL_StrCmp(pcSrcModule, pcDstModule) == 0) {
    MEDIA_LOGW(
        "[%s] sends msg to itself using SynSend, this may cause problem, use AsynSend "
        "insteed",
        pcSrcModule);
  }
  MEDIA_LOGD(
      "XPAL_MSG_SynSend ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] to [%s], "
      "from id [%u] to [%u]",
      ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3, MediaMsgName(pcSrcModule),
      MediaMsgName(pcDstModule), ulSrcMid, ulDstMid);
  uint32_t ulRet = XPAL_MSG_SynSend(pucBuf, ulTotal, pcSrcModule, ulSrcMid, pcDstModule, ulDstMid,
                                    ulTimeoutMs, ppstRespMsg);
  if (ulRet != 0) {
    int iErr = XPAL_GetLastErr();
    MEDIA_LOGE(
        "XPAL_MSG_SynSend error:%#x, errno:%d[%s], ulMsgID = 0x%08x[%u], ulParam123 = "
        "[%u, %u, %u], from [%s] to [%s], from id [%u] to [%u]",
        ulRet, iErr, XPAL_StrError(iErr), ulMsgID, ulMsgID, ulParam1, ulParam2, ulParam3,
        MediaMsgName(pcSrcModule), MediaMsgName(pcDstModule), ulSrcMid, ulDstMid);
    if (*ppstRespMsg != nullptr) {
      (void)XPAL_MSG_SynRespFree(*ppstRespMsg);
      *ppstRespMsg = nullptr;
    }
  }
  MediaMsgFree(pucBuf);
  if (*ppstRespMsg == nullptr) {
    MEDIA_LOGE("pstRespMsg is NULL.");
    return 1;
  }
  return 0;
}

void MediaMsgSendResp(XpalMsgCtxt *pstMsg, uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1,
                      uint32_t ulParam2, uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                      uint32_t ulFlags)
{
  uint32_t ulTotal = 0;
  uint32_t ulFail = 0;
  unsigned char *pucBuf = MediaMsgMake(MediaMsgKind::kResponse, ulMsgID, ulValue, ulParam1,
                                       ulParam2, ulParam3, pBody, ulBodyLen, &ulTotal, &ulFail);
  if (pucBuf == nullptr) {
    return;
  }
  uint32_t ulRet = XPAL_MSG_SendResp(pstMsg, pucBuf, ulTotal, ulFlags);
  if (ulRet != 0) {
    MEDIA_LOGE("XPAL_MSG_SendResp error:%#x", ulRet);
  }
  MediaMsgFree(pucBuf);
}

uint32_t MediaMsgSynRespFree(XpalMsgCtxt *pstRespMsg)
{
  return XPAL_MSG_SynRespFree(pstRespMsg);
}

uint32_t MediaSendAsynMsgToSelfCallBack(uint32_t ulMsgID, MediaAsynFunc pfnWorker,
                                        uint32_t ulParam2, uint32_t ulParam3, const void *pBlock,
                                        uint32_t ulBlockLen, uint32_t ulRecvMid)
{
  // The worker record: its address, the block, eight zero bytes. A block that
  // cannot fit is refused before anything is allocated.
  constexpr uint32_t kFrame = 2 * sizeof(uint64_t);
  if (ulBlockLen > MEDIA_MSG_MAX_BODY - kFrame) {
    (void)MediaMsgTotalLen(static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(ulBlockLen) + kFrame, 0xFFFFFFFFu)));
    return 1;
  }
  if (pBlock == nullptr && ulBlockLen != 0) {
    MEDIA_LOGE("mem cpy fail!");
    return 1;
  }
  uint32_t ulRecordLen = ulBlockLen + kFrame;
  auto *pucRecord = static_cast<unsigned char *>(
      XPAL_MemTypeMallocS(ulRecordLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pucRecord == nullptr) {
    MEDIA_LOGE("malloc fail!");
    return 1;
  }
  uint64_t ullWorker = reinterpret_cast<uintptr_t>(pfnWorker);
  std::memcpy(pucRecord, &ullWorker, sizeof(ullWorker));
  if (ulBlockLen != 0) {
    (void)memcpy_s(pucRecord + sizeof(uint64_t), ulRecordLen - sizeof(uint64_t), pBlock,
                   ulBlockLen);
  }
  uint32_t ulRet =
      MediaMsgAsynSend(ulMsgID, 0, 0, ulParam2, ulParam3, pucRecord, ulRecordLen, MEDIA_MSG_MODULE,
                       MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, ulRecvMid, MEDIA_MSG_PRIORITY);
  MediaMsgFree(pucRecord);
  return ulRet == 0 ? 0 : 1;
}

uint32_t MediaServiceMsgProc(XpalMsgCtxt *pstMsg)
{
  // Every message is ignored. The exit message goes to MID 1, which has no handler:
  // the bus hands it to this one, the module's default, and it ends the loop.
  MediaMsgRecord stRecord{};
  MediaMsgNames stNames;
  if (pstMsg != nullptr && pstMsg->uiMid == MEDIA_MID_AUDIO &&
      pstMsg->uiTotalLen >= sizeof(stRecord) && MediaMsgSentToItself(pstMsg, &stNames)) {
    std::memcpy(&stRecord, MediaMsgRecordOf(pstMsg), sizeof(stRecord));
    t_bMediaMsgExit = stRecord.ulMsgID == MEDIA_MSG_EXIT_MEDIAMSG;
  }
  return 0;
}

uint32_t ProcessXPALMsg(XpalMsgCtxt *pstMsg)
{
  if (pstMsg == nullptr) {
    MEDIA_LOGE("ProcessXPALMsg input para error!");
    return 0;
  }
  MediaMsgRecord stRecord{};
  if (!MediaMsgFromSelf(pstMsg, &stRecord)) {
    return 0;
  }
  unsigned char *pucBody = MediaMsgBodyOf(pstMsg);
  switch (stRecord.ulMsgID) {
    case MEDIA_MSG_VIDEO_ASYN_CALL:
      MediaMsgRunWorker(stRecord, pucBody);
      break;
    case MEDIA_MSG_VIDEO_CONTROL:
      MediaMsgVideoControl(pstMsg, stRecord, pucBody);
      break;
    case MEDIA_MSG_VIDEO_DO_LVX_NTF:
      MediaMsgDoLvxNotify(pucBody);
      break;
    default:
      MEDIA_LOGE("Error App Msg ID=0x%x", stRecord.ulMsgID);
      break;
  }
  return 0;
}

uint32_t RegisterMsgProc()
{
  return MediaMsgRegisterMids(MEDIA_MSG_MODULE);
}

uint32_t UnRegisterMsgProc()
{
  // MID 1 was never registered: its refusal ends the unregistering, and MID 0 goes
  // with the module.
  return MediaMsgUnRegisterMids(MEDIA_MSG_MODULE, true);
}

uint32_t RegisterMainVideoMsgProc()
{
  return MediaMsgRegisterMids(MEDIA_MSG_VIDEO_MODULE);
}

uint32_t UnRegisterMainVideoMsgProc()
{
  return MediaMsgUnRegisterMids(MEDIA_MSG_VIDEO_MODULE, false);
}

void *MediaMainProcess(void *)
{
  static const MediaMsgThreadModule kModule = {MEDIA_MSG_MODULE,  "MediaMainProcess",
                                               &g_bMainMediaRun,  RegisterMsgProc,
                                               UnRegisterMsgProc, true};
  uintptr_t ulEnd = MediaMsgThreadBody(kModule);
  g_uiMainMediaPhase.store(MEDIA_MSG_THREAD_ENDED);
  return reinterpret_cast<void *>(ulEnd);
}

void *MediaMainVideoProcess(void *)
{
  static const MediaMsgThreadModule kModule = {MEDIA_MSG_VIDEO_MODULE,     "MediaMainVideoProcess",
                                               &g_bMainMediaVideoRun,      RegisterMainVideoMsgProc,
                                               UnRegisterMainVideoMsgProc, false};
  return reinterpret_cast<void *>(MediaMsgThreadBody(kModule));
}

CMediaMsg::CMediaMsg()
{
  g_stMainMediaThread = 0;
  g_bMainMediaRun.store(0);
}

CMediaMsg::~CMediaMsg() = default;

uint32_t CMediaMsg::Start()
{
  if (g_stMainMediaThread != 0) {
    if (g_uiMainMediaPhase.load() != MEDIA_MSG_THREAD_ENDED) {
      return 0;
    }
    // The thread ended by itself (its bus attach failed, or the bus ended its loop):
    // it is joined and a new one started.
    (void)XPAL_PthreadJoin(g_stMainMediaThread, nullptr);
    g_stMainMediaThread = 0;
  }
  g_uiMainMediaPhase.store(MEDIA_MSG_THREAD_STARTING);
  int iRet = XPAL_PthreadCreate(&g_stMainMediaThread, nullptr, MediaMainProcess, nullptr);
  if (iRet != 0) {
    g_stMainMediaThread = 0;
    g_uiMainMediaPhase.store(MEDIA_MSG_THREAD_ENDED);
  }
  return static_cast<uint32_t>(iRet);
}

uint32_t CMediaMsg::Finish()
{
  g_bMainMediaRun.store(0);
  uint32_t uiStarting = MEDIA_MSG_THREAD_STARTING;
  if (g_stMainMediaThread != 0 &&
      g_uiMainMediaPhase.compare_exchange_strong(uiStarting, MEDIA_MSG_THREAD_STOPPED)) {
    // The thread still attaches and registers: it will not enter its loop, and an
    // exit message may find no module yet. It is waited for.
    (void)XPAL_PthreadJoin(g_stMainMediaThread, nullptr);
    g_stMainMediaThread = 0;
    return 0;
  }
  uint32_t ulRet =
      MediaMsgAsynSend(MEDIA_MSG_EXIT_MEDIAMSG, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_MODULE,
                       MEDIA_MID_AUDIO, MEDIA_MSG_MODULE, MEDIA_MID_AUDIO, MEDIA_MSG_PRIORITY);
  if (ulRet != 0) {
    MEDIA_LOGE("MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed: %d", static_cast<int>(ulRet));
    // A thread that has ended is joined all the same, so that the next start finds
    // no thread and starts one. A thread in its loop ends after the next message that
    // reaches it.
    if (g_stMainMediaThread != 0 && g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_ENDED) {
      (void)XPAL_PthreadJoin(g_stMainMediaThread, nullptr);
      g_stMainMediaThread = 0;
    }
    return ulRet;
  }
  if (g_stMainMediaThread != 0) {
    int iRet = XPAL_PthreadJoin(g_stMainMediaThread, nullptr);
    if (iRet != 0) {
      MEDIA_LOGE("XPAL_PthreadJoin g_stMainMediaThread failed:0x%x!", static_cast<unsigned>(iRet));
    }
  }
  g_stMainMediaThread = 0;
  return 0;
}
