// The channel operations of a CVideo: the queries and socket calls made on the caller's
// thread, and the open, start, stop, close and control of an instance, posted as
// workers to the message thread so that every change to an instance runs one at a time
// in the order posted.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include <cstring>

#include "checked_string.h"
#include "keb_mask_keyword.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"
#include "xpal_mem.h"
#include "xpal_process.h"

// One bit ties the close worker to the waiting Close: Close notes the value before it posts, and
// vidCloseChn flips it when it is done. Two flips would bring the old value back, 0 to 1 to 0, so
// no more than one close may be pending at a time.
std::atomic<uint8_t> g_bVideoCloseToggle{0};

namespace {

// The failure value of the CVideo operations. Codes from the library itself are passed through
// only by the device and codec queries.
constexpr uint32_t kFail = 0xFFFFFFFFu;
// The bit of an open, stop or close switch that also moves the RTP keep-alive thread. A switch of
// 0xFFFFFFFF contains it.
constexpr uint32_t kSwitchEncoder = 0x4u;
constexpr uint32_t kCloseStepMs = 10;
// Eight bytes of handle word, then the whole open record. Open writes the block in this order and
// vidOpenChan reads it back the same way, so the two must change together.
constexpr uint32_t kOpenBlockLen = sizeof(uint64_t) + sizeof(MMV_OPEN_PARAMS);  // 2960
// The codec blocks hold no pointer: their inner places are the same on every target.
static_assert(sizeof(MMV_CODEC) == 776, "video call codec record");

// Where the open record's codec blocks start on this target.
constexpr size_t kEncoderBlock = offsetof(MMV_OPEN_PARAMS, ulModifyMask);
constexpr size_t kDecoderBlock = offsetof(MMV_OPEN_PARAMS, ulRsv1096);

// The size of T decides how many bytes are written, so callers name it: a plain 2 would go out as
// a four-byte int. Copying bytes also spares the place from having to be aligned for T.
template <typename T>
void PutAt(unsigned char *pucBase, size_t ulOffset, T value)
{
  std::memcpy(pucBase + ulOffset, &value, sizeof(value));
}

// Widens the pointer to eight bytes on every target, so that a message block has the same head
// whatever the pointer size. VideoBlockHandle is the reverse.
uint64_t HandleWord(MMV_HANDLE hMmv)
{
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hMmv));
}

// Worker behind Open. ulSwitch arrives as the second parameter of the post, and the block holds
// the handle word followed by the open record.
void vidOpenChan(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  // The library reads the record through its own alignment.
  MMV_OPEN_PARAMS stParams;
  std::memcpy(&stParams, static_cast<unsigned char *>(pBlock) + sizeof(uint64_t), sizeof(stParams));
  VideoRunMmv(MEDIA_MMV(MMVOpenWithSwitch), "MMVOpenWithSwitch", true, VideoBlockHandle(pBlock),
              &stParams, ulSwitch);
}

// The switch goes over as a 64-bit value here and in vidStopChan, while the open and close workers
// pass it as 32 bits.
void vidStartChan(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  VideoRunMmv(MEDIA_MMV(MMVStartWithSwitch), "MMVStartWithSwitch", true, VideoBlockHandle(pBlock),
              static_cast<uint64_t>(ulSwitch));
}

void vidStopChan(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  VideoRunMmv(MEDIA_MMV(MMVStopWithSwitch), "MMVStopWithSwitch", true, VideoBlockHandle(pBlock),
              static_cast<uint64_t>(ulSwitch));
}

// Calls the library directly so that control reaches the flip at the end on every path. The
// library's result is only logged: Close learns that this worker ran, not what the library
// answered.
void vidCloseChn(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  if (auto pfnClose = MEDIA_MMV(MMVCloseWithSwitch)) {
    uint32_t uiResult = pfnClose(VideoBlockHandle(pBlock), ulSwitch);
    if (uiResult != 0) {
      MEDIA_LOGE("MMVCloseWithSwitch Error, mmvRet: %u", uiResult);
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVCloseWithSwitch");
  }
  // The waiting Close ends on this flip, whatever the close did.
  g_bVideoCloseToggle.fetch_xor(1);
}

// Worker of the posted form of VideoControl. The word was already packed by VideoControlWord, so
// it is passed on unchanged.
void vidControlModule(uint32_t ulControlWord, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  VideoRunMmv(MEDIA_MMV(MMVVideoControl), "MMVVideoControl", true, VideoBlockHandle(pBlock),
              ulControlWord);
}

}  // namespace

// Whether the message thread has gone (or never came): a worker still queued would
// never run.
bool MessageThreadGone()
{
  // Loaded once, so both comparisons judge the same moment even if the phase changes meanwhile.
  uint32_t uiPhase = g_uiMainMediaPhase.load();
  return uiPhase == MEDIA_MSG_THREAD_STOPPED || uiPhase == MEDIA_MSG_THREAD_ENDED;
}

void VideoLogNotFound(const char *pcName)
{
  MEDIA_LOGE("function: [%s] not found", pcName);
}

void VideoLogFailed(const char *pcName, uint32_t uiResult)
{
  MEDIA_LOGE("%s return failed.[%u].", pcName, uiResult);
}

// Reads the first eight bytes of a message block, so each block posted to a worker here must begin
// with a handle word. The copy needs no alignment from the block.
MMV_HANDLE VideoBlockHandle(const void *pBlock)
{
  uint64_t ulHandle = 0;
  std::memcpy(&ulHandle, pBlock, sizeof(ulHandle));
  return reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(ulHandle));
}

// Posts a worker whose whole block is the handle. The word lives on this stack frame, so the send
// callback has to take its own copy before it returns.
uint32_t VideoPostHandle(MediaAsynFunc pfnWorker, uint32_t ulParam2, MMV_HANDLE hMmv)
{
  const uint64_t ulHandle = HandleWord(hMmv);
  return VideoAsynMsgCall(pfnWorker, ulParam2, 0, &ulHandle, sizeof(ulHandle));
}

// Hands the worker to the registered send callback, which queues it under the video module's id.
// Any result but 0 means not queued; a missing callback gives 1, so callers need only one test.
uint32_t VideoAsynMsgCall(MediaAsynFunc pfnWorker, uint32_t ulParam2, uint32_t ulParam3,
                          const void *pBlock, uint32_t ulBlockLen)
{
  MediaSendMsgToSelfFn pfnSend = CVideo::SendMsgToSelfCallBack();
  if (pfnSend == nullptr) {
    MEDIA_LOGE("g_pfnVideoSendMsgToSelfCallBack is NULL");
    return 1;
  }
  return pfnSend(MEDIA_MSG_VIDEO_ASYN_CALL, pfnWorker, ulParam2, ulParam3, pBlock, ulBlockLen,
                 MEDIA_MID_VIDEO);
}

// Packs module flags and option into one word: five module bits at the bottom, the option from bit
// 8 up. Module 0x04 with option 1 gives 0x101, and module 0x01 with option 2 gives 0x210.
uint32_t VideoControlWord(uint8_t ucModule, uint32_t uiOption)
{
  const uint32_t m = ucModule;
  // The module bits change places: bit 2 goes to 0, bit 1 stays, bit 3 goes to 2, bit 4 to 3 and
  // bit 0 to 4. Module bits 5 to 7 are dropped.
  const uint32_t uiBits = ((m >> 2) & 1u) | (((m >> 1) & 1u) << 1) | (((m >> 3) & 1u) << 2) |
                          (((m >> 4) & 1u) << 3) | ((m & 1u) << 4);
  // Only the option's low 24 bits fit above the module byte, so 0x123456 becomes 0x12345600 and
  // anything higher is cut off.
  return uiBits | ((uiOption & 0xFFFFFFu) << 8);
}

// Writes the non-zero defaults of one codec record. With bZero false the bytes not named here keep
// what they held. The block must be a full codec record, as the last write ends at byte 772 of
// 776.
void VideoCodecDefaults(unsigned char *pucCodecBlock, bool bZero)
{
  if (bZero) {
    std::memset(pucCodecBlock, 0, sizeof(MMV_CODEC));
  }
  // Fills bytes 86 to 121, the third 16-bit list of CMediaVideoCodec::Copy. That copy replaces
  // only as many entries as the resolution count says, so the rest still read 2.
  for (size_t i = 0; i < 18; i++) {
    PutAt<uint16_t>(pucCodecBlock, 86 + 2 * i, 2);
  }
  pucCodecBlock[460] = 64;
  pucCodecBlock[461] = 64;
  PutAt<float>(pucCodecBlock, 464, 20.0f);
  // The same place that CMediaVideoCodec::Copy fills from m_uiRateSettingB, so this 1 lasts only
  // in a block the open switch leaves out.
  PutAt<uint32_t>(pucCodecBlock, 468, 1);
  std::memset(pucCodecBlock + 488, 0xFF, 8);
  PutAt<uint32_t>(pucCodecBlock, 764, 2);
  PutAt<uint32_t>(pucCodecBlock, 768, 1);
}

// Must run before CMediaVideoParams::Copy, which writes only the members it names and leaves these
// values in the others.
void VideoOpenParamsDefaults(MMV_OPEN_PARAMS *pstParams)
{
  auto *pucRecord = reinterpret_cast<unsigned char *>(pstParams);
  // Clears padding as well as members, which matters because Open later copies the record byte for
  // byte into a message.
  std::memset(pucRecord, 0, sizeof(*pstParams));
  VideoCodecDefaults(pucRecord + kEncoderBlock);
  VideoCodecDefaults(pucRecord + kDecoderBlock);
  pstParams->uiIpType = 2;
  pstParams->uiMtu = 1500;
  pstParams->bEnableRtcpIFrame = 1;
  // Window and source rectangles of both renders: 0, 0, 352, 288 each.
  const MMV_RECT stCif = {0, 0, 352, 288};
  // These rectangles last only for a render that the open switch leaves out: a copied render
  // brings both of its own.
  pstParams->stLclRenderRect = stCif;
  pstParams->stRsv2096 = stCif;
  pstParams->stRmtRenderRect = stCif;
  pstParams->stRsv2448 = stCif;
  // This and bUseRTP are replaced by CMediaVideoParams::Copy whatever the switch, so they matter
  // only to a record that is not copied into afterwards.
  pstParams->enMediaType = 1;
  pstParams->bUseRTP = 1;
  // Byte 2876 of the 64-bit layout: the OSD area's first word.
  PutAt<uint64_t>(pstParams->aucRsv2804, 2876 - 2804, 2);
}

// If the library function is not found, the result is 0 and the count is left untouched. Callers
// must therefore set it beforehand, as GetDeviceCaps does.
uint32_t CVideo::GetDeviceNum(uint32_t *puiCount)
{
  MEDIA_TRACE();
  if (auto pfnCount = MEDIA_MMV(MMVGetCaptureCount)) {
    return pfnCount(puiCount);
  }
  MEDIA_LOGE("function: [%s] not found", "MMVGetCaptureCount");
  return 0;
}

// Refills the list from scratch. m_uiValue counts the entries really added, so it can be lower
// than the library's device count, and a failed count leaves the list empty.
uint32_t CVideo::GetDeviceCaps(CMediaVideoDeviceCapsList *pList)
{
  MEDIA_TRACE();
  if (pList == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pList");
    return kFail;
  }
  pList->Clear();
  pList->m_uiValue = 0;
  // Starts at 0 because GetDeviceNum may succeed without writing it, and the loop below then does
  // not run.
  uint32_t uiCount = 0;
  uint32_t uiResult = GetDeviceNum(&uiCount);
  if (uiResult != 0) {
    MEDIA_LOGE("GetNumDevices failed:%d", static_cast<int>(uiResult));
    return uiResult;
  }
  MMV_DEVICE_CAPS stCaps;
  std::memset(&stCaps, 0, sizeof(stCaps));
  for (uint32_t i = 0; i < uiCount; i++) {
    auto pfnCaps = MEDIA_MMV(MMVGetCaptureCaps);
    if (pfnCaps == nullptr) {
      MEDIA_LOGE("function: [%s] not found", "MMVGetCaptureCaps");
    } else if (pfnCaps(i, &stCaps) != 0) {
      MEDIA_LOGE("Get video device caps failed");
      // One unreadable device does not end the listing: with three devices and the second failing,
      // the other two are still added and m_uiValue is 2.
      continue;
    }
    if (pList->Add(stCaps)) {
      pList->m_uiValue++;
    }
  }
  return 0;
}

uint32_t CVideo::GetDeviceReserved()
{
  return 0;
}

// Unlike GetDeviceCaps, m_uiValue here is the count the library reports, and the result of Add
// does not change it.
uint32_t CVideo::GetCodecsCaps(CMediaVideoCodecCapsList *pList)
{
  MEDIA_TRACE();
  if (pList == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pList");
    return kFail;
  }
  pList->Clear();
  uint32_t uiResult = 0;
  if (auto pfnCount = MEDIA_MMV(MMVGetCodecsCount)) {
    uiResult = pfnCount(&pList->m_uiValue);
    if (uiResult != 0) {
      return uiResult;
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVGetCodecsCount");
    // Keeps a count left from an earlier call from driving the loop.
    pList->m_uiValue = 0;
  }
  for (uint32_t i = 0; i < pList->m_uiValue; i++) {
    MMV_CODEC_CAPS stCaps;
    // Cleared on each pass, so that a codec cannot inherit fields from the one before it.
    std::memset(&stCaps, 0, sizeof(stCaps));
    if (auto pfnCaps = MEDIA_MMV(MMVGetCodecCaps)) {
      uiResult = pfnCaps(i, &stCaps);
    } else {
      MEDIA_LOGE("function: [%s] not found", "MMVGetCodecCaps");
    }
    (void)pList->Add(stCaps);
  }
  return uiResult;
}

uint32_t CVideo::GetCodecReserved()
{
  return 0;
}

uint32_t CVideo::MarkChannelStep(uint32_t, uint32_t)
{
  return 0;
}

// Reserves the media socket before the channel is opened. pParams is both input and output: it
// brings the local address and port range, and on success takes back the socket handle, the ports
// and the address bound.
uint32_t CVideo::PreOpen(CMediaVideoParams *pParams)
{
  MEDIA_TRACE();
  if (pParams == nullptr) {
    MEDIA_LOGE("Input param is null");
    return kFail;
  }
  CMediaTransAddr &stLocal = pParams->m_stTrans.m_stLocalAddr;
  if (stLocal.m_strAddr.empty()) {
    MEDIA_LOGE("ip addr empty!");
    return kFail;
  }
  // A first port of 0 ends the call with 0 rather than kFail. Nothing is opened, and both stored
  // handles stay as they were.
  if (pParams->m_usFirstPort == 0) {
    MEDIA_LOGE("Input param invalid, video port : %d", 0);
    return 0;
  }
  // The address reaches the log only through this masked copy; the same buffer is used again for
  // the address the library returns.
  char acMasked[KEB_MASK_KEYWORD_MIN_DEST] = {};
  (void)keb_mask_keyword(stLocal.m_strAddr.c_str(), acMasked, sizeof(acMasked));
  MEDIA_LOGI("ip address: %s, with size: %d", acMasked, static_cast<int>(sizeof(acMasked)));

  MMV_PREOPEN_PARAMS stRecord;
  std::memset(&stRecord, 0, sizeof(stRecord));
  if (strcpy_s(stRecord.acLocalIp, sizeof(stRecord.acLocalIp), stLocal.m_strAddr.c_str()) != 0) {
    MEDIA_LOGE("strcpy_s fail!");
  }
  stRecord.usPort = pParams->m_usFirstPort;
  stRecord.ulRsv48 = stLocal.m_uiAddrValue;
  stRecord.ulRsv56 = 127;
  // Both ends count: ports 40000 to 40009 give 10, and equal ports give 1. A last port below the
  // first, such as 0 when it is not set, gives a range of 20.
  stRecord.iPortRange =
      pParams->m_usLastPort < pParams->m_usFirstPort
          ? 20
          : static_cast<int32_t>(pParams->m_usLastPort - pParams->m_usFirstPort + 1);
  stRecord.bMainVideo = m_bIsDataVideo == 0 ? 1 : 0;
  stRecord.uiRsv84 = pParams->m_uiLeadingRsv;

  MMV_MEDIA_SOCKET *pstSocket = nullptr;
  if (auto pfnPreOpen = MEDIA_MMV(MMVPreOpen)) {
    // On failure the call returns before pParams or m_pPreOpenHandle is touched.
    uint32_t uiResult = pfnPreOpen(&pstSocket, &stRecord);
    if (uiResult != 0) {
      MEDIA_LOGE("---MMVPreOpen fail, mmvResult:%u.\n", uiResult);
      return kFail;
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVPreOpen");
  }
  // The library may have moved the port and named the address it bound.
  stRecord.acLocalIp[sizeof(stRecord.acLocalIp) - 1] = '\0';
  pParams->m_pHandle = pstSocket;
  stLocal.m_usRtpPort = stRecord.usPort;
  // RTCP takes the port after RTP, so 40000 is paired with 40001.
  stLocal.m_usRtcpPort = static_cast<uint16_t>(stRecord.usPort + 1);
  stLocal.m_strAddr = stRecord.acLocalIp;
  (void)keb_mask_keyword(stLocal.m_strAddr.c_str(), acMasked, sizeof(acMasked));
  MEDIA_LOGI("video rtp port: %d, rtcp port: %d, m_pHandle:%p, addr:%s with size :%d",
             static_cast<int>(stLocal.m_usRtpPort), static_cast<int>(stLocal.m_usRtcpPort),
             static_cast<void *>(pstSocket), acMasked, static_cast<int>(sizeof(acMasked)));
  m_pPreOpenHandle = pstSocket;
  return 0;
}

// Succeeds only if the library reports 0 and the handle is not null. The handle should come in as
// null: if the library function is not found, the check falls on whatever the caller left there.
uint32_t CVideo::OpenVideoHandle(MMV_HANDLE *phMmv)
{
  MEDIA_TRACE();
  if (phMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pHandle");
    return kFail;
  }
  MEDIA_LOGI("call MMVOpenChannel");
  uint32_t uiResult = 0;
  if (auto pfnOpen = MEDIA_MMV(MMVOpenChannel)) {
    uiResult = pfnOpen(phMmv);
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVOpenChannel");
  }
  if (uiResult == 0 && *phMmv != nullptr) {
    return 0;
  }
  MEDIA_LOGE("Open Channel Error");
  return kFail;
}

// The caller's handle is cleared even when the library call fails, so it cannot be closed a second
// time. Only a null argument or handle gives kFail.
uint32_t CVideo::CloseVideoHandle(MMV_HANDLE *phMmv)
{
  MEDIA_TRACE();
  if (phMmv == nullptr || *phMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "*pHandle");
    return kFail;
  }
  MEDIA_LOGD("call MMVCloseChannel");
  if (auto pfnClose = MEDIA_MMV(MMVCloseChannel)) {
    if (pfnClose(*phMmv) != 0) {
      MEDIA_LOGW("warn>MMVCloseChannel fail!");
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVCloseChannel");
  }
  *phMmv = nullptr;
  return 0;
}

// All switch bits are set, so both codecs and both renders are copied and the keep-alive thread is
// stopped.
uint32_t CVideo::OpenDefault(MMV_HANDLE hMmv, const CMediaVideoParams *pParams)
{
  return Open(hMmv, pParams, 0xFFFFFFFFu);
}

// Builds the full record on the caller's thread and posts it. A result of 0 means the open is
// queued, not that the library has carried it out.
uint32_t CVideo::Open(MMV_HANDLE hMmv, const CMediaVideoParams *pParams, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  if (hMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "*pHandle");
    return kFail;
  }
  if (pParams == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pParams");
    return kFail;
  }
  MEDIA_LOGI("Open Video Channel handle:%p, Open Video type: %u", hMmv, m_bIsDataVideo);
  auto *pucBlock = static_cast<unsigned char *>(
      XPAL_MemTypeMallocS(kOpenBlockLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE));
  if (pucBlock == nullptr) {
    MEDIA_LOGE("malloc pBodyBuf fail");
    return kFail;
  }
  MMV_OPEN_PARAMS stParams;
  // Defaults first, then the caller's settings over them; the other way round would wipe the
  // settings.
  VideoOpenParamsDefaults(&stParams);
  pParams->Copy(&stParams, uiSwitch);
  const uint64_t ulHandle = HandleWord(hMmv);
  std::memcpy(pucBlock, &ulHandle, sizeof(ulHandle));
  std::memcpy(pucBlock + sizeof(ulHandle), &stParams, sizeof(stParams));
  // The encoder bit alone stops the keep-alive thread here, while Stop and Close start it again
  // only for data video.
  if ((uiSwitch & kSwitchEncoder) != 0) {
    MEDIA_LOGI("Video Encoder open !");
    vidStopRTPKeepAliveThread();
  }
  uint32_t uiPosted = VideoAsynMsgCall(vidOpenChan, uiSwitch, 0, pucBlock, kOpenBlockLen);
  // Freed whether or not the post succeeded, so the worker must be reading the sender's copy and
  // not this memory.
  XPAL_MemTypeFreeD(pucBlock, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE);
  // An open that was never queued never happens: the caller must hear of it.
  if (uiPosted != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}

uint32_t CVideo::Start(MMV_HANDLE hMmv, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  if (VideoPostHandle(vidStartChan, uiSwitch, hMmv) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}

// Only queues the stop. The keep-alive thread is started straight after the post, without waiting
// for the worker.
uint32_t CVideo::Stop(MMV_HANDLE hMmv, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  uint32_t uiPosted = VideoPostHandle(vidStopChan, uiSwitch, hMmv);
  if ((uiSwitch & kSwitchEncoder) != 0 && m_bIsDataVideo != 0) {
    MEDIA_LOGI("Video Encoder stop !");
    vidStartRTPKeepAliveThread();
  }
  if (uiPosted != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}

// The one operation that waits for its worker. It returns 0 once the worker has run, and kFail for
// a null handle, a call on the message thread, a failed post or a message thread that has ended.
uint32_t CVideo::Close(MMV_HANDLE hMmv, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  // Held through the whole wait, so that closes on this mutex take turns and each sees only its
  // own flip.
  if (m_pMediaVideoMutex != nullptr) {
    m_pMediaVideoMutex->Lock();
  }
  MEDIA_LOGI("enter m_pMediaVideoMutex!");
  uint32_t uiResult = kFail;
  // Must be read before the post. If the worker could flip 0 to 1 before this read, the loop would
  // wait for a second flip that may not come.
  const uint8_t ucToggle = g_bVideoCloseToggle.load();
  // The refusals are branches rather than early returns, so that every path reaches the unlock at
  // the end.
  if (hMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "*pHandle");
  } else if (g_stMainMediaThread != 0 && pthread_equal(pthread_self(), g_stMainMediaThread) != 0) {
    // Called from the message thread itself (an event handler inside a worker): the
    // close worker could only run after this call, so waiting for it never ends.
    MEDIA_LOGE("err>video close on the message thread refused");
  } else if (VideoPostHandle(vidCloseChn, uiSwitch, hMmv) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
  } else {
    MEDIA_LOGI("wait for close begin");
    uint32_t uiWaited = 0;
    bool bClosed = true;
    // There is no time limit: the loop ends on the flip or when the message thread is gone.
    while (g_bVideoCloseToggle.load() == ucToggle) {
      // A thread that ended before it reached the worker will never run it.
      if (MessageThreadGone() && g_bVideoCloseToggle.load() == ucToggle) {
        // The toggle was read again after the phase, so a close that ran just before the thread
        // ended still counts as done.
        bClosed = false;
        break;
      }
      (void)XPAL_SleepMs(kCloseStepMs);
      uiWaited += kCloseStepMs;
    }
    MEDIA_LOGI("wait for close end (%u ms)", uiWaited);
    if (!bClosed) {
      MEDIA_LOGE("err>video close not run, message thread ended");
    } else {
      // Starts keep-alive only after the close worker has run, and only for data video.
      if ((uiSwitch & kSwitchEncoder) != 0 && m_bIsDataVideo != 0) {
        MEDIA_LOGI("Video Encoder close !");
        vidStartRTPKeepAliveThread();
      }
      uiResult = 0;
    }
  }
  if (m_pMediaVideoMutex != nullptr) {
    m_pMediaVideoMutex->Unlock();
  }
  return uiResult;
}

// Sends one control word in either of two ways: bSync waits for the message to be answered,
// otherwise vidControlModule is queued and 0 means only that it was posted.
uint32_t CVideo::VideoControl(MMV_HANDLE hMmv, uint32_t uiOption, uint32_t uiModule, uint32_t bSync)
{
  MEDIA_TRACE();
  // Only the low byte of each is tested, so an option of 0x100 is refused although
  // VideoControlWord could carry it.
  if ((uiOption & 0xFFu) == 0 || (uiModule & 0xFFu) == 0) {
    MEDIA_LOGE("Option %X or Module %X is invalid", uiOption, uiModule);
    return kFail;
  }
  const uint32_t uiWord = VideoControlWord(static_cast<uint8_t>(uiModule), uiOption);
  if (bSync != 0) {
    const uint64_t ulHandle = HandleWord(hMmv);
    XpalMsgCtxt *pstResp = nullptr;
    uint32_t uiSent =
        MediaMsgSynSend(MEDIA_MSG_VIDEO_CONTROL, 0, 0, uiWord, 0, &ulHandle, sizeof(ulHandle),
                        MEDIA_MSG_MODULE, MEDIA_MID_SERVICE, MEDIA_MSG_MODULE, MEDIA_MID_VIDEO,
                        MEDIA_MSG_VIDEO_CONTROL_TIMEOUT_MS, &pstResp);
    // The reply is freed whatever the send returned. Its content is not read; the send's result
    // alone decides.
    if (pstResp != nullptr) {
      (void)MediaMsgSynRespFree(pstResp);
    }
    return uiSent == 0 ? 0 : kFail;
  }
  if (VideoPostHandle(vidControlModule, uiWord, hMmv) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}
